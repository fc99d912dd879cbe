// Sylpheed's store as the wizard uses it (account_replacement.h), on real homes: the
// accountrc read back line by line, the other sections compared byte for byte, the first
// start's folders and modes, and a socket that listens as Sylpheed's does while it runs.

#include "stores/sylpheed/sylpheed_account_manager.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/text/text.h"
#include "stores/account_replacement.h"
#include "stores/store_results.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using platform::FromUtf8;
using platform::ToUtf8;

// jiro's POP3 account as Sylpheed writes it, a news account, a section of no account, and
// an account section that no key-file reader can read.
const std::string kJiro =
    "[Account: 1]\n"
    "account_name=じろうのメール\n"
    "is_default=1\n"
    "name=山田 次郎\n"
    "address=jiro@kelmail.example\n"
    "protocol=0\n"
    "receive_server=pop.kelmail.example\n"
    "smtp_server=smtp.kelmail.example\n"
    "user_id=jiro\n"
    "password=Jiro-2025\n"
    "remove_mail=0\n"
    "signature_path=/home/jiro/.signature\n"
    "\n";
const std::string kNews =
    "[Account: 2]\n"
    "account_name=news\n"
    "protocol=4\n"
    "nntp_server=news.example\n"
    "\n";
// An account section whose body line has no '=', so it cannot be parsed. The store names it in its
// failure text, and writes must carry its bytes over unchanged.
const std::string kBroken = "[Account: 5]\nthis line has no equals sign\n\n";
// A section that is no account; rewriting the file must keep it byte for byte.
const std::string kForeign = "[Something else]\nkey=value\n";

// Returns the permission bits, including setuid, setgid and sticky, as masked by 07777. Returns -1
// when stat fails, so a missing path never equals an expected mode.
int Mode(const fs::path& path) {
    struct stat facts {};
    if (::stat(path.c_str(), &facts) != 0) return -1;
    return static_cast<int>(facts.st_mode & 07777);
}

// Plain POP3 settings whose secure incoming and outgoing hosts are both mail.tk.kelnet.test, so a
// test can tell from receive_server and smtp_server which set of hosts the store chose.
NewAccountSettings Taro() {
    NewAccountSettings s;
    s.accountName = s.email = u"taro@tk.kelnet.test";
    s.displayName = u"山田 太郎";
    s.popServer = u"pop.tk.kelnet.test";
    s.popServerSecure = u"mail.tk.kelnet.test";
    s.smtpServer = u"smtp.tk.kelnet.test";
    s.smtpServerSecure = u"mail.tk.kelnet.test";
    s.userName = u"taro";
    s.password = u"Taro-2026";
    s.smtpAuth = 1;
    return s;
}

// The section of that name in the text, from its header to the next one.
std::string SectionText(const std::string& text, const std::string& name) {
    // The next header is searched for from one past this header's '[' as "\n[", so the result ends
    // on the newline before it. Example: for "[A]\nx=1\n[B]\n", start is 0 and end is 7, giving 8
    // bytes, "[A]\nx=1\n". A missing section gives empty text, so the callers' find checks fail
    // and print it.
    const std::size_t start = text.find("[" + name + "]\n");
    if (start == std::string::npos) return {};
    const std::size_t end = text.find("\n[", start + 1);
    return text.substr(start, end == std::string::npos ? std::string::npos : end + 1 - start);
}

// Each test gets a fresh home. Location gives the store the home, the settings folder and a socket
// path directly in the home, the path the running-program test listens on.
class SylpheedStore : public testing::Test {
  protected:
    fs::path Settings() const { return home_ / ".sylpheed-2.0"; }
    fs::path Accountrc() const { return Settings() / "accountrc"; }
    SylpheedStoreLocation Location() const {
        return {home_.Path(), Settings(), home_ / "sylpheed-socket"};
    }
    void Existing(const std::string& text) {
        fs::create_directories(Settings());
        WriteFile(Accountrc(), text);
        WriteFile(Settings() / "folderlist.xml", "<folderlist />\n");
    }
    // The listing's result is ignored, so a failed listing shows up as an empty list of names.
    std::vector<std::u16string> Names(CSylpheedAccountManager& store) {
        CSmtpAccountList list;
        store.EnumAccounts(list);
        std::vector<std::u16string> names;
        for (const auto& account : list) names.push_back(account->name);
        return names;
    }

    TempFolder home_;
};

// With no settings folder, Open succeeds and the list is STORE_EMPTY. Saving then creates the
// first start's folders and files, with folders at 0700 and files at 0600.
TEST_F(SylpheedStore, ANeverStartedSylpheedGetsItsFirstStartsFoldersAndTheAccount) {
    CSylpheedAccountManager store(Location());
    ASSERT_EQ(STORE_OK, store.Open());
    CSmtpAccountList list;
    EXPECT_EQ(STORE_EMPTY, store.EnumAccounts(list));
    ASSERT_EQ(STORE_OK, ReplaceAccounts(store, {{}, Taro(), true, false}));

    EXPECT_EQ(0700, Mode(Settings()));
    EXPECT_EQ(0600, Mode(Accountrc()));
    EXPECT_EQ(0600, Mode(Settings() / "folderlist.xml"));
    for (const char* folder : {"inbox", "sent", "queue", "draft", "trash", "junk"}) {
        EXPECT_EQ(0700, Mode(home_ / "Mail" / folder)) << folder;
    }
    EXPECT_EQ(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<folderlist>\n"
        "    <folder type=\"mh\" name=\"Mailbox\" path=\"Mail\">\n"
        "        <folderitem type=\"inbox\" name=\"inbox\" path=\"inbox\" />\n"
        "        <folderitem type=\"outbox\" name=\"sent\" path=\"sent\" />\n"
        "        <folderitem type=\"queue\" name=\"queue\" path=\"queue\" />\n"
        "        <folderitem type=\"draft\" name=\"draft\" path=\"draft\" />\n"
        "        <folderitem type=\"trash\" name=\"trash\" path=\"trash\" />\n"
        "        <folderitem type=\"junk\" name=\"junk\" path=\"junk\" />\n"
        "    </folder>\n"
        "</folderlist>\n",
        ReadFile(Settings() / "folderlist.xml"));
    // The whole file is the one new section, numbered 1 and marked default. Since useSsl is 0, it
    // uses the plain hosts and ports 110 and 587. use_smtp_auth is 1 while smtp_user_id and
    // smtp_password are written empty.
    EXPECT_EQ(
        "[Account: 1]\n"
        "account_name=taro@tk.kelnet.test\n"
        "is_default=1\n"
        "name=山田 太郎\n"
        "address=taro@tk.kelnet.test\n"
        "protocol=0\n"
        "receive_server=pop.tk.kelnet.test\n"
        "user_id=taro\n"
        "password=Taro-2026\n"
        "set_popport=1\n"
        "pop_port=110\n"
        "ssl_pop=0\n"
        "remove_mail=1\n"
        "message_leave_time=0\n"
        "smtp_server=smtp.tk.kelnet.test\n"
        "ssl_smtp=0\n"
        "set_smtpport=1\n"
        "smtp_port=587\n"
        "use_smtp_auth=1\n"
        "smtp_user_id=\n"
        "smtp_password=\n",
        ReadFile(Accountrc()));
}

// Account 7 has no account_name and protocol 3 (IMAP). The list holds jiro's POP3 account and this
// one, in file order, and leaves out the news account and the unreadable section.
TEST_F(SylpheedStore, TheListNamesPop3AndImapAccountsAndNamesTheBrokenSection) {
    Existing(kJiro + kNews + kBroken + kForeign +
             "[Account: 7]\naddress=hanako@work.example\nprotocol=3\nuser_id=hanako\n");
    CSylpheedAccountManager store(Location());
    ASSERT_EQ(STORE_OK, store.Open());
    CSmtpAccountList list;
    ASSERT_EQ(STORE_OK, store.EnumAccounts(list));
    ASSERT_EQ(2u, list.size());
    EXPECT_EQ(u"じろうのメール", list[0]->name);
    EXPECT_EQ(u"jiro@kelmail.example", list[0]->email);
    EXPECT_EQ(u"山田 次郎", list[0]->displayName);
    EXPECT_EQ(u"pop.kelmail.example", list[0]->popServer);
    EXPECT_EQ(u"jiro", list[0]->popUserName);
    EXPECT_EQ(u"smtp.kelmail.example", list[0]->smtpServer);
    // The listed password is empty even though jiro's section has one.
    EXPECT_EQ(u"", list[0]->password);
    EXPECT_EQ(1, list[0]->leaveOnServer);
    // Without account_name the program shows the address.
    EXPECT_EQ(u"hanako@work.example", list[1]->name);
    // leaveOnServer is 1 for jiro's section, which has remove_mail=0, and 0 for hanako's, which
    // has no remove_mail line.
    EXPECT_EQ(0, list[1]->leaveOnServer);
    // EnumAccounts still returned STORE_OK; the failure text ends with the path and the unreadable
    // section's header in full-width brackets.
    EXPECT_EQ(
        u"Sylpheed のアカウントの設定に読み込めない部分があります。その部分には触れずに続けま"
        u"す: " +
            FromUtf8(Accountrc().string()) + u"［Account: 5］",
        store.FailureText());
}

// Replaces jiro's account, named in the first member, with taro's settings. Section 1 is rewritten
// in place, so keys the settings do not cover, such as signature_path and is_default, stay. The
// last argument true adds a companion account.
TEST_F(SylpheedStore, OverwriteKeepsTheSectionItsOtherKeysAndEveryOtherLine) {
    const std::string before = kNews + kJiro + kBroken + kForeign;
    Existing(before);
    CSylpheedAccountManager store(Location());
    ASSERT_EQ(STORE_OK, store.Open());
    NewAccountSettings settings = Taro();
    settings.leaveOnServer = 1;
    ASSERT_EQ(STORE_OK, ReplaceAccounts(store, {{u"じろうのメール"}, settings, true, true}));

    const std::string after = ReadFile(Accountrc());
    // Position 0 shows the news section still leads the file unchanged and section 1 now starts
    // with taro's name right after it.
    EXPECT_EQ(0u, after.find(kNews + "[Account: 1]\naccount_name=taro@tk.kelnet.test\n")) << after;
    EXPECT_NE(std::string::npos, after.find(kBroken + kForeign)) << after;
    const std::string taro = SectionText(after, "Account: 1");
    for (const char* line :
         {"\nis_default=1\n", "\npassword=Taro-2026\n", "\nremove_mail=0\n",
          "\nsignature_path=/home/jiro/.signature\n", "\nreceive_server=pop.tk.kelnet.test\n"}) {
        EXPECT_NE(std::string::npos, taro.find(line)) << line << "\n" << taro;
    }
    // The companion comes last, never the default, over plain POP3.
    const std::string old = SectionText(after, "Account: 6");
    // The companion is numbered 6 here, one above 5, the highest number already in the file.
    EXPECT_EQ(0u, old.find("[Account: 6]\naccount_name=oldtaro@tk.kelnet.test\nis_default=0\n"))
        << after;
    EXPECT_NE(std::string::npos, old.find("\nreceive_server=oldpop.tk.kelnet.test\n")) << old;
    // No folders are made for a Sylpheed that has run.
    EXPECT_FALSE(fs::exists(home_ / "Mail"));
}

// jiro's section holds the default mark. Saving taro as a secure IMAP account makes the new
// section 2 the default, with the secure IMAP host, 993 and 465.
TEST_F(SylpheedStore, TheDefaultMovesToTheNewAccountAndSecureServersUseTheirOwnPorts) {
    Existing(kJiro);
    CSylpheedAccountManager store(Location());
    ASSERT_EQ(STORE_OK, store.Open());
    NewAccountSettings settings = Taro();
    settings.useSsl = 1;
    settings.incomingProtocol = INCOMING_IMAP;
    settings.imapServerSecure = u"imap.tk.kelnet.test";
    ASSERT_EQ(STORE_OK, ReplaceAccounts(store, {{}, settings, true, false}));
    const std::string after = ReadFile(Accountrc());
    // jiro's section differs in its default mark alone.
    std::string jiro = kJiro;
    // 12 is the length of "is_default=1"; only that mark changes in jiro's section.
    jiro.replace(jiro.find("is_default=1"), 12, "is_default=0");
    EXPECT_EQ(0u, after.find(jiro)) << after;
    const std::string taro = SectionText(after, "Account: 2");
    for (const char* line :
         {"\nis_default=1\n", "\nprotocol=3\n", "\nimap_port=993\n", "\nssl_imap=1\n",
          "\nreceive_server=imap.tk.kelnet.test\n", "\nsmtp_server=mail.tk.kelnet.test\n",
          "\nsmtp_port=465\n", "\nssl_smtp=1\n"}) {
        EXPECT_NE(std::string::npos, taro.find(line)) << line << "\n" << taro;
    }
}

// What the check proved for the incoming server: TLS from the first byte on its own port,
// STARTTLS on the plain port (the outgoing server stays plain then), or neither.
TEST_F(SylpheedStore, TheIncomingServersSecurityIsWhatTheCheckProved) {
    // TLS cases use the secure hosts, ports 995 or 993 and SMTP on 465 with ssl_smtp=1. STARTTLS
    // cases keep the plain host and port, write 2 in ssl_pop or ssl_imap, and leave SMTP on 587
    // plain.
    struct Case {
        const char* name;
        int protocol;
        int useSsl;
        int startTls;
        std::vector<const char*> lines;
    } const cases[] = {
        {"POP3 plain",
         INCOMING_POP3,
         0,
         0,
         {"\nprotocol=0\n", "\nreceive_server=pop.tk.kelnet.test\n", "\npop_port=110\n",
          "\nssl_pop=0\n", "\nsmtp_port=587\n", "\nssl_smtp=0\n"}},
        {"POP3 STARTTLS",
         INCOMING_POP3,
         0,
         1,
         {"\nprotocol=0\n", "\nreceive_server=pop.tk.kelnet.test\n", "\npop_port=110\n",
          "\nssl_pop=2\n", "\nsmtp_port=587\n", "\nssl_smtp=0\n"}},
        {"POP3 TLS",
         INCOMING_POP3,
         1,
         0,
         {"\nprotocol=0\n", "\nreceive_server=mail.tk.kelnet.test\n", "\npop_port=995\n",
          "\nssl_pop=1\n", "\nsmtp_port=465\n", "\nssl_smtp=1\n"}},
        {"IMAP plain",
         INCOMING_IMAP,
         0,
         0,
         {"\nprotocol=3\n", "\nreceive_server=imap.tk.kelnet.test\n", "\nimap_port=143\n",
          "\nssl_imap=0\n", "\nsmtp_port=587\n", "\nssl_smtp=0\n"}},
        {"IMAP STARTTLS",
         INCOMING_IMAP,
         0,
         1,
         {"\nprotocol=3\n", "\nreceive_server=imap.tk.kelnet.test\n", "\nimap_port=143\n",
          "\nssl_imap=2\n", "\nsmtp_port=587\n", "\nssl_smtp=0\n"}},
        // A STARTTLS mark beside TLS from the first byte is TLS.
        {"IMAP TLS",
         INCOMING_IMAP,
         1,
         1,
         {"\nprotocol=3\n", "\nreceive_server=imapsecure.tk.kelnet.test\n", "\nimap_port=993\n",
          "\nssl_imap=1\n", "\nsmtp_port=465\n", "\nssl_smtp=1\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder home;
        // Each case has its own home, so taro's section is always "Account: 1".
        CSylpheedAccountManager store({home.Path(), home / ".sylpheed-2.0", home / "socket"});
        ASSERT_EQ(STORE_OK, store.Open());
        NewAccountSettings settings = Taro();
        settings.incomingProtocol = c.protocol;
        settings.imapServer = u"imap.tk.kelnet.test";
        settings.imapServerSecure = u"imapsecure.tk.kelnet.test";
        settings.useSsl = c.useSsl;
        settings.incomingStartTls = c.startTls;
        ASSERT_EQ(STORE_OK, ReplaceAccounts(store, {{}, settings, true, false}));
        const std::string taro =
            SectionText(ReadFile(home / ".sylpheed-2.0" / "accountrc"), "Account: 1");
        for (const char* line : c.lines) {
            EXPECT_NE(std::string::npos, taro.find(line)) << line << "\n" << taro;
        }
    }
}

// The SMTP server upgraded by STARTTLS in the check: ssl_smtp 2 on the plain port, the
// incoming server as plain as the check found it.
TEST_F(SylpheedStore, AnSmtpServerUpgradedByStartTlsGetsSslSmtpTwo) {
    CSylpheedAccountManager store(Location());
    ASSERT_EQ(STORE_OK, store.Open());
    NewAccountSettings settings = Taro();
    // Only the outgoing STARTTLS mark is set, so ssl_pop stays 0.
    settings.outgoingStartTls = 1;
    ASSERT_EQ(STORE_OK, ReplaceAccounts(store, {{}, settings, true, false}));
    const std::string taro = SectionText(ReadFile(Accountrc()), "Account: 1");
    for (const char* line : {"\nssl_pop=0\n", "\nsmtp_port=587\n", "\nssl_smtp=2\n"})
        EXPECT_NE(std::string::npos, taro.find(line)) << line << "\n" << taro;
}

// Each case spoils one field of otherwise valid settings. The replacement must return
// STORE_UNSTORABLE_SETTINGS with that case's message and leave jiro's accountrc byte for byte.
TEST_F(SylpheedStore, ValuesSylpheedCannotKeepAreRefusedBeforeAnythingIsWritten) {
    struct Case {
        const char* what;
        void (*change)(NewAccountSettings&);
        std::u16string why;
    };
    const Case cases[] = {
        {"line break in the password", [](NewAccountSettings& s) { s.password = u"a\nb"; },
         u"改行などの制御文字は Sylpheed の設定に保存できません。"},
        {"line break in the name", [](NewAccountSettings& s) { s.displayName = u"山田\r太郎"; },
         u"改行などの制御文字は Sylpheed の設定に保存できません。"},
        {"half a surrogate pair", [](NewAccountSettings& s) { s.userName = u"taro\xd800"; },
         u"Sylpheed に保存すると変わってしまう文字が含まれています。"},
        {"a host with a space", [](NewAccountSettings& s) { s.popServer = u"pop tk"; },
         u"サーバー名「pop tk」は Sylpheed の設定に保存できません。"},
        {"port 0", [](NewAccountSettings& s) { s.smtpSubmissionPort = 0; },
         u"ポート番号は 1 から 65535 の間で指定してください。"},
        {"a value longer than a line", [](NewAccountSettings& s) { s.password.assign(9000, u'x'); },
         u"Sylpheed の設定に保存するには長すぎる値があります。"},
        {"no address", [](NewAccountSettings& s) { s.email.clear(); }, u"メールアドレスが空です。"},
    };
    Existing(kJiro);
    for (const Case& c : cases) {
        // A new store per case, so one case's failure text cannot stand in for the next case's.
        CSylpheedAccountManager store(Location());
        ASSERT_EQ(STORE_OK, store.Open());
        NewAccountSettings settings = Taro();
        c.change(settings);
        EXPECT_EQ(STORE_UNSTORABLE_SETTINGS,
                  ReplaceAccounts(store, {{u"じろうのメール"}, settings, true, true}))
            << c.what;
        // Compared as UTF-8 so a mismatch prints readable text.
        EXPECT_EQ(ToUtf8(c.why), ToUtf8(store.FailureText())) << c.what;
        EXPECT_EQ(kJiro, ReadFile(Accountrc())) << c.what;
    }
}

TEST_F(SylpheedStore, NothingIsSavedWhileSylpheedListensOnItsSocket) {
    // A section that cannot be read is named at Open; the refusal still says why it refused.
    Existing(kJiro + kBroken);
    const fs::path socketPath = home_ / "sylpheed-socket";
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, socketPath.c_str());
    // Binds and listens on the very path Location() gives the store, as a running Sylpheed would.
    ASSERT_EQ(0, ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)));
    ASSERT_EQ(0, ::listen(listener, 8));

    CSylpheedAccountManager store(Location());
    ASSERT_EQ(STORE_OK, store.Open());
    // The listener is this test process, so RunningProgram reports this process's own id.
    EXPECT_EQ(std::optional<pid_t>(::getpid()), store.RunningProgram());
    EXPECT_EQ(STORE_FAILED, ReplaceAccounts(store, {{}, Taro(), true, false}));
    EXPECT_EQ(
        u"Sylpheed が起動しているため、設定を保存できませんでした。終了してから、もう一度"
        u"お試しください。",
        store.FailureText());
    // The file is unchanged, the unreadable section included, and listing still works while the
    // program runs.
    EXPECT_EQ(kJiro + kBroken, ReadFile(Accountrc()));
    EXPECT_EQ(std::vector<std::u16string>{u"じろうのメール"}, Names(store));

    // The socket's file alone, left when Sylpheed ended, is no running Sylpheed.
    ::close(listener);
    // After close the socket's file is still on disk but nothing accepts on it; the store reports
    // no program and the same save now succeeds.
    EXPECT_EQ(std::nullopt, store.RunningProgram());
    EXPECT_EQ(STORE_OK, ReplaceAccounts(store, {{}, Taro(), true, false}));
}

// An accountrc that is a directory makes Open fail with a message naming its path. The directory
// is left in place, and CreateAccount after the failed Open fails too.
TEST_F(SylpheedStore, AnAccountrcThatIsNoFileIsNamedAndLeftAlone) {
    fs::create_directories(Accountrc());
    CSylpheedAccountManager store(Location());
    EXPECT_EQ(STORE_FAILED, store.Open());
    const std::string why = ToUtf8(store.FailureText());
    EXPECT_EQ(0u, why.find("読み込めない Sylpheed の設定ファイルがあります。このファイルには触れず"
                           "に続けます: " +
                           Accountrc().string()))
        << why;
    EXPECT_TRUE(fs::is_directory(Accountrc()));
    EXPECT_EQ(STORE_FAILED, store.CreateAccount(Taro(), true));
}

}  // namespace
