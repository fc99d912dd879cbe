// The Linux mail program's launcher on the customer's desktop.

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "app/kelmora_dlg.h"
#include "app/linux_mailer.h"
#include "desktop/desktop_launcher.h"
#include "platform/text/text.h"
#include "platform/windows/application.h"

// The box's words when the launcher cannot be placed; %1 says why.
static constexpr const char16_t* kLauncherNotSaved =
    u"デスクトップにメールソフトのアイコンを作成できませんでした。\n\n%1";

namespace {

std::optional<std::filesystem::path> DesktopFolder() {
    const char* home = std::getenv("HOME");
    if (!home || !*home) return std::nullopt;
    return UserDesktopFolder(home);
}

}  // namespace

void RemoveUnfinishedLinuxLauncher(const LinuxMailer& mailer) {
    if (const auto folder = DesktopFolder()) {
        RemoveUnfinishedDesktopLauncher(*folder, mailer.Launcher().fileName);
    }
}

void CKelmoraDlg::CreateLinuxLauncher() {
    const LauncherEntry entry = linuxMailer->Launcher();
    std::string error = "HOME is not set";
    if (const auto folder = DesktopFolder()) {
        std::error_code ignored;
        // A desktop that has never held a file may not have its folder yet.
        std::filesystem::create_directories(*folder, ignored);
        if (WriteDesktopLauncher(*folder, entry.fileName, entry.name, entry.exec, entry.icon,
                                 entry.comment, error)) {
            return;
        }
    }
    std::u16string text = kLauncherNotSaved;
    text.replace(text.find(u"%1"), 2, platform::FromUtf8(error));
    platform::AppMessageBox(text, platform::MB_OK | platform::MB_ICONINFORMATION);
}
