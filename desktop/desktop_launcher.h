#pragma once
// The launcher of the configured mail program that the wizard places on a Linux desktop: a
// Desktop Entry file (the freedesktop.org format that desktops read for their icons), written
// whole or not at all, executable so that the desktop trusts it.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// The user's desktop folder, as `xdg-user-dir DESKTOP` gives it.
std::filesystem::path UserDesktopFolder(const std::filesystem::path& home);

// Writes "<folder>/<fileName>" as an application launcher with mode 0755: the name and
// comment shown, the command line `exec` (program first, each argument quoted as the format
// requires), and the icon (a theme's icon name or an absolute file). An existing file, or a
// symbolic link, of that name is replaced, never written through. Every text is UTF-8.
// Returns false, with `error` saying why, when the launcher was not saved; a launcher of that
// name that was there before is then left as it was.
bool WriteDesktopLauncher(const std::filesystem::path& folder, std::string_view fileName,
                          std::string_view name, const std::vector<std::string>& exec,
                          std::string_view icon, std::string_view comment, std::string& error);

// Removes what a WriteDesktopLauncher(folder, fileName, ...) that was stopped midway left in
// the folder. Only for a caller that knows that no wizard is writing that launcher, such as
// the one holding the single-instance lock.
void RemoveUnfinishedDesktopLauncher(const std::filesystem::path& folder,
                                     std::string_view fileName);

// The value of an Exec key (before the key file's own escaping of backslashes) that runs
// exactly `argv`: "%" doubled, and an argument with a space or another reserved character in
// double quotes, with '"', '`', '$' and '\' inside escaped by a backslash.
std::string DesktopExecLine(const std::vector<std::string>& argv);
