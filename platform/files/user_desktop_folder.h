#pragma once
// The user's desktop folder as the desktop names it (what `xdg-user-dir DESKTOP` prints):
// the XDG_DESKTOP_DIR line of "$XDG_CONFIG_HOME/user-dirs.dirs" (XDG_CONFIG_HOME defaults to
// "<home>/.config"), else "<home>/Desktop".

#include <filesystem>
#include <string_view>

namespace platform {

// Reads the user-dirs.dirs file of this process's environment.
std::filesystem::path UserDesktopFolder(const std::filesystem::path& home);

// The desktop folder that the content of a user-dirs.dirs file names. Only the form that the
// file's writer uses is read: `XDG_DESKTOP_DIR="$HOME/<path>"` or `XDG_DESKTOP_DIR="/<path>"`,
// a backslash taking the next character literally; the last such line counts, and every
// other line (comments, other folders, other forms) is passed over.
std::filesystem::path DesktopFolderFromUserDirs(std::string_view content,
                                                const std::filesystem::path& home);

}  // namespace platform
