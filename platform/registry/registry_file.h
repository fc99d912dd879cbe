#pragma once
// The text a registry hive is kept in: the form a registry editor exports, in UTF-8.
//
//   Windows Registry Editor Version 5.00
//
//   [HKEY_CURRENT_USER\Software\Kelmora]
//   @="the key's default value"
//   "Name"="text with \\ \" \n \r \t escaped, other control characters as \x001b"
//   "Count"=dword:0000002a
//   "Data"=hex:01,02,ff
//
// Every key has its section, keys without values too.

#include <optional>
#include <string>
#include <string_view>

#include "platform/registry/registry_tree.h"

namespace platform {

std::string WriteRegistryFile(const RegistryTree& tree);

// Reads a hive's text; an empty text is an empty hive. Text that is not a whole, correct
// hive gives nothing, and `error` says which line is wrong and how ("line 4: ...").
std::optional<RegistryTree> ReadRegistryFile(std::string_view text, std::string& error);

}  // namespace platform
