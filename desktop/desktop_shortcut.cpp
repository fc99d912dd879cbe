#include "desktop/desktop_shortcut.h"

#include <string>

#include "platform/files/windows_paths.h"
#include "platform/shell/shell_link.h"
#include "platform/windows/message_box.h"

namespace {

// The box has the caption that the system gives a message box without one.
int ReportFailure() {
    platform::MessageBox(u"shortcut create error!", u"エラー", platform::MB_OK);
    return 0;
}

std::u16string LinkFile(std::u16string_view folder, std::u16string_view name) {
    return std::u16string(folder) + u'\\' + std::u16string(name) + u".lnk";
}

}  // namespace

int CreateDesktopShortcut(std::optional<std::u16string_view> name,
                          std::optional<std::u16string_view> targetPath) {
    if (!name) return 0;
    std::u16string desktop;
    if (!platform::SHGetSpecialFolderPathW(platform::CSIDL_DESKTOP, &desktop) || desktop.empty()) {
        return ReportFailure();
    }
    return CreateShortcutFile(targetPath, name, desktop);
}

void RemoveUnfinishedDesktopShortcut(std::u16string_view name) {
    std::u16string desktop;
    if (!platform::SHGetSpecialFolderPathW(platform::CSIDL_DESKTOP, &desktop) || desktop.empty()) {
        return;
    }
    platform::ShellLink::RemoveUnfinishedSave(LinkFile(desktop, name));
}

int CreateShortcutFile(std::optional<std::u16string_view> targetPath,
                       std::optional<std::u16string_view> name,
                       std::optional<std::u16string_view> folder) {
    if (!targetPath || !name || !folder) return 0;
    const std::u16string linkFile = LinkFile(*folder, *name);
    std::u16string workingDirectory(*targetPath);
    platform::PathRemoveFileSpecW(workingDirectory);

    // Whether the target and working directory are usable shows in the save.
    platform::ShellLink link;
    link.SetPath(*targetPath);
    link.SetWorkingDirectory(workingDirectory);
    if (link.Save(linkFile) != platform::S_OK) return ReportFailure();
    return 1;
}
