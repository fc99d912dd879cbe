/*
 * Tests the mapping between Windows and host paths over the process's shared environment. HostPath
 * puts drive C at the environment root and resolves "." and ".." without leaving it. Other drives,
 * relative paths and UNC paths map to an empty path. WindowsPath maps back, giving empty text for
 * anything outside the root. The shell-style helpers are checked too: special folders, file
 * existence, the temp path and removal of the file spec.
 */
#include "platform/files/windows_paths.h"

#include <gtest/gtest.h>

#include "platform/files/local_path.h"
#include "platform/files/windows_environment.h"

namespace {

// The process takes its Windows environment once: these tests use the one that all the
// tests of the process share.
class WindowsPaths : public testing::Test {
  protected:
    // The root of the environment that Current() chose on its first call, which every test in this
    // process sees.
    static std::filesystem::path Root() { return platform::WindowsEnvironment::Current().Root(); }
};

}  // namespace

TEST_F(WindowsPaths, DriveCIsTheEnvironmentsRoot) {
    struct Case {
        std::u16string windows;
        std::filesystem::path host;  // relative to the root; "-" for none
    };
    const Case cases[] = {
        {u"C:\\Program Files\\Windows Mail\\winmail.exe", "Program Files/Windows Mail/winmail.exe"},
        {u"c:/Desktop/Windowsメール.lnk", "Desktop/Windowsメール.lnk"},
        {u"C:\\", ""},
        // ".." goes up a folder and stops at the root, as on Windows.
        {u"C:\\a\\..\\..\\etc\\passwd", "etc/passwd"},
        {u"C:\\a\\b\\..\\c", "a/c"},
        {u"c:/../../..", ""},
        {u"C:\\a\\.\\b\\..", "a"},
        {u"D:\\data", "-"},
        {u"relative\\path", "-"},
        {u"\\\\server\\share", "-"},
    };
    for (const Case& c : cases) {
        // Root() / "" would end in a separator, which lexically_normal keeps, so the root case is
        // compared with Root() itself.
        std::filesystem::path expected = c.host == "-" ? std::filesystem::path() : Root() / c.host;
        if (c.host == "") expected = Root();
        EXPECT_EQ(expected.lexically_normal(), platform::HostPath(c.windows).lexically_normal())
            << c.host;
    }
    // The path the shortcut's writer records names the same file.
    for (const std::u16string path : {u"C:\\a\\..\\..\\etc\\passwd", u"C:\\x\\..\\y\\.\\z"}) {
        // ParseLocalPath normalises the text; mapping its Text() must reach the same host file as
        // mapping the raw path.
        const auto local = platform::ParseLocalPath(path);
        ASSERT_TRUE(local.has_value());
        EXPECT_EQ(platform::HostPath(local->Text()), platform::HostPath(path));
    }
    EXPECT_EQ(u"C:\\Desktop\\メール.lnk", platform::WindowsPath(Root() / "Desktop" / "メール.lnk"));
    // A host path outside the root has no Windows form, so the result is empty.
    EXPECT_EQ(u"", platform::WindowsPath("/etc/passwd"));
}

TEST_F(WindowsPaths, SpecialFoldersExistAndRemovingTheFileSpecKeepsTheDrive) {
    std::u16string desktop, programFiles;
    ASSERT_TRUE(platform::SHGetSpecialFolderPathW(platform::CSIDL_DESKTOP, &desktop));
    ASSERT_TRUE(platform::SHGetSpecialFolderPathW(platform::CSIDL_PROGRAM_FILES, &programFiles));
    EXPECT_EQ(u"C:\\Desktop", desktop);
    EXPECT_EQ(u"C:\\Program Files", programFiles);
    EXPECT_TRUE(platform::PathFileExistsW(desktop));
    EXPECT_FALSE(platform::PathFileExistsW(desktop + u"\\nothing.lnk"));
    // Unlike the special folders, the temp path ends in a backslash.
    EXPECT_EQ(u"C:\\Temp\\", platform::GetTempPathW());

    struct Case {
        std::u16string path, after;
        bool removed;
    };
    // True only when something was cut: "C:\winmail.exe" keeps the drive's backslash, "C:\" is
    // left as it is and gives false, a bare name becomes empty and gives true, and empty input
    // gives false.
    for (const Case& c : {Case{u"C:\\Program Files\\Windows Mail\\winmail.exe",
                               u"C:\\Program Files\\Windows Mail", true},
                          Case{u"C:\\winmail.exe", u"C:\\", true}, Case{u"C:\\", u"C:\\", false},
                          Case{u"winmail.exe", u"", true}, Case{u"", u"", false}}) {
        std::u16string path = c.path;
        EXPECT_EQ(c.removed, platform::PathRemoveFileSpecW(path));
        EXPECT_EQ(c.after, path);
    }
}
