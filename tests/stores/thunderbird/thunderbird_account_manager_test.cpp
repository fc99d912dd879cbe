// The Thunderbird store as the wizard uses it (account_replacement.h), on real homes: the
// profile's prefs.js read back whole, logins.json decrypted with NSS's pwdecrypt, every file
// under the home searched for the password.

#include "stores/thunderbird/thunderbird_account_manager.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/text/text.h"
#include "stores/account_replacement.h"
#include "stores/store_results.h"
#include "tests/support/lock_holding_child.h"
#include "tests/support/nss_tools.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using stores::thunderbird::PrefValue;
using stores::thunderbird::ThunderbirdPrefs;

// The store is built with this hash, and it matches the [Install...] section of kProfilesIni. That
// section names abcd1234.default-release as the default, so the store is expected to pick that
// profile.
constexpr const char* kDebianHash = "FDC34C9F024745EB";
constexpr const char* kProfileName = "abcd1234.default-release";
// This is the same text as Settings().password. Tests search every file under the home for it, to
// check that the password is never written there in plain UTF-8.
constexpr const char* kPassword = "pw-秘密のパスワード";

// profiles.ini has a single relative profile and an install section that marks it Default and
// Locked. Tests that need a missing or ambiguous default overwrite this file afterwards.
const std::string kProfilesIni =
    "[General]\n"
    "StartWithLastProfile=1\n"
    "Version=2\n"
    "\n"
    "[Profile0]\n"
    "Name=default-release\n"
    "IsRelative=1\n"
    "Path=abcd1234.default-release\n"
    "Default=1\n"
    "\n"
    "[InstallFDC34C9F024745EB]\n"
    "Default=abcd1234.default-release\n"
    "Locked=1\n";

// A POP3 account, Local Folders and an IMAP account without a name of its own, as
// Thunderbird writes them.
const std::string kPrefs =
    "// Mozilla User Preferences\n"
    "\n"
    "/* 山田さんのメモ: \"消さないで\" */\n"
    "user_pref(\"mail.account.account1.identities\", \"id1\");\n"
    "user_pref(\"mail.account.account1.server\", \"server1\");\n"
    "user_pref(\"mail.account.account2.server\", \"server2\");\n"
    "user_pref(\"mail.account.account3.identities\", \"id2\");\n"
    "user_pref(\"mail.account.account3.server\", \"server3\");\n"
    "user_pref(\"mail.account.lastKey\", 3);\n"
    "user_pref(\"mail.accountmanager.accounts\", \"account1,account3,account2\");\n"
    "user_pref(\"mail.accountmanager.defaultaccount\", \"account1\");\n"
    "user_pref(\"mail.accountmanager.localfoldersserver\", \"server2\");\n"
    "user_pref(\"mail.identity.id1.fullName\", \"山田 太郎\");\n"
    "user_pref(\"mail.identity.id1.smtpServer\", \"smtp1\");\n"
    "user_pref(\"mail.identity.id1.useremail\", \"taro@old-isp.jp\");\n"
    "user_pref(\"mail.identity.id1.valid\", true);\n"
    "user_pref(\"mail.identity.id2.fullName\", \"Hanako \\\"Hana\\\" Sato\");\n"
    "user_pref(\"mail.identity.id2.smtpServer\", \"smtp2\");\n"
    "user_pref(\"mail.identity.id2.useremail\", \"hanako@example.org\");\n"
    "user_pref(\"mail.server.server1.directory-rel\", \"[ProfD]Mail/pop.old-isp.jp\");\n"
    "user_pref(\"mail.server.server1.hostname\", \"pop.old-isp.jp\");\n"
    "user_pref(\"mail.server.server1.leave_on_server\", true);\n"
    "user_pref(\"mail.server.server1.name\", \"taro@old-isp.jp\");\n"
    "user_pref(\"mail.server.server1.port\", 110);\n"
    "user_pref(\"mail.server.server1.type\", \"pop3\");\n"
    "user_pref(\"mail.server.server1.userName\", \"taro\");\n"
    "user_pref(\"mail.server.server2.directory-rel\", \"[ProfD]Mail/Local Folders\");\n"
    "user_pref(\"mail.server.server2.hostname\", \"Local Folders\");\n"
    "user_pref(\"mail.server.server2.name\", \"Local Folders\");\n"
    "user_pref(\"mail.server.server2.type\", \"none\");\n"
    "user_pref(\"mail.server.server2.userName\", \"nobody\");\n"
    "user_pref(\"mail.server.server3.directory-rel\", \"[ProfD]ImapMail/imap.example.org\");\n"
    "user_pref(\"mail.server.server3.hostname\", \"imap.example.org\");\n"
    "user_pref(\"mail.server.server3.port\", 993);\n"
    "user_pref(\"mail.server.server3.socketType\", 3);\n"
    "user_pref(\"mail.server.server3.type\", \"imap\");\n"
    "user_pref(\"mail.server.server3.userName\", \"hanako\");\n"
    "user_pref(\"mail.smtp.defaultserver\", \"smtp1\");\n"
    "user_pref(\"mail.smtpserver.smtp1.hostname\", \"smtp.old-isp.jp\");\n"
    "user_pref(\"mail.smtpserver.smtp1.username\", \"taro\");\n"
    "user_pref(\"mail.smtpserver.smtp2.hostname\", \"smtp.example.org\");\n"
    "user_pref(\"mail.smtpserver.smtp2.username\", \"hanako\");\n"
    "user_pref(\"mail.smtpservers\", \"smtp1,smtp2\");\n";

// The lines of kPrefs that only the IMAP account and Local Folders own, and the comments.
std::vector<std::string> LinesOfOthers() {
    std::vector<std::string> lines;
    std::istringstream in(kPrefs);
    const std::regex others(R"(\.(account[23]|server[23]|id2|smtp2)\.|^/[/*])");
    for (std::string line; std::getline(in, line);) {
        if (std::regex_search(line, others)) lines.push_back(line);
    }
    return lines;
}

// These settings carry both plain and secure hosts for each protocol, so each case picks its own
// by useSsl and the protocol. The password is kPassword in UTF-16. leaveOnServer of 1 should show
// up as leave_on_server true and as "leave" in the listing.
NewAccountSettings Settings() {
    NewAccountSettings s;
    s.accountName = u"山田のメール";
    s.email = u"yamada@example.jp";
    s.displayName = u"山田 花子";
    s.popServer = u"pop.example.jp";
    s.popServerSecure = u"pops.example.jp";
    s.imapServer = u"imap.example.jp";
    s.imapServerSecure = u"imaps.example.jp";
    s.smtpServer = u"smtp.example.jp";
    s.smtpServerSecure = u"smtps.example.jp";
    s.userName = u"yamada";
    s.password = u"pw-秘密のパスワード";
    s.smtpAuth = 1;
    s.leaveOnServer = 1;
    return s;
}

// A home whose only Thunderbird profile (Debian's installation's default) holds `prefs`.
struct Home {
    // The default writes kPrefs. std::nullopt writes no prefs.js at all, while "" writes an empty
    // one. Profiles.ini is always written, so only the prefs file varies.
    explicit Home(const std::optional<std::string>& prefs = kPrefs) {
        fs::create_directories(profile);
        WriteFile(folder.Path() / ".thunderbird/profiles.ini", kProfilesIni);
        if (prefs) WriteFile(profile / "prefs.js", *prefs);
    }
    // Each call builds a new manager over the same home. Tests use it to reopen the store and read
    // back only what was saved to disk.
    CThunderbirdAccountManager Store() const {
        return CThunderbirdAccountManager(
            {folder.Path(),
             thunderbird::ThunderbirdInstallation{"/usr/lib/thunderbird", kDebianHash}});
    }

    // folder is declared before profile, so it is constructed first. Its path is therefore ready
    // when profile is initialized, and the constructor body can create both.
    TempFolder folder;
    const fs::path profile = folder / ".thunderbird" / kProfileName;
};

// Every file and folder below `root`, with the content of each file.
std::map<std::string, std::string> Snapshot(const fs::path& root) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string name = fs::relative(entry.path(), root);
        files[name] = entry.is_regular_file() ? ReadFile(entry.path()) : "(folder)";
    }
    return files;
}

// The search is a byte search over each file's content. With the UTF-8 kPassword it finds plain
// copies only, not the encrypted entries in logins.json.
std::vector<std::string> FilesHolding(const fs::path& root, const std::string& text) {
    std::vector<std::string> found;
    for (const auto& [name, content] : Snapshot(root)) {
        if (content.find(text) != std::string::npos) found.push_back(name);
    }
    return found;
}

// lstat reports a symlink's own mode rather than its target's. Masking with 07777 drops the
// file-type bits and keeps the permission and special bits, so a 0700 folder reads as 0700u. If
// the call fails, the zeroed struct yields 0.
unsigned ModeOf(const fs::path& path) {
    struct stat facts {};
    ::lstat(path.c_str(), &facts);
    return facts.st_mode & 07777;
}

// A preference as the file spells its value; "(none)" when it has none.
std::string Pref(const ThunderbirdPrefs& prefs, const std::string& name) {
    const std::optional<PrefValue> value = prefs.Get(name);
    if (!value) return "(none)";
    if (const auto* text = std::get_if<std::string>(&*value)) return "\"" + *text + "\"";
    if (const auto* number = std::get_if<std::int32_t>(&*value)) return std::to_string(*number);
    return std::get<bool>(*value) ? "true" : "false";
}

// Load is expected to return std::nullopt on success. Any other result fails the current test, but
// the prefs are still returned so later checks can report what they find.
ThunderbirdPrefs Saved(const fs::path& profile) {
    ThunderbirdPrefs prefs;
    EXPECT_EQ(std::nullopt, prefs.Load(profile / "prefs.js"));
    return prefs;
}

// The account list as the customer sees it, one line per account.
std::vector<std::string> Listing(CAccountManager& store) {
    CSmtpAccountList list;
    store.EnumAccounts(list);
    std::vector<std::string> lines;
    for (const auto& a : list) {
        lines.push_back(platform::ToUtf8(a->name + u" <" + a->email + u"> " + a->displayName +
                                         u" " + a->popUserName + u"@" + a->popServer + u" " +
                                         a->smtpServer + (a->leaveOnServer ? u" leave" : u"") +
                                         (a->password.empty() ? u"" : u" PASSWORD")));
    }
    return lines;
}

// origin -> the login and password pwdecrypt reads from the entry.
std::map<std::string, std::string> Logins(const fs::path& profile) {
    std::map<std::string, std::string> logins;
    const Json data = Json::parse(ReadFile(profile / "logins.json"));
    for (const Json& entry : data["logins"]) {
        logins[entry["hostname"]] =
            testing_support::Pwdecrypt(profile, entry["encryptedUsername"]) + " " +
            testing_support::Pwdecrypt(profile, entry["encryptedPassword"]);
    }
    return logins;
}

// The listing follows the order in mail.accountmanager.accounts (account1, account3, account2) and
// leaves out account2, the Local Folders server. The IMAP account has no name pref, so it is
// listed and named by its address. An empty prefs.js still opens, but enumerating it yields
// STORE_EMPTY.
TEST(ThunderbirdStore, ListsTheMailAccounts) {
    Home home;
    CThunderbirdAccountManager store = home.Store();
    ASSERT_EQ(STORE_OK, store.Open());
    EXPECT_EQ(home.profile, store.ProfileFolder());
    EXPECT_EQ(
        (std::vector<std::string>{"taro@old-isp.jp <taro@old-isp.jp> 山田 太郎 taro@pop.old-isp.jp "
                                  "smtp.old-isp.jp leave",
                                  "hanako@example.org <hanako@example.org> Hanako \"Hana\" Sato "
                                  "hanako@imap.example.org smtp.example.org"}),
        Listing(store));
    EXPECT_TRUE(store.AccountExists(u"taro@old-isp.jp"));
    EXPECT_FALSE(store.AccountExists(u"Local Folders"));

    Home empty("");
    CThunderbirdAccountManager none = empty.Store();
    ASSERT_EQ(STORE_OK, none.Open());
    CSmtpAccountList list;
    EXPECT_EQ(STORE_EMPTY, none.EnumAccounts(list));
}

// Each case gives the protocol and useSsl chosen in the wizard and the server prefs expected for
// them. It also gives the mail folder to be created, the full logins.json expected after
// decryption, and the two STARTTLS flags, which default to 0.
struct NewAccountCase {
    const char* what;
    int protocol;
    int useSsl;
    // The preferences of the new account's server (server4) and outgoing server (smtp3).
    std::vector<std::pair<std::string, std::string>> prefs;
    const char* mailFolder;
    std::map<std::string, std::string> logins;
    int incomingStartTls = 0;
    int outgoingStartTls = 0;
};

// gtest uses this to print a failing parameter as its short name instead of its bytes.
void PrintTo(const NewAccountCase& c, std::ostream* out) { *out << c.what; }

class ThunderbirdStoreNewAccount : public testing::TestWithParam<NewAccountCase> {};

// kPrefs has lastKey 3 and the keys id2, server3 and smtp2 in use, so the new account gets
// account4, id3, server4 and smtp3, and the companion gets account5, id4, server5 and smtp4. The
// companion is plain POP3 on port 110. Its host is "old" put before the plain POP host
// (oldpop.example.jp), and its name is "old" put before the account name. The new account becomes
// the default, and both new accounts are appended to the accounts and smtpservers lists.
TEST_P(ThunderbirdStoreNewAccount, TheWizardsCallsAddItWithTheCompanion) {
    const NewAccountCase& c = GetParam();
    Home home;
    NewAccountSettings settings = Settings();
    settings.incomingProtocol = c.protocol;
    settings.useSsl = c.useSsl;
    settings.incomingStartTls = c.incomingStartTls;
    settings.outgoingStartTls = c.outgoingStartTls;
    CThunderbirdAccountManager store = home.Store();
    ASSERT_EQ(STORE_OK, store.Open());
    ASSERT_EQ(STORE_OK, ReplaceAccounts(store, {{}, settings, true, true}))
        << platform::ToUtf8(store.FailureText());
    EXPECT_EQ(u"", store.PasswordNote());

    const ThunderbirdPrefs prefs = Saved(home.profile);
    for (const auto& [name, value] : c.prefs) EXPECT_EQ(value, Pref(prefs, name)) << name;
    const std::vector<std::pair<std::string, std::string>> common = {
        {"mail.accountmanager.accounts", "\"account1,account3,account2,account4,account5\""},
        {"mail.accountmanager.defaultaccount", "\"account4\""},
        {"mail.smtp.defaultserver", "\"smtp3\""},
        {"mail.smtpservers", "\"smtp1,smtp2,smtp3,smtp4\""},
        {"mail.account.account4.identities", "\"id3\""},
        {"mail.account.account4.server", "\"server4\""},
        {"mail.identity.id3.useremail", "\"yamada@example.jp\""},
        {"mail.identity.id3.fullName", "\"山田 花子\""},
        {"mail.identity.id3.smtpServer", "\"smtp3\""},
        {"mail.server.server4.name", "\"山田のメール\""},
        {"mail.server.server4.userName", "\"yamada\""},
        {"mail.server.server4.authMethod", "3"},
        {"mail.smtpserver.smtp3.username", "\"yamada\""},
        {"mail.smtpserver.smtp3.authMethod", "3"},
        // The companion: plain POP3 on the old system, sending through the submission port.
        {"mail.account.account5.server", "\"server5\""},
        {"mail.server.server5.name", "\"old山田のメール\""},
        {"mail.server.server5.hostname", "\"oldpop.example.jp\""},
        {"mail.server.server5.port", "110"},
        {"mail.server.server5.type", "\"pop3\""},
        {"mail.server.server5.socketType", "0"},
        {"mail.server.server5.userName", "\"yamada\""},
        {"mail.server.server5.leave_on_server", "true"},
        {"mail.server.server5.directory-rel", "\"[ProfD]Mail/oldpop.example.jp\""},
        {"mail.identity.id4.useremail", "\"yamada@example.jp\""},
        {"mail.identity.id4.smtpServer", "\"smtp4\""},
        {"mail.smtpserver.smtp4.hostname", "\"smtp.example.jp\""},
        {"mail.smtpserver.smtp4.port", "587"},
        {"mail.smtpserver.smtp4.try_ssl", "0"},
    };
    // Then every line owned by the other accounts must survive unchanged, and both mail folders
    // must exist with mode 0700. Reopening lists four accounts: the two old ones plus the two new,
    // with Local Folders still hidden.
    for (const auto& [name, value] : common) EXPECT_EQ(value, Pref(prefs, name)) << name;
    const std::string text = ReadFile(home.profile / "prefs.js");
    for (const std::string& line : LinesOfOthers()) {
        EXPECT_NE(std::string::npos, text.find(line + "\n")) << line;
    }

    for (const char* folder : {c.mailFolder, "Mail/oldpop.example.jp"}) {
        EXPECT_TRUE(fs::is_directory(home.profile / folder)) << folder;
        EXPECT_EQ(0700u, ModeOf(home.profile / folder)) << folder;
    }
    EXPECT_EQ(c.logins, Logins(home.profile));
    EXPECT_EQ(std::vector<std::string>{}, FilesHolding(home.folder.Path(), kPassword));

    CThunderbirdAccountManager reopened = home.Store();
    ASSERT_EQ(STORE_OK, reopened.Open());
    EXPECT_EQ(4u, Listing(reopened).size());
    EXPECT_TRUE(reopened.AccountExists(u"山田のメール"));
    EXPECT_TRUE(reopened.AccountExists(u"old山田のメール"));
}

// With useSsl set, IMAP uses port 993 with socketType 3 and SMTP uses port 465 with try_ssl 3.
// Plain IMAP uses port 143, and socketType becomes 2 only when incomingStartTls is set. The
// trailing 1s in the last two cases are incomingStartTls and then outgoingStartTls.
INSTANTIATE_TEST_SUITE_P(
    Cases, ThunderbirdStoreNewAccount,
    testing::Values(
        NewAccountCase{"Pop3Plain",
                       INCOMING_POP3,
                       0,
                       {{"mail.server.server4.hostname", "\"pop.example.jp\""},
                        {"mail.server.server4.port", "110"},
                        {"mail.server.server4.type", "\"pop3\""},
                        {"mail.server.server4.socketType", "0"},
                        {"mail.server.server4.leave_on_server", "true"},
                        {"mail.server.server4.directory-rel", "\"[ProfD]Mail/pop.example.jp\""},
                        {"mail.smtpserver.smtp3.hostname", "\"smtp.example.jp\""},
                        {"mail.smtpserver.smtp3.port", "587"},
                        {"mail.smtpserver.smtp3.try_ssl", "0"}},
                       "Mail/pop.example.jp",
                       {{"mailbox://pop.example.jp", "yamada pw-秘密のパスワード"},
                        {"mailbox://oldpop.example.jp", "yamada pw-秘密のパスワード"},
                        {"smtp://smtp.example.jp", "yamada pw-秘密のパスワード"}}},
        NewAccountCase{
            "ImapTls",
            INCOMING_IMAP,
            1,
            {{"mail.server.server4.hostname", "\"imaps.example.jp\""},
             {"mail.server.server4.port", "993"},
             {"mail.server.server4.type", "\"imap\""},
             {"mail.server.server4.socketType", "3"},
             {"mail.server.server4.directory-rel", "\"[ProfD]ImapMail/imaps.example.jp\""},
             {"mail.smtpserver.smtp3.hostname", "\"smtps.example.jp\""},
             {"mail.smtpserver.smtp3.port", "465"},
             {"mail.smtpserver.smtp3.try_ssl", "3"}},
            "ImapMail/imaps.example.jp",
            {{"imap://imaps.example.jp", "yamada pw-秘密のパスワード"},
             {"mailbox://oldpop.example.jp", "yamada pw-秘密のパスワード"},
             {"smtp://smtps.example.jp", "yamada pw-秘密のパスワード"},
             {"smtp://smtp.example.jp", "yamada pw-秘密のパスワード"}}},
        // The plain IMAP server upgraded by STARTTLS in the check: socket type 2.
        NewAccountCase{"ImapStartTls",
                       INCOMING_IMAP,
                       0,
                       {{"mail.server.server4.hostname", "\"imap.example.jp\""},
                        {"mail.server.server4.port", "143"},
                        {"mail.server.server4.type", "\"imap\""},
                        {"mail.server.server4.socketType", "2"},
                        {"mail.smtpserver.smtp3.hostname", "\"smtp.example.jp\""},
                        {"mail.smtpserver.smtp3.port", "587"},
                        {"mail.smtpserver.smtp3.try_ssl", "0"}},
                       "ImapMail/imap.example.jp",
                       {{"imap://imap.example.jp", "yamada pw-秘密のパスワード"},
                        {"mailbox://oldpop.example.jp", "yamada pw-秘密のパスワード"},
                        {"smtp://smtp.example.jp", "yamada pw-秘密のパスワード"}},
                       1},
        // Both plain servers upgraded by STARTTLS in the check: the outgoing one try_ssl 2.
        NewAccountCase{"ImapAndSmtpStartTls",
                       INCOMING_IMAP,
                       0,
                       {{"mail.server.server4.hostname", "\"imap.example.jp\""},
                        {"mail.server.server4.port", "143"},
                        {"mail.server.server4.socketType", "2"},
                        {"mail.smtpserver.smtp3.hostname", "\"smtp.example.jp\""},
                        {"mail.smtpserver.smtp3.port", "587"},
                        {"mail.smtpserver.smtp3.try_ssl", "2"}},
                       "ImapMail/imap.example.jp",
                       {{"imap://imap.example.jp", "yamada pw-秘密のパスワード"},
                        {"mailbox://oldpop.example.jp", "yamada pw-秘密のパスワード"},
                        {"smtp://smtp.example.jp", "yamada pw-秘密のパスワード"}},
                       1,
                       1}),
    [](const auto& info) { return std::string(info.param.what); });

// The password is saved first under account1's old POP origin. Overwriting taro@old-isp.jp with
// the third flag false then keeps account1, server1, id1, smtp1 and the default. It rewrites their
// hosts, names and user, but keeps the old directory-rel, so no Mail/pop.example.jp folder is
// made. Only the companion is added, as account4 with server4 and smtp3. In logins.json the old
// entry stays beside the new ones. On reopen, the overwritten account keeps its first place and
// the companion comes last.
TEST(ThunderbirdStore, OverwriteKeepsTheAccountsPlaceAndMailFolder) {
    Home home;
    // The old password of the account, saved as Thunderbird saves it.
    ASSERT_EQ(LoginsSaveResult::Saved,
              SaveThunderbirdLogins(home.profile,
                                    {{Pop3LoginOrigin("pop.old-isp.jp"), "taro", "old-password"}})
                  .result);
    CThunderbirdAccountManager store = home.Store();
    ASSERT_EQ(STORE_OK, store.Open());
    ASSERT_EQ(STORE_OK, ReplaceAccounts(store, {{u"taro@old-isp.jp"}, Settings(), false, true}));

    const ThunderbirdPrefs prefs = Saved(home.profile);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"mail.accountmanager.accounts", "\"account1,account3,account2,account4\""},
        {"mail.accountmanager.defaultaccount", "\"account1\""},
        {"mail.account.account1.server", "\"server1\""},
        {"mail.account.account1.identities", "\"id1\""},
        {"mail.server.server1.hostname", "\"pop.example.jp\""},
        {"mail.server.server1.name", "\"山田のメール\""},
        {"mail.server.server1.userName", "\"yamada\""},
        {"mail.server.server1.directory-rel", "\"[ProfD]Mail/pop.old-isp.jp\""},
        {"mail.identity.id1.useremail", "\"yamada@example.jp\""},
        {"mail.identity.id1.smtpServer", "\"smtp1\""},
        {"mail.smtpserver.smtp1.hostname", "\"smtp.example.jp\""},
        {"mail.server.server4.hostname", "\"oldpop.example.jp\""},
        {"mail.smtpservers", "\"smtp1,smtp2,smtp3\""},
    };
    for (const auto& [name, value] : expected) EXPECT_EQ(value, Pref(prefs, name)) << name;
    const std::string text = ReadFile(home.profile / "prefs.js");
    for (const std::string& line : LinesOfOthers()) {
        EXPECT_NE(std::string::npos, text.find(line + "\n")) << line;
    }
    EXPECT_FALSE(fs::exists(home.profile / "Mail/pop.example.jp"));
    EXPECT_EQ((std::map<std::string, std::string>{
                  {"mailbox://pop.old-isp.jp", "taro old-password"},
                  {"mailbox://pop.example.jp", "yamada pw-秘密のパスワード"},
                  {"mailbox://oldpop.example.jp", "yamada pw-秘密のパスワード"},
                  {"smtp://smtp.example.jp", "yamada pw-秘密のパスワード"}}),
              Logins(home.profile));
    EXPECT_EQ(std::vector<std::string>{}, FilesHolding(home.folder.Path(), kPassword));

    CThunderbirdAccountManager reopened = home.Store();
    ASSERT_EQ(STORE_OK, reopened.Open());
    EXPECT_EQ((std::vector<std::string>{
                  "山田のメール <yamada@example.jp> 山田 花子 yamada@pop.example.jp "
                  "smtp.example.jp leave",
                  "hanako@example.org <hanako@example.org> Hanako \"Hana\" Sato "
                  "hanako@imap.example.org smtp.example.org",
                  "old山田のメール <yamada@example.jp> 山田 花子 yamada@oldpop.example.jp "
                  "smtp.example.jp leave"}),
              Listing(reopened));
}

// An overwrite from the list knows no password (the list reads none): the account keeps the
// one saved for it, and the companion for the old system gets that too; where none is
// saved, the finish screen's note says that Thunderbird will ask for the companion's.
TEST(ThunderbirdStore, TheCompanionOfAnOverwriteTakesTheSavedPasswordOrIsNoted) {
    // Both branches run against a fresh home, with SCOPED_TRACE naming the branch in any failure.
    // The settings carry no password, so only a saved login can supply one.
    for (const bool saved : {true, false}) {
        SCOPED_TRACE(saved ? "password saved" : "no password saved");
        Home home;
        if (saved) {
            ASSERT_EQ(LoginsSaveResult::Saved,
                      SaveThunderbirdLogins(
                          home.profile, {{Pop3LoginOrigin("pop.old-isp.jp"), "taro", "taro-pw"}})
                          .result);
        }
        NewAccountSettings settings;
        settings.accountName = u"taro@old-isp.jp";
        settings.email = u"taro@old-isp.jp";
        settings.displayName = u"山田 太郎";
        settings.popServer = u"pop.old-isp.jp";
        settings.smtpServer = u"smtp.old-isp.jp";
        settings.userName = u"taro";
        CThunderbirdAccountManager store = home.Store();
        ASSERT_EQ(STORE_OK, store.Open());
        ASSERT_EQ(STORE_OK, ReplaceAccounts(store, {{u"taro@old-isp.jp"}, settings, false, true}));
        // With a saved login, the companion (oldtaro@old-isp.jp on oldpop.old-isp.jp) and the SMTP
        // origin get taro-pw too. Without one, only the note is set and logins.json is not
        // created.
        if (saved) {
            EXPECT_EQ(u"", store.PasswordNote());
            EXPECT_EQ(
                (std::map<std::string, std::string>{{"mailbox://pop.old-isp.jp", "taro taro-pw"},
                                                    {"mailbox://oldpop.old-isp.jp", "taro taro-pw"},
                                                    {"smtp://smtp.old-isp.jp", "taro taro-pw"}}),
                Logins(home.profile));
        } else {
            EXPECT_EQ(
                u"旧メールシステム用のアカウント「oldtaro@old-isp.jp」のパスワードは保存されて"
                u"いません。Thunderbird にパスワードを求められたら、入力してください。",
                store.PasswordNote());
            EXPECT_FALSE(fs::exists(home.profile / "logins.json"));
        }
    }
}

// The first run creates account4 and account5. The second run chooses the new account by name and
// taro@old-isp.jp. Its password is empty and it does not leave mail on the server.
TEST(ThunderbirdStore, RunAgainOverwritesBothAccountsAndUnlistsTheOthersChosen) {
    Home home;
    CThunderbirdAccountManager store = home.Store();
    ASSERT_EQ(STORE_OK, store.Open());
    ASSERT_EQ(STORE_OK, ReplaceAccounts(store, {{}, Settings(), true, true}));
    const auto logins = Logins(home.profile);

    // The customer chose two accounts to replace and typed no password this time.
    NewAccountSettings again = Settings();
    again.password.clear();
    again.leaveOnServer = 0;
    // account4 and its companion account5 are rewritten in place, with leave_on_server false on
    // both. account1 is only dropped from the accounts list. The empty password leaves logins.json
    // equal to the first run's decrypted entries, and the listing loses " leave".
    ASSERT_EQ(STORE_OK,
              ReplaceAccounts(store, {{u"山田のメール", u"taro@old-isp.jp"}, again, false, true}));

    const ThunderbirdPrefs prefs = Saved(home.profile);
    EXPECT_EQ("\"account3,account2,account4,account5\"",
              Pref(prefs, "mail.accountmanager.accounts"));
    EXPECT_EQ("\"account4\"", Pref(prefs, "mail.accountmanager.defaultaccount"));
    EXPECT_EQ("false", Pref(prefs, "mail.server.server4.leave_on_server"));
    EXPECT_EQ("false", Pref(prefs, "mail.server.server5.leave_on_server"));
    // The account taken out of the list keeps its settings and its mail folder.
    EXPECT_EQ("\"pop.old-isp.jp\"", Pref(prefs, "mail.server.server1.hostname"));
    EXPECT_EQ(logins, Logins(home.profile));
    CThunderbirdAccountManager reopened = home.Store();
    ASSERT_EQ(STORE_OK, reopened.Open());
    EXPECT_EQ((std::vector<std::string>{
                  "hanako@example.org <hanako@example.org> Hanako \"Hana\" Sato "
                  "hanako@imap.example.org smtp.example.org",
                  "山田のメール <yamada@example.jp> 山田 花子 yamada@pop.example.jp "
                  "smtp.example.jp",
                  "old山田のメール <yamada@example.jp> 山田 花子 yamada@oldpop.example.jp "
                  "smtp.example.jp"}),
              Listing(reopened));
}

// Once a primary password is set, logins.json must stay byte for byte as it was, and the fourth
// flag is passed false. The account is still written to prefs.js. The note tells the customer to
// type the password once when Thunderbird starts.
TEST(ThunderbirdStore, PrimaryPasswordLeavesThePasswordToThunderbird) {
    Home home;
    ASSERT_EQ(LoginsSaveResult::Saved,
              SaveThunderbirdLogins(home.profile,
                                    {{Pop3LoginOrigin("pop.old-isp.jp"), "taro", "old-password"}})
                  .result);
    testing_support::SetPrimaryPassword(home.profile, "only-the-customer-knows");
    const std::string logins = ReadFile(home.profile / "logins.json");

    CThunderbirdAccountManager store = home.Store();
    ASSERT_EQ(STORE_OK, store.Open());
    EXPECT_EQ(STORE_OK, ReplaceAccounts(store, {{}, Settings(), true, false}));
    EXPECT_EQ(
        u"Thunderbird "
        u"の起動時に一度だけパスワードを入力してください（パスワードは保存されていません）。",
        store.PasswordNote());
    EXPECT_EQ("\"pop.example.jp\"", Pref(Saved(home.profile), "mail.server.server4.hostname"));
    EXPECT_EQ(logins, ReadFile(home.profile / "logins.json"));
    EXPECT_EQ(std::vector<std::string>{}, FilesHolding(home.folder.Path(), kPassword));
}

// The helper holds a lock on the profile's .parentlock, and the store must treat that profile as
// in use by a running Thunderbird. The save fails with that message, and no file under the home
// changes. The accounts staged in memory are also dropped, so AccountExists answers from the file
// again.
TEST(ThunderbirdStore, WritesNothingWhileThunderbirdRuns) {
    Home home;
    testing_support::LockHolder thunderbird(home.profile / ".parentlock");
    ASSERT_TRUE(thunderbird.Locked());
    const auto before = Snapshot(home.folder.Path());

    CThunderbirdAccountManager store = home.Store();
    ASSERT_EQ(STORE_OK, store.Open());
    EXPECT_EQ(STORE_FAILED, ReplaceAccounts(store, {{u"taro@old-isp.jp"}, Settings(), true, true}));
    EXPECT_EQ(
        u"Thunderbird が起動しているため、設定を保存できませんでした。"
        u"Thunderbird を終了してから、もう一度お試しください。",
        store.FailureText());
    EXPECT_EQ(before, Snapshot(home.folder.Path()));
    // What was gathered is gone: the list is the file's again.
    EXPECT_TRUE(store.AccountExists(u"taro@old-isp.jp"));
    EXPECT_FALSE(store.AccountExists(u"山田のメール"));
}

// prefs.js is changed on disk after Open has read it. The save must notice the change, keep the
// current file, and write no logins or folders either, so the whole home snapshot stays equal. The
// message starts with the file's full path.
TEST(ThunderbirdStore, RefusedPrefsSaveWritesNothingElse) {
    Home home;
    CThunderbirdAccountManager store = home.Store();
    ASSERT_EQ(STORE_OK, store.Open());
    // Thunderbird saves its preferences after the store has read them.
    WriteFile(home.profile / "prefs.js",
              kPrefs + "user_pref(\"mail.shell.checkDefaultClient\", false);\n");
    const auto before = Snapshot(home.folder.Path());

    EXPECT_EQ(STORE_FAILED, ReplaceAccounts(store, {{}, Settings(), true, true}));
    EXPECT_EQ(home.profile.string() +
                  "/prefs.js: 読み込んだ後に変更されたため（Thunderbird が保存した可能性があり"
                  "ます）、今の内容のままにしました。もう一度お試しください",
              platform::ToUtf8(store.FailureText()));
    EXPECT_EQ(before, Snapshot(home.folder.Path()));
}

// With an empty home, Open succeeds with an empty ProfileFolder and creates nothing.
// ReplaceAccounts then creates a profile that FindDefaultProfile resolves through the same install
// hash. The new prefs get account1 as default and server2 as Local Folders, and both mail folders
// exist. The listing shows only the new account and its companion.
TEST(ThunderbirdStore, NewUserGetsTheProfileThunderbirdWouldMake) {
    TempFolder home;
    CThunderbirdAccountManager store(
        {home.Path(), thunderbird::ThunderbirdInstallation{"/usr/lib/thunderbird", kDebianHash}});
    ASSERT_EQ(STORE_OK, store.Open());
    EXPECT_EQ(fs::path(), store.ProfileFolder());
    CSmtpAccountList list;
    EXPECT_EQ(STORE_EMPTY, store.EnumAccounts(list));
    EXPECT_TRUE(fs::is_empty(home.Path()));

    ASSERT_EQ(STORE_OK, ReplaceAccounts(store, {{}, Settings(), true, true}))
        << platform::ToUtf8(store.FailureText());
    const thunderbird::ProfileLookup found =
        thunderbird::FindDefaultProfile(home.Path(), kDebianHash);
    ASSERT_TRUE(found.profile) << found.error;
    EXPECT_EQ(found.profile->folder, store.ProfileFolder());
    EXPECT_EQ(home / ".thunderbird", found.profile->thunderbirdFolder);

    CThunderbirdAccountManager reopened(
        {home.Path(), thunderbird::ThunderbirdInstallation{"/usr/lib/thunderbird", kDebianHash}});
    ASSERT_EQ(STORE_OK, reopened.Open());
    EXPECT_EQ((std::vector<std::string>{
                  "山田のメール <yamada@example.jp> 山田 花子 yamada@pop.example.jp "
                  "smtp.example.jp leave",
                  "old山田のメール <yamada@example.jp> 山田 花子 yamada@oldpop.example.jp "
                  "smtp.example.jp leave"}),
              Listing(reopened));
    const ThunderbirdPrefs prefs = Saved(found.profile->folder);
    EXPECT_EQ("\"account1\"", Pref(prefs, "mail.accountmanager.defaultaccount"));
    EXPECT_EQ("\"server2\"", Pref(prefs, "mail.accountmanager.localfoldersserver"));
    EXPECT_TRUE(fs::is_directory(found.profile->folder / "Mail/pop.example.jp"));
    EXPECT_TRUE(fs::is_directory(found.profile->folder / "Mail/Local Folders"));
    EXPECT_EQ("yamada pw-秘密のパスワード",
              Logins(found.profile->folder)["mailbox://pop.example.jp"]);
    EXPECT_EQ(std::vector<std::string>{}, FilesHolding(home.Path(), kPassword));
}

// With no installation and no profile, there is nothing to create a profile for. The save fails
// with a message asking to start Thunderbird once, and the home stays empty.
TEST(ThunderbirdStore, WithoutProfileOrInstallationSavesNothing) {
    TempFolder home;
    CThunderbirdAccountManager store({home.Path(), std::nullopt});
    ASSERT_EQ(STORE_OK, store.Open());
    EXPECT_EQ(STORE_FAILED, ReplaceAccounts(store, {{}, Settings(), true, true}));
    EXPECT_EQ(
        u"Thunderbird のプロファイルが見つからないため、設定を保存できませんでした。"
        u"Thunderbird を一度起動してから、もう一度お試しください。",
        store.FailureText());
    EXPECT_TRUE(fs::is_empty(home.Path()));
}

// The profilesIni field is written over the default file when it is set. The failure field is the
// expected text with the literal {home} placeholder.
struct UnreadableCase {
    const char* what;
    const char* prefs;
    const char* profilesIni;  // nullptr: kProfilesIni
    const char* failure;      // "{home}" stands for the home folder
};

void PrintTo(const UnreadableCase& c, std::ostream* out) { *out << c.what; }

class ThunderbirdStoreUnreadable : public testing::TestWithParam<UnreadableCase> {};

TEST_P(ThunderbirdStoreUnreadable, OpenFailsNamingTheFileAndWritesNothing) {
    const UnreadableCase& c = GetParam();
    // A const char* prefs converts to an engaged optional, so "" writes an empty prefs.js rather
    // than none.
    Home home(c.prefs);
    if (c.profilesIni) WriteFile(home.folder / ".thunderbird/profiles.ini", c.profilesIni);
    const auto before = Snapshot(home.folder.Path());

    CThunderbirdAccountManager store = home.Store();
    EXPECT_EQ(STORE_FAILED, store.Open());
    std::string failure = c.failure;
    // Length 6 is the length of "{home}". find would return npos if a case lacked the placeholder,
    // and replace would then throw, so every case must contain it.
    failure.replace(failure.find("{home}"), 6, home.folder.Path().string());
    EXPECT_EQ(failure, platform::ToUtf8(store.FailureText()));
    // Any result except STORE_OK is accepted here. What matters is that the failed Open leaves
    // nothing to save and the snapshot stays equal.
    EXPECT_NE(STORE_OK, ReplaceAccounts(store, {{}, Settings(), true, true}));
    EXPECT_EQ(before, Snapshot(home.folder.Path()));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ThunderbirdStoreUnreadable,
    testing::Values(
        UnreadableCase{
            "CutOffPrefs",
            "// Mozilla User Preferences\n"
            "user_pref(\"mail.account.account1.server\", \"server1\");\n"
            "user_pref(\"mail.identity.id1.fullName\", \"山田",
            nullptr,
            "{home}/.thunderbird/abcd1234.default-release/prefs.js の 3 行目: "
            "この行で始まる引用符の中の文字列が閉じられていません（ファイルが途中で切れています）"},
        UnreadableCase{"SeveralProfilesWithoutDefault", "",
                       "[Profile0]\nName=a\nIsRelative=1\nPath=a\n\n"
                       "[Profile1]\nName=b\nIsRelative=1\nPath=b\n",
                       "{home}/.thunderbird/profiles.ini: プロファイルが 2 "
                       "つあり、どれが既定か決められません。"
                       "Thunderbird のプロファイルマネージャー（thunderbird -P）で使うプロファイル"
                       "を選び直してから、もう一度お試しください。"}),
    [](const auto& info) { return std::string(info.param.what); });

struct UnstorableCase {
    const char* what;
    NewAccountSettings settings;
};

void PrintTo(const UnstorableCase& c, std::ostream* out) { *out << c.what; }

// Captureless lambdas convert to this function pointer, and each one edits its own copy of
// Settings(). Each case therefore differs from the valid settings in only the fields it changes.
NewAccountSettings With(void (*change)(NewAccountSettings&)) {
    NewAccountSettings s = Settings();
    change(s);
    return s;
}

class ThunderbirdStoreUnstorable : public testing::TestWithParam<UnstorableCase> {};

// CheckSettings and ReplaceAccounts must both answer STORE_UNSTORABLE_SETTINGS, with a non-empty
// failure text. Nothing on disk may change. The account chosen for replacement must still exist,
// so the refusal comes before any staged delete.
TEST_P(ThunderbirdStoreUnstorable, IsRefusedBeforeAnythingIsWritten) {
    Home home;
    const auto before = Snapshot(home.folder.Path());
    CThunderbirdAccountManager store = home.Store();
    ASSERT_EQ(STORE_OK, store.Open());
    EXPECT_EQ(STORE_UNSTORABLE_SETTINGS, store.CheckSettings(GetParam().settings, true));
    EXPECT_NE(u"", store.FailureText());
    EXPECT_EQ(STORE_UNSTORABLE_SETTINGS,
              ReplaceAccounts(store, {{u"taro@old-isp.jp"}, GetParam().settings, true, true}));
    EXPECT_EQ(before, Snapshot(home.folder.Path()));
    EXPECT_TRUE(store.AccountExists(u"taro@old-isp.jp"));
}

// The NUL cases pass an explicit length of 3, because a literal stops at its first NUL otherwise.
// 0xD800 is a high surrogate with no low surrogate after it, so it is not valid UTF-16. 65536 is
// one past the largest TCP port, and 0 is below the smallest.
INSTANTIATE_TEST_SUITE_P(
    Cases, ThunderbirdStoreUnstorable,
    testing::Values(
        UnstorableCase{"HostWithSlash",
                       With([](auto& s) { s.popServer = u"pop.example.jp/../x"; })},
        UnstorableCase{"HostWithSpace", With([](auto& s) { s.smtpServer = u"smtp example.jp"; })},
        UnstorableCase{"NoSecureHost", With([](auto& s) {
                           s.useSsl = 1;
                           s.popServerSecure = u"";
                       })},
        UnstorableCase{"NulInName",
                       With([](auto& s) { s.accountName = std::u16string(u"a\0b", 3); })},
        UnstorableCase{"NulInPassword",
                       With([](auto& s) { s.password = std::u16string(u"p\0w", 3); })},
        UnstorableCase{"LoneSurrogate", With([](auto& s) { s.displayName = u"\xD800x"; })},
        UnstorableCase{"LineBreakInName", With([](auto& s) { s.displayName = u"山田\n太郎"; })},
        UnstorableCase{"PortZero", With([](auto& s) { s.popPort = 0; })},
        UnstorableCase{"PortTooHigh", With([](auto& s) {
                           s.useSsl = 1;
                           s.smtpSslPort = 65536;
                       })},
        UnstorableCase{"EmptyAddress", With([](auto& s) { s.email = u""; })}),
    [](const auto& info) { return std::string(info.param.what); });

// Between BeginChanges and EndChanges, deletes and creates are visible through AccountExists but
// nothing reaches disk. EndChanges(false) discards them: the files keep their snapshot and the
// in-memory list returns to the one read at Open.
TEST(ThunderbirdStore, DroppedChangesLeaveTheFileAsItWas) {
    Home home;
    CThunderbirdAccountManager store = home.Store();
    ASSERT_EQ(STORE_OK, store.Open());
    const auto before = Snapshot(home.folder.Path());
    ASSERT_EQ(STORE_OK, store.BeginChanges());
    EXPECT_EQ(STORE_OK, store.DeleteAccount(u"taro@old-isp.jp"));
    EXPECT_FALSE(store.AccountExists(u"taro@old-isp.jp"));
    EXPECT_EQ(STORE_OK, store.CreateAccount(Settings(), true));
    EXPECT_TRUE(store.AccountExists(u"山田のメール"));
    EXPECT_EQ(before, Snapshot(home.folder.Path()));
    EXPECT_EQ(STORE_OK, store.EndChanges(false));
    EXPECT_EQ(before, Snapshot(home.folder.Path()));
    EXPECT_TRUE(store.AccountExists(u"taro@old-isp.jp"));
    EXPECT_FALSE(store.AccountExists(u"山田のメール"));
}

TEST(ThunderbirdStore, SingleChangesSaveAtOnce) {
    Home home;
    CThunderbirdAccountManager store = home.Store();
    ASSERT_EQ(STORE_OK, store.Open());
    EXPECT_EQ(STORE_OK, store.SetEmailAddress(u"hanako@example.org", u"hana@example.org"));
    // An account without a name of its own is named by its address.
    EXPECT_FALSE(store.AccountExists(u"hanako@example.org"));
    EXPECT_EQ(STORE_OK, store.UpdateSmtpSettings(u"hana@example.org", u"smtp.example.jp", 2525));
    store.SetDefaultAccount(u"hana@example.org");
    EXPECT_EQ(STORE_NO_SUCH_ACCOUNT, store.SetEmailAddress(u"nobody", u"x@example.jp"));
    EXPECT_EQ(STORE_NO_SUCH_ACCOUNT, store.UpdateSmtpSettings(u"nobody", u"", 587));
    EXPECT_EQ(STORE_NOT_FOUND, store.DeleteAccount(u"nobody"));

    const ThunderbirdPrefs prefs = Saved(home.profile);
    EXPECT_EQ("\"hana@example.org\"", Pref(prefs, "mail.identity.id2.useremail"));
    EXPECT_EQ("\"smtp.example.jp\"", Pref(prefs, "mail.smtpserver.smtp2.hostname"));
    EXPECT_EQ("2525", Pref(prefs, "mail.smtpserver.smtp2.port"));
    EXPECT_EQ("\"hanako\"", Pref(prefs, "mail.smtpserver.smtp2.username"));
    EXPECT_EQ("3", Pref(prefs, "mail.smtpserver.smtp2.authMethod"));
    EXPECT_EQ("\"account3\"", Pref(prefs, "mail.accountmanager.defaultaccount"));
}

}  // namespace
