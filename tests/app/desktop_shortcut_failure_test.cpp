// The desktop shortcut's failures: the plain error box, and no file left behind.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "desktop/desktop_shortcut.h"
#include "platform/files/windows_environment.h"
#include "platform/text/text.h"
#include "tests/support/dialog_driver.h"

namespace {

namespace fs = std::filesystem;
using testing_support::MessageBoxRecorder;

// This is a snapshot of the desktop folder's entries, compared before and after each attempt to
// prove that nothing was left behind.
std::vector<fs::path> DesktopFiles() {
    return {fs::directory_iterator(platform::WindowsEnvironment::Current().Desktop()), {}};
}

TEST(DesktopShortcutFailure, ShowsThePlainErrorBoxAndLeavesNoFile) {
    // Each case carries a description, which is appended to every failure so the failing case can
    // be told apart.
    const struct {
        const char* what;
        std::function<int()> create;
    } cases[] = {
        {"a target on another drive",
         [] { return CreateShortcutFile(u"D:\\Mail\\mail.exe", u"メール", u"C:\\Desktop"); }},
        {"a folder that does not exist",
         [] {
             return CreateShortcutFile(u"C:\\Program Files\\Windows Mail\\winmail.exe",
                                       u"Windowsメール", u"C:\\No Such Folder");
         }},
        {"a name Windows refuses",
         [] {
             return CreateShortcutFile(u"C:\\Program Files\\Windows Mail\\winmail.exe",
                                       u"Windows:メール", u"C:\\Desktop");
         }},
        {"Outlook not found",
         [] { return CreateDesktopShortcut(u"Microsoft Office Outlook", u""); }},
    };
    const std::vector<fs::path> before = DesktopFiles();
    for (const auto& c : cases) {
        MessageBoxRecorder boxes;
        // Both creation functions return 0 on failure, and each failure shows exactly one box.
        EXPECT_EQ(0, c.create()) << c.what;
        ASSERT_EQ(1u, boxes.Shown().size()) << c.what;
        EXPECT_EQ(u"shortcut create error!", boxes.Shown()[0].text) << c.what;
        EXPECT_EQ(u"エラー", boxes.Shown()[0].caption) << c.what;
        EXPECT_EQ(platform::MB_OK, boxes.Shown()[0].flags) << c.what;
        // The desktop must match the earlier snapshot after every case, so a file created and then
        // abandoned would fail the test.
        EXPECT_EQ(before, DesktopFiles()) << c.what;
    }
}

// On success the result is 1 and no box appears. The link is named after the display name plus
// ".lnk".
TEST(DesktopShortcutFailure, AWrittenLinkShowsNoBox) {
    MessageBoxRecorder boxes;
    EXPECT_EQ(1, CreateDesktopShortcut(u"Windowsメール",
                                       u"C:\\Program Files\\Windows Mail\\winmail.exe"));
    EXPECT_TRUE(boxes.Shown().empty());
    // Removing the link inside EXPECT_TRUE checks that the file existed and also cleans the
    // desktop up for the next test.
    EXPECT_TRUE(
        fs::remove(platform::WindowsEnvironment::Current().Desktop() / "Windowsメール.lnk"));
}

}  // namespace
