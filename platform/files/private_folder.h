#pragma once
// Folders that hold the user's private files (the registry hive with its passwords among
// them): created for the user alone, and used only when no one else can change them.

#include <filesystem>
#include <optional>
#include <string>

namespace platform {

// From now on every file and folder this process and the programs it starts create is the
// user's alone (no permissions for the group and others), whatever the umask was: those the
// libraries make as well, such as the web engine's cache, which ask for more.
void KeepNewFilesPrivate();

// Creates the folder and any missing folder above it, each readable, writable and
// searchable by the user alone (0700), whatever the umask. Folders that exist are left as
// they are. False when the folder could not be made.
bool CreatePrivateFolder(const std::filesystem::path& folder);

// Why the folder is not fit to hold the user's private files, as ssh judges its folders:
// it belongs to another user, or other users may write into it. Nothing when it is fit or
// does not exist.
std::optional<std::string> UnsafeFolderReason(const std::filesystem::path& folder);

// Why a file that holds the user's private data is not fit to be used in place: it is a
// symbolic link, whose target lies where nobody judged the folder, and which a save that
// replaces the file would turn into a file of its own. Nothing when it is a file of its
// own or does not exist.
std::optional<std::string> UnsafeFileReason(const std::filesystem::path& file);

}  // namespace platform
