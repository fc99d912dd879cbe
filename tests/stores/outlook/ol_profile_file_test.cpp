// The profile file Outlook imports: its bytes against files written out by hand, what it
// refuses to write, and where it goes.

#include "stores/outlook/ol_profile_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/files/windows_environment.h"
#include "platform/files/windows_paths.h"
#include "stores/new_account_settings.h"
#include "stores/store_results.h"
#include "tests/support/test_windows_environment.h"

namespace {

namespace fs = std::filesystem;

std::string ReadBytes(const fs::path& file) {
    // Binary mode keeps CRLF sequences as they are, so comparisons are byte-exact.
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string Fixture(const char* name) {
    return ReadBytes(fs::path(KELMORA_OUTLOOK_FIXTURES) / name);
}

// The POP3 example: account home, user a1, servers mx1 and mx2.
NewAccountSettings Pop3Example() {
    NewAccountSettings s;
    s.accountName = u"home";
    s.email = u"a1@example.jp";
    s.displayName = u"山田 花子";
    s.popServer = u"mx1";
    // With SSL off, only the plain POP and SMTP servers are read, and the "never-read" values must
    // not appear in the file.
    s.popServerSecure = u"secure-pop-never-read";
    s.imapServer = u"imap-never-read";
    s.smtpServer = u"mx2";
    s.smtpServerSecure = u"secure-smtp-never-read";
    s.userName = u"a1";
    s.password = u"secret";
    s.smtpAuth = 1;
    s.leaveOnServer = 1;
    return s;
}

NewAccountSettings ImapExample() {
    NewAccountSettings s;
    s.accountName = u"taro@example.jp";
    s.email = u"taro@example.jp";
    s.displayName = u"Taro";
    s.popServer = u"pop-never-read";
    s.imapServer = u"imap.example.jp";
    s.smtpServer = u"smtp.example.jp";
    s.userName = u"taro.y";
    s.password = u"secret";
    s.smtpAuth = 1;
    s.incomingProtocol = INCOMING_IMAP;
    s.leaveOnServer = 0;
    return s;
}

// Saves into the environment's temporary folder, checks the fixed file name, and returns the
// file's bytes as written.
std::string Saved(const NewAccountSettings& settings, std::u16string_view profile) {
    std::u16string path;
    EXPECT_EQ(STORE_OK,
              SaveProfileFile(ProfileFileText(settings, profile), platform::GetTempPathW(), path));
    EXPECT_EQ(u"C:\\Temp\\Kelmoratool.prf", path);
    return ReadBytes(platform::HostPath(path));
}

class ProfileFile : public testing::Test {
  protected:
    void SetUp() override { EmptyTestWindowsEnvironment(); }
};

}  // namespace

TEST_F(ProfileFile, Pop3AndImapFilesMatchTheHandWrittenOnesByteForByte) {
    const std::string pop3 = Saved(Pop3Example(), u"Outlook");
    EXPECT_EQ(Fixture("profile_pop3.prf"), pop3);
    EXPECT_NE(std::string::npos, pop3.find("DisplayName=\x8E\x52\x93\x63 \x89\xD4\x8E\x71\r\n"))
        << "the Japanese display name in code page 932";
    // The file ends with an empty line, that is, two CRLF pairs.
    EXPECT_EQ("\r\n\r\n", pop3.substr(pop3.size() - 4));

    // A profile name in Japanese is storable and ends up in the file.
    const std::string imap = Saved(ImapExample(), u"仕事");
    EXPECT_EQ(Fixture("profile_imap.prf"), imap);
    EXPECT_EQ("\r\n\r\n", imap.substr(imap.size() - 4));
}

TEST_F(ProfileFile, NoPasswordReachesTheFileWhateverItHolds) {
    for (const char16_t* password :
         {u"", u"secret", u"Password=x", u"pw\r\nPassword=leak", u"パスワード", u"\U0001F600"}) {
        NewAccountSettings settings = Pop3Example();
        settings.password = password;
        ASSERT_TRUE(ProfileValuesStorable(settings, u"Outlook")) << "the password is not written";
        EXPECT_EQ(Fixture("profile_pop3.prf"), Saved(settings, u"Outlook"));
    }
}

TEST_F(ProfileFile, SecureHostsAndPortsOnlyWithSslAndNothingForOtherValues) {
    NewAccountSettings settings = Pop3Example();
    // useSsl 1 switches both servers to their secure hosts and sets ports 995 and 465.
    settings.useSsl = 1;
    std::u16string text = ProfileFileText(settings, u"Outlook");
    EXPECT_NE(std::u16string::npos,
              text.find(u"POP3Server=secure-pop-never-read\nSMTPServer=secure-smtp-never-read\n"));
    EXPECT_NE(std::u16string::npos, text.find(u"POP3Port=995\nPOP3UseSSL=1\n"));
    EXPECT_NE(std::u16string::npos, text.find(u"SMTPPort=465\nSMTPUseSSL=1\n"));

    // useSsl 2 writes empty servers and port 0 and echoes 2 as the SSL flag. leaveOnServer 7
    // writes an empty value.
    settings.useSsl = 2;
    settings.leaveOnServer = 7;
    text = ProfileFileText(settings, u"Outlook");
    EXPECT_NE(std::u16string::npos, text.find(u"POP3Server=\nSMTPServer=\n"));
    EXPECT_NE(std::u16string::npos, text.find(u"LeaveOnServer=\n"));
    EXPECT_NE(std::u16string::npos, text.find(u"POP3Port=0\nPOP3UseSSL=2\n"));

    // An unknown incoming protocol leaves only the general header and the mapping block.
    settings.incomingProtocol = 5;
    text = ProfileFileText(settings, u"P");
    EXPECT_EQ(u"[General]\nCustom=1\nProfileName=P\n" + std::u16string(kProfileMappingBlock), text);
}

TEST_F(ProfileFile, ValuesThatWouldChangeOrBreakTheFileAreRefused) {
    struct Case {
        const char* what;
        std::u16string NewAccountSettings::*field;
        std::u16string value;
    };
    // Each case changes one field through a pointer to member, so that the field alone causes the
    // refusal.
    const Case cases[] = {
        {"display name outside code page 932", &NewAccountSettings::displayName, u"Zoë"},
        {"emoji in the account name", &NewAccountSettings::accountName, u"home \U0001F600"},
        {"a line break starting another key", &NewAccountSettings::displayName,
         u"x\r\nPOP3Server=evil"},
        {"a line feed in the user name", &NewAccountSettings::userName, u"a\nb"},
        {"a wave dash that comes back as another character", &NewAccountSettings::email,
         u"a\u301Cb@example.jp"},
        {"a TAB in the display name", &NewAccountSettings::displayName, u"Yamada\tHanako"},
        {"a DEL in the account name", &NewAccountSettings::accountName, u"home\x7F"},
        {"a Ctrl-Z in the address", &NewAccountSettings::email, u"a\x1A@example.jp"},
    };
    for (const Case& c : cases) {
        NewAccountSettings settings = Pop3Example();
        settings.*c.field = c.value;
        EXPECT_FALSE(ProfileValuesStorable(settings, u"Outlook")) << c.what;
    }
    EXPECT_FALSE(ProfileValuesStorable(Pop3Example(), u"Büro")) << "profile name";
    // Half-width katakana and a circled digit are accepted in the profile name, whereas the umlaut
    // above is not.
    EXPECT_TRUE(ProfileValuesStorable(Pop3Example(), u"仕事用ﾌﾟﾛﾌｧｲﾙ①"));

    std::string bytes;
    EXPECT_FALSE(ProfileFileBytes(u"ProfileName=Zoë\n", bytes));
    std::u16string path;
    // Unstorable text makes SaveProfileFile report STORE_UNSTORABLE_SETTINGS, and no file is
    // created.
    EXPECT_EQ(STORE_UNSTORABLE_SETTINGS,
              SaveProfileFile(u"ProfileName=Zoë\n", platform::GetTempPathW(), path));
    EXPECT_FALSE(fs::exists(platform::HostPath(u"C:\\Temp\\Kelmoratool.prf")));
}

TEST_F(ProfileFile, AnEarlierFileIsReplacedAndALongFolderPathIsNotCut) {
    const fs::path earlier = platform::HostPath(u"C:\\Temp\\Kelmoratool.prf");
    // A longer earlier file must be truncated, so the new bytes match the fixture with nothing
    // left over.
    std::ofstream(earlier) << "an earlier, longer file that must not leave anything behind "
                           << std::string(10000, 'x');
    EXPECT_EQ(Fixture("profile_pop3.prf"), Saved(Pop3Example(), u"Outlook"));

    std::u16string folder = u"C:\\Temp\\";
    // The folder is 8 + 6 × 51 = 314 characters, and adding the 15-character file name gives 329,
    // well past 260.
    for (int i = 0; i < 6; ++i) folder += std::u16string(50, u'a' + i) + u"\\";
    ASSERT_GT(folder.size() + 15, 260u);
    fs::create_directories(platform::HostPath(folder));
    std::u16string path;
    EXPECT_EQ(STORE_OK, SaveProfileFile(ProfileFileText(Pop3Example(), u"Outlook"), folder, path));
    EXPECT_EQ(folder + u"Kelmoratool.prf", path);
    EXPECT_EQ(Fixture("profile_pop3.prf"), ReadBytes(platform::HostPath(path)));

    // A folder that does not exist makes the save report STORE_FAILED.
    EXPECT_EQ(STORE_FAILED, SaveProfileFile(ProfileFileText(Pop3Example(), u"Outlook"),
                                            u"C:\\No such folder\\", path));
}
