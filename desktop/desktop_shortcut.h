#pragma once
// The shortcut to the configured mail program that the wizard places on the desktop: a
// link file named after the program's display name, pointing at the program file, with
// the program's folder as its working directory.
//
// Paths have no length limit of their own here: a desktop path, name or program path
// longer than MAX_PATH is used in full, and the link file is written if the file system
// takes it.

#include <optional>
#include <string_view>

// Writes "<desktop folder>\<name>.lnk" pointing at `targetPath`. Returns 1 when the link
// file was saved and 0 otherwise; a missing name returns 0 at once, without a message.
int CreateDesktopShortcut(std::optional<std::u16string_view> name,
                          std::optional<std::u16string_view> targetPath);

// Removes what a CreateDesktopShortcut(name, ...) that was stopped midway left on the
// desktop. Only for a caller that knows that no wizard is creating that shortcut, such as
// the one holding the single-instance lock.
void RemoveUnfinishedDesktopShortcut(std::u16string_view name);

// Writes "<folder>\<name>.lnk" pointing at `targetPath`, with the target's folder as the
// working directory; an existing file of that name is replaced. Returns 1 on success. A
// missing argument returns 0 without a message; any other failure shows "shortcut create
// error!" in a plain message box and returns 0.
int CreateShortcutFile(std::optional<std::u16string_view> targetPath,
                       std::optional<std::u16string_view> name,
                       std::optional<std::u16string_view> folder);
