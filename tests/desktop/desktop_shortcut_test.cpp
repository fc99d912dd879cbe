/*
 * Checks CreateDesktopShortcut and CreateShortcutFile inside a test Windows environment whose
 * drive paths HostPath maps onto host folders. Each link is read back with RunLnkinfo, and its
 * local path and working directory are compared with the target and the target's folder. SetUp
 * empties the environment before every test, so DesktopFiles sees only the links that test made.
 * Repeated creation, paths longer than MAX_PATH and missing arguments are covered as well.
 */
#include "desktop/desktop_shortcut.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "platform/files/windows_paths.h"
#include "platform/text/text.h"
#include "tests/support/lnkinfo.h"
#include "tests/support/test_windows_environment.h"

namespace {

namespace fs = std::filesystem;
using platform::HostPath;
using platform::ToUtf8;

class DesktopShortcut : public testing::Test {
  protected:
    void SetUp() override { EmptyTestWindowsEnvironment(); }

    static std::vector<fs::path> DesktopFiles() {
        // The order is whatever directory_iterator yields, so tests compare only the count or a
        // single entry.
        return {fs::directory_iterator(HostPath(u"C:\\Desktop")), {}};
    }
};

TEST_F(DesktopShortcut, PointsAtTheMailProgramAndStartsInItsFolder) {
    const struct {
        std::u16string name;
        std::u16string target;
        std::u16string link;
        std::u16string folder;
    } cases[] = {
        {u"Windowsメール", u"C:\\Program Files\\Windows Mail\\winmail.exe",
         u"C:\\Desktop\\Windowsメール.lnk", u"C:\\Program Files\\Windows Mail"},
        {u"Microsoft Office Outlook", u"C:\\Program Files\\Microsoft Office\\OFFICE11\\OUTLOOK.EXE",
         u"C:\\Desktop\\Microsoft Office Outlook.lnk",
         u"C:\\Program Files\\Microsoft Office\\OFFICE11"},
        {u"OutlookExpress", u"C:\\Program Files\\Outlook Express\\msimn.exe",
         u"C:\\Desktop\\OutlookExpress.lnk", u"C:\\Program Files\\Outlook Express"},
    };
    for (const auto& c : cases) {
        // 1 means the link was saved; the link is named after the shortcut name plus ".lnk" in
        // C:\Desktop.
        ASSERT_EQ(1, CreateDesktopShortcut(c.name, c.target)) << ToUtf8(c.name);
        const LnkinfoReport report = RunLnkinfo(HostPath(c.link));
        ASSERT_TRUE(report.read) << report.output;
        EXPECT_EQ(ToUtf8(c.target), report.Field("Local path"));
        EXPECT_EQ(ToUtf8(c.folder), report.Field("Working directory"));
    }
    // Three distinct names give exactly three links and nothing else on the desktop.
    EXPECT_EQ(3u, DesktopFiles().size());
}

TEST_F(DesktopShortcut, RunningTwiceSavesTheSameLinkAgain) {
    const std::u16string target = u"C:\\Program Files\\Windows Mail\\winmail.exe";
    EXPECT_EQ(1, CreateDesktopShortcut(u"Windowsメール", target));
    EXPECT_EQ(1, CreateDesktopShortcut(u"Windowsメール", target));
    // The second call overwrites the same file instead of adding a second link.
    EXPECT_EQ(std::vector<fs::path>{HostPath(u"C:\\Desktop\\Windowsメール.lnk")}, DesktopFiles());
}

// Longer than MAX_PATH: the link file's path, the target path and the working directory.
TEST_F(DesktopShortcut, LongPathsAreWrittenInFull) {
    // Each part is 49 characters, so five of them after "C:\Desktop" give a 260-character folder
    // and 266 under "C:\Program Files"; the 42-character name plus ".lnk" makes the link path 307.
    const std::u16string part = u"メールソフトの設定" + std::u16string(40, u'長');
    std::u16string folder = u"C:\\Desktop";
    std::u16string programFolder = u"C:\\Program Files";
    for (int i = 0; i < 5; ++i) {
        folder += u"\\" + part;
        programFolder += u"\\" + part;
    }
    fs::create_directories(HostPath(folder));
    const std::u16string name = u"ケルモラで設定したメール" + std::u16string(30, u'名');
    const std::u16string target = programFolder + u"\\起動.exe";
    const std::u16string link = folder + u"\\" + name + u".lnk";
    ASSERT_GT(link.size(), 260u);
    ASSERT_GT(programFolder.size(), 260u);

    // The arguments are target, shortcut name, then the folder that receives the link.
    ASSERT_EQ(1, CreateShortcutFile(target, name, folder));
    const LnkinfoReport report = RunLnkinfo(HostPath(link));
    ASSERT_TRUE(report.read) << report.output;
    EXPECT_EQ(ToUtf8(target), report.Field("Local path"));
    EXPECT_EQ(ToUtf8(programFolder), report.Field("Working directory"));
}

TEST_F(DesktopShortcut, MissingArgumentsWriteNothingAndSayNothing) {
    using Text = std::optional<std::u16string_view>;
    const Text target = u"C:\\Program Files\\Windows Mail\\winmail.exe";
    const Text name = u"Windowsメール";
    const Text folder = u"C:\\Desktop";
    const struct {
        Text target, name, folder;
    } cases[] = {
        {std::nullopt, name, folder},
        {target, std::nullopt, folder},
        {target, name, std::nullopt},
        {std::nullopt, std::nullopt, std::nullopt},
    };
    // A message box would need a display, which these tests do not have.
    for (const auto& c : cases) EXPECT_EQ(0, CreateShortcutFile(c.target, c.name, c.folder));
    // A missing name is refused even when the target is given.
    EXPECT_EQ(0, CreateDesktopShortcut(std::nullopt, target));
    EXPECT_EQ(0, CreateDesktopShortcut(std::nullopt, std::nullopt));
    // No refused call wrote anything to the desktop.
    EXPECT_TRUE(DesktopFiles().empty());
}

}  // namespace
