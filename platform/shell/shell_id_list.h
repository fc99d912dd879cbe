#pragma once
// The item ID list by which the shell names a file or folder on drive C:: the computer,
// then the drive, then one file system item for each component of the path, each in the
// form Windows XP and later give them. Shell links store such a list as their target.

#include <optional>
#include <string>
#include <vector>

#include "platform/files/file_facts.h"

namespace platform {

// One component of the path with what is known of it: a component that does not exist
// is a folder when `facts.folder` says so and a file otherwise.
struct ShellPathItem {
    std::u16string name;
    FileFacts facts;
};

// The list's bytes, closed by its empty terminating item; nothing when an item or the
// whole list is too long for the 16-bit sizes of the format.
std::optional<std::string> DriveCIdList(const std::vector<ShellPathItem>& items);

}  // namespace platform
