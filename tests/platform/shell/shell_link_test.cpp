/*
 * Checks that ShellLink writes .lnk files in a test Windows environment that is emptied before
 * each test. An external reader, RunLnkinfo, must read back the target, working directory, item
 * names and volume. Raw header fields and the offsets of the following parts are checked with the
 * little-endian helpers Number and Utf16At. Saves go through SaveLink, which ignores the setters'
 * results, so any rejection shows up as Save's E_FAIL. Failure cases require that the
 * environment's content is left unchanged and that an existing link keeps its bytes.
 */
#include "platform/shell/shell_link.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/files/windows_paths.h"
#include "platform/text/text.h"
#include "tests/support/lnkinfo.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_windows_environment.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// These 16 bytes are compared against header bytes 4 through 19.
constexpr char kShellLinkClass[] =
    "\x01\x14\x02\x00\x00\x00\x00\x00\xC0\x00\x00\x00\x00\x00\x00\x46";

// Assembles `size` bytes starting at `at` as a little-endian number, beginning with the last byte.
// For example, bytes 4C 00 00 00 give 0x4C. The caller must ensure at + size is within the string.
std::uint64_t Number(const std::string& bytes, std::size_t at, int size) {
    std::uint64_t value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// Reads `count` little-endian 16-bit units as they are, without pairing surrogates.
std::u16string Utf16At(const std::string& bytes, std::size_t at, std::size_t count) {
    std::u16string text;
    for (std::size_t i = 0; i < count; ++i)
        text += static_cast<char16_t>(Number(bytes, at + 2 * i, 2));
    return text;
}

// SetPath and SetWorkingDirectory results are dropped here. A rejected path therefore only shows
// up as Save's result.
HRESULT SaveLink(std::u16string_view target, std::u16string_view folder,
                 std::u16string_view linkFile) {
    ShellLink link;
    link.SetPath(target);
    link.SetWorkingDirectory(folder);
    return link.Save(linkFile);
}

class ShellLinkTest : public testing::Test {
  protected:
    void SetUp() override { EmptyTestWindowsEnvironment(); }
};

TEST_F(ShellLinkTest, LnkinfoReadsTargetAndWorkingDirectoryBack) {
    std::u16string longFolder = u"C:\\Program Files";
    for (int i = 0; i < 5; ++i)
        longFolder += u"\\メールソフトの設定フォルダ" + std::u16string(50, u'長');
    const struct {
        std::u16string target;
        std::u16string folder;
        std::u16string link;
    } cases[] = {
        {u"C:\\Program Files\\Windows Mail\\winmail.exe", u"C:\\Program Files\\Windows Mail",
         u"C:\\Desktop\\Windowsメール.lnk"},
        {longFolder + u"\\起動プログラム.exe", longFolder, u"C:\\Desktop\\長い.lnk"},
        {u"c:/Program Files/./Outlook Express/../Outlook Express/msimn.exe", u"",
         u"C:\\Desktop\\OutlookExpress.lnk"},
    };
    // The long case is 347 characters: 16, plus five times 64 (a backslash, 13 kana and kanji, and
    // 50 repeats of 長), plus 11 for the file name. That is past 260, so long paths are exercised.
    ASSERT_GT(cases[1].target.size(), 260u);
    for (const auto& c : cases) {
        ASSERT_EQ(S_OK, SaveLink(c.target, c.folder, c.link)) << ToUtf8(c.link);
        const LnkinfoReport report = RunLnkinfo(HostPath(c.link));
        ASSERT_TRUE(report.read) << report.output;
        // The expected path and components come from ParseLocalPath. In the third case this
        // resolves the slashes, "." and ".." to the form the link must store.
        const LocalPath local = *ParseLocalPath(c.target);
        EXPECT_EQ(ToUtf8(local.Text()), report.Field("Local path"));
        EXPECT_EQ(c.folder.empty() ? "(none)" : ToUtf8(c.folder),
                  report.Field("Working directory"));
        // The items name the path's components, in both their forms.
        const std::vector<std::u16string>& components = local.components;
        // There is one item per path component, and both the long name and the other name must
        // equal the component.
        ASSERT_EQ(components.size(), report.itemLongNames.size()) << report.output;
        for (std::size_t i = 0; i < components.size(); ++i) {
            EXPECT_EQ(ToUtf8(components[i]), report.itemLongNames[i]);
            EXPECT_EQ(ToUtf8(components[i]), report.itemNames[i]);
        }
        EXPECT_EQ("C:\\", report.Field("Volume name"));
    }
}

TEST_F(ShellLinkTest, HeaderAndPartsFollowTheFormat) {
    const std::u16string target = u"C:\\Program Files\\Windows Mail\\winmail.exe";
    const std::u16string folder = u"C:\\Program Files\\Windows Mail";
    ASSERT_EQ(S_OK, SaveLink(target, folder, u"C:\\Desktop\\a.lnk"));
    const std::string bytes = ReadFile(HostPath(u"C:\\Desktop\\a.lnk"));
    // The header and the 2-byte item list size that follows it must both be present.
    ASSERT_GT(bytes.size(), 0x4Eu);

    EXPECT_EQ(0x4Cu, Number(bytes, 0, 4));
    EXPECT_EQ(std::string(kShellLinkClass, 16), bytes.substr(4, 16));
    // An item ID list, link information, a working directory, Unicode strings.
    EXPECT_EQ(0x93u, Number(bytes, 0x14, 4));
    // No flag bits are set here because SetUp emptied the environment, so the target is missing.
    EXPECT_EQ(0u, Number(bytes, 0x18, 4));  // the target does not exist
    // ORing the three 8-byte times gives zero only if every one of them is zero.
    EXPECT_EQ(0u, Number(bytes, 0x1C, 8) | Number(bytes, 0x24, 8) | Number(bytes, 0x2C, 8));
    EXPECT_EQ(0u, Number(bytes, 0x38, 4));  // icon index
    EXPECT_EQ(1u, Number(bytes, 0x3C, 4));  // SW_SHOWNORMAL
    EXPECT_EQ(0u, Number(bytes, 0x40, 2));  // no hot key

    // The parts follow one another as their sizes say, up to the closing empty block.
    const std::size_t linkInfo = 0x4E + Number(bytes, 0x4C, 2);
    EXPECT_EQ(0u, Number(bytes, linkInfo - 2, 2));  // the item ID list's terminator
    // Link information begins with its own 4-byte size.
    const std::size_t stringData = linkInfo + Number(bytes, linkInfo, 4);
    // The string's length is counted in UTF-16 units, so it takes 2 * count bytes.
    const std::size_t count = Number(bytes, stringData, 2);
    EXPECT_EQ(folder, Utf16At(bytes, stringData + 2, count));
    const std::size_t extraData = stringData + 2 + 2 * count;
    // Only the working-directory string is present. After it there are exactly four bytes, all
    // zero.
    ASSERT_EQ(extraData + 4, bytes.size());
    EXPECT_EQ(0u, Number(bytes, extraData, 4));
}

TEST_F(ShellLinkTest, RecordsAnExistingTargetsAttributesSizeAndTime) {
    const fs::path program = HostPath(u"C:\\Program Files\\Windows Mail\\winmail.exe");
    fs::create_directories(program.parent_path());
    WriteFile(program, "12345");
    fs::last_write_time(program, fs::file_time_type::clock::from_sys(
                                     std::chrono::sys_seconds(std::chrono::seconds(1234567890))));

    ASSERT_EQ(S_OK, SaveLink(u"C:\\Program Files\\Windows Mail\\winmail.exe", u"",
                             u"C:\\Desktop\\a.lnk"));
    const std::string bytes = ReadFile(HostPath(u"C:\\Desktop\\a.lnk"));
    // Compared with 0x93 in the previous test, the 0x10 bit is missing because the folder is
    // empty.
    EXPECT_EQ(0x83u, Number(bytes, 0x14, 4));  // no working directory
    EXPECT_EQ(0x20u, Number(bytes, 0x18, 4));  // FILE_ATTRIBUTE_ARCHIVE
    // This is a FILETIME in 100 ns units since 1601: (1234567890 + 11644473600) × 10^7 =
    // 128790414900000000.
    EXPECT_EQ(128790414900000000u, Number(bytes, 0x2C, 8));
    // Five bytes, from writing "12345".
    EXPECT_EQ(5u, Number(bytes, 0x34, 4));

    const LnkinfoReport report = RunLnkinfo(HostPath(u"C:\\Desktop\\a.lnk"));
    ASSERT_TRUE(report.read) << report.output;
    EXPECT_EQ("Feb 13, 2009 23:31:30", report.Field("Modification time").substr(0, 21));
    EXPECT_EQ("0x00000020", report.Field("File attribute flags"));
    EXPECT_EQ("5 bytes", report.Field("File size"));
}

TEST_F(ShellLinkTest, SavingAgainReplacesTheLink) {
    const std::u16string link = u"C:\\Desktop\\Windowsメール.lnk";
    ASSERT_EQ(S_OK, SaveLink(u"C:\\Program Files\\Outlook Express\\msimn.exe", u"", link));
    ASSERT_EQ(S_OK, SaveLink(u"C:\\Program Files\\Windows Mail\\winmail.exe",
                             u"C:\\Program Files\\Windows Mail", link));
    const LnkinfoReport report = RunLnkinfo(HostPath(link));
    EXPECT_EQ("C:\\Program Files\\Windows Mail\\winmail.exe", report.Field("Local path"));
    EXPECT_EQ("C:\\Program Files\\Windows Mail", report.Field("Working directory"));
    // The desktop holds exactly the one link, so replacing it leaves no second or temporary file
    // behind.
    EXPECT_EQ(std::vector<fs::path>{HostPath(link)},
              std::vector<fs::path>(fs::directory_iterator(HostPath(u"C:\\Desktop")), {}));
}

TEST_F(ShellLinkTest, AFailedSaveLeavesNoFile) {
    // A folder with the link's name blocks the save in the a.lnk case.
    fs::create_directories(HostPath(u"C:\\Desktop\\a.lnk"));  // a folder in the way
    const std::u16string tooLong = u"C:\\" + std::u16string(30000, u'a');
    const struct {
        std::u16string target;
        std::u16string folder;
        std::u16string link;
    } cases[] = {
        {u"D:\\Mail\\mail.exe", u"D:\\Mail", u"C:\\Desktop\\x.lnk"},
        {u"", u"", u"C:\\Desktop\\x.lnk"},
        {u"winmail.exe", u"", u"C:\\Desktop\\x.lnk"},
        {u"C:\\Mail\\mail.exe", u"C:\\Mail", u"D:\\Desktop\\x.lnk"},
        {u"C:\\Mail\\mail.exe", u"C:\\Mail", u"x.lnk"},
        {u"C:\\Mail\\mail.exe", u"C:\\Mail", u"C:\\"},
        {u"C:\\Mail\\mail.exe", u"C:\\Mail", u"C:\\Desktop\\x?.lnk"},
        {u"C:\\Mail\\mail.exe", u"C:\\Mail", u"C:\\No Such Folder\\x.lnk"},
        {u"C:\\Mail\\mail.exe", u"C:\\Mail", u"C:\\Desktop\\a.lnk"},
        {tooLong, u"", u"C:\\Desktop\\x.lnk"},
        {u"C:\\Mail\\mail.exe", std::u16string(70000, u'a'), u"C:\\Desktop\\x.lnk"},
    };
    // The whole environment is snapshotted so that each failure can be shown to leave no file,
    // partial or temporary.
    const std::set<std::string> before = TestWindowsEnvironmentContent();
    for (const auto& c : cases) {
        // The folder case is 70000 units long, which is more than the 65535 a 2-byte count can
        // hold.
        EXPECT_EQ(E_FAIL, SaveLink(c.target, c.folder, c.link))
            << ToUtf8(c.target).substr(0, 40) << " " << ToUtf8(c.link);
        EXPECT_EQ(before, TestWindowsEnvironmentContent()) << ToUtf8(c.link);
    }
}

TEST_F(ShellLinkTest, AFailedSaveKeepsTheOldLink) {
    const std::u16string link = u"C:\\Desktop\\Windowsメール.lnk";
    ASSERT_EQ(S_OK, SaveLink(u"C:\\Program Files\\Windows Mail\\winmail.exe", u"", link));
    const std::string saved = ReadFile(HostPath(link));
    EXPECT_EQ(E_FAIL, SaveLink(u"D:\\winmail.exe", u"", link));
    EXPECT_EQ(saved, ReadFile(HostPath(link)));
}

TEST_F(ShellLinkTest, SetPathTakesOnlyPathsOnDriveC) {
    ShellLink link;
    EXPECT_EQ(S_OK, link.SetPath(u"C:\\Program Files\\Windows Mail\\winmail.exe"));
    EXPECT_EQ(E_FAIL, link.SetPath(u"D:\\winmail.exe"));
    EXPECT_EQ(E_FAIL, link.Save(u"C:\\Desktop\\x.lnk"));  // the bad path replaced the good one
    // The working directory is accepted without any check.
    EXPECT_EQ(S_OK, link.SetWorkingDirectory(u"anything"));
}

}  // namespace
}  // namespace platform
