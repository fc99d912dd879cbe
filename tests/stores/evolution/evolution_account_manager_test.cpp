// The Evolution store as the wizard uses it (account_replacement.h), on real source folders:
// the written .source files read back with GLib's own key-file reader, the other files
// compared byte for byte, every file under the home searched for the password.

#include "stores/evolution/evolution_account_manager.h"

#include <gio/gio.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "platform/text/text.h"
#include "stores/account_replacement.h"
#include "stores/evolution/evolution_default_account.h"
#include "stores/store_results.h"
#include "tests/support/key_file_value.h"
#include "tests/support/temp_folder.h"
#include "tests/support/without_file_override.h"

namespace {

namespace fs = std::filesystem;
using platform::FromUtf8;
using platform::ToUtf8;
using testing_support::KeyFileValue;

// Holds "秘密" so that ThePasswordIsInNoFile can search every file under the home for those UTF-8
// bytes.
constexpr const char* kPassword = "pw-秘密のパスワード";
// The note the store returns when no password could be saved, as is always the case here since no
// session bus answers.
constexpr const char16_t* kPasswordNote =
    u"Evolution の起動時に一度だけパスワードを入力してください（パスワードは保存されていま"
    u"せん）。";

// A POP3 account as the data server writes one, with a comment and a group of its own that
// must survive an overwrite.
const std::string kPopAccount =
    "# 山田さんのアカウント\n"
    "[Data Source]\n"
    "DisplayName=taro@old-isp.jp\n"
    "Enabled=true\n"
    "Parent=\n"
    "\n"
    "[Offline]\n"
    "StaySynchronized=true\n"
    "\n"
    "[Mail Account]\n"
    "BackendName=pop\n"
    "IdentityUid=1700000000.100.2@desk\n"
    "NeedsInitialSetup=false\n"
    "\n"
    "[Authentication]\n"
    "Host=pop.old-isp.jp\n"
    "Method=none\n"
    "Port=110\n"
    "User=taro\n"
    "\n"
    "[Pop Backend]\n"
    "KeepOnServer=true\n"
    "AutoFetch=true\n";
// The identity that kPopAccount's IdentityUid names. Its Parent names the account's uid, and its
// TransportUid names kPopTransport.
const std::string kPopIdentity =
    "[Data Source]\n"
    "DisplayName=taro@old-isp.jp\n"
    "Enabled=true\n"
    "Parent=1700000000.100.1@desk\n"
    "\n"
    "[Mail Identity]\n"
    "Address=taro@old-isp.jp\n"
    "Name=山田 太郎\n"
    "SignatureUid=none\n"
    "\n"
    "[Mail Submission]\n"
    "TransportUid=1700000000.100.3@desk\n"
    "SentFolder=folder://1700000000.100.1%40desk/Sent\n";
// Linked from the identity's TransportUid, with its Parent back to the account's uid.
const std::string kPopTransport =
    "[Data Source]\n"
    "DisplayName=taro@old-isp.jp\n"
    "Enabled=true\n"
    "Parent=1700000000.100.1@desk\n"
    "\n"
    "[Mail Transport]\n"
    "BackendName=smtp\n"
    "\n"
    "[Authentication]\n"
    "Host=smtp.old-isp.jp\n"
    "Port=25\n"
    "User=taro\n"
    "Method=none\n";
// An IMAP account whose name is not its address.
const std::string kImapAccount =
    "[Data Source]\n"
    "DisplayName=会社\n"
    "Enabled=true\n"
    "\n"
    "[Mail Account]\n"
    "BackendName=imapx\n"
    "IdentityUid=work-identity\n"
    "\n"
    "[Authentication]\n"
    "Host=imap.work.example\n"
    "User=hanako\n";
// The quotes in Name check that the value is read back as written, quotes included.
const std::string kImapIdentity =
    "[Data Source]\n"
    "DisplayName=会社\n"
    "Parent=work-account\n"
    "\n"
    "[Mail Identity]\n"
    "Address=hanako@work.example\n"
    "Name=Hanako \"Hana\" Sato\n"
    "\n"
    "[Mail Submission]\n"
    "TransportUid=work-transport\n";
// Has no Port or Method, so listing and single changes must cope with absent keys.
const std::string kImapTransport =
    "[Data Source]\n"
    "DisplayName=会社\n"
    "Parent=work-account\n"
    "\n"
    "[Mail Transport]\n"
    "BackendName=smtp\n"
    "\n"
    "[Authentication]\n"
    "Host=smtp.work.example\n";
// What the data server always has besides the customer's accounts.
const std::string kLocal =
    "[Data Source]\n"
    "DisplayName=On This Computer\n"
    "\n"
    "[Mail Account]\n"
    "BackendName=maildir\n"
    "Builtin=true\n";
// A built-in account like kLocal. Neither may be listed or matched by name.
const std::string kVfolder =
    "[Data Source]\n"
    "DisplayName=Search Folders\n"
    "\n"
    "[Mail Account]\n"
    "BackendName=vfolder\n"
    "Builtin=true\n";
// Has no Mail Account group, so it must not be taken for an account.
const std::string kCalendar =
    "[Data Source]\n"
    "DisplayName=Personal\n"
    "\n"
    "[Calendar]\n"
    "BackendName=local\n";
// Not a key file. The listing must name it in the failure text and leave it as it is.
const std::string kNotAKeyFile = "this is = not\na key file [\n";
// Parses as a key file but has no [Data Source] group, which is reported separately.
const std::string kNoDataSource = "[Mail Account]\nBackendName=pop\n";

using Folder = std::map<std::string, std::string>;  // file name, content

// Each file name is the source's uid plus ".source". There are nine files, holding two customer
// accounts with their identities and transports.
const Folder kCustomerSources = {
    {"1700000000.100.1@desk.source", kPopAccount},
    {"1700000000.100.2@desk.source", kPopIdentity},
    {"1700000000.100.3@desk.source", kPopTransport},
    {"work-account.source", kImapAccount},
    {"work-identity.source", kImapIdentity},
    {"work-transport.source", kImapTransport},
    {"local.source", kLocal},
    {"vfolder.source", kVfolder},
    {"system-calendar.source", kCalendar},
};

// For the Evolution tests only, not for the other stores' tests in this program: the default
// account goes to memory, never to the user's dconf (set before the first GSettings of the
// process), and no session bus answers, so that the user's keyring is never reached and every
// password is one that could not be saved.
class EvolutionEnvironment {
  public:
    // Saves any existing bus address so the destructor can put it back. As the fixture's first
    // member, this runs before the store is made and is undone after the store is gone.
    EvolutionEnvironment() {
        if (const char* bus = ::getenv("DBUS_SESSION_BUS_ADDRESS")) savedBus_ = bus;
        ::setenv("GSETTINGS_BACKEND", "memory", 1);
        ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/kelmora-no-bus", 1);
    }
    // Restores the saved address or, if there was none, unsets the variable rather than leaving
    // the dead path.
    ~EvolutionEnvironment() {
        if (savedBus_) {
            ::setenv("DBUS_SESSION_BUS_ADDRESS", savedBus_->c_str(), 1);
        } else {
            ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
        }
    }

  private:
    // Empty when the variable was unset, so the destructor unsets it instead of setting an empty
    // value.
    std::optional<std::string> savedBus_;
};

class EvolutionStore : public ::testing::Test {
  protected:
    EvolutionEnvironment environment_;
    // The sources folder under the home's .config. Store() passes .config as the store's root.
    fs::path Sources() const { return home_ / ".config" / "evolution" / "sources"; }

    // Writes only the given files. Files already there under other names stay.
    void Put(const Folder& files) {
        fs::create_directories(Sources());
        for (const auto& [name, content] : files) WriteFile(Sources() / name, content);
    }

    // Reads only the folder's top level. A missing folder gives an empty map, so tests can compare
    // directly.
    Folder Read() const {
        Folder files;
        if (!fs::exists(Sources())) return files;
        for (const auto& entry : fs::directory_iterator(Sources())) {
            files[entry.path().filename().string()] = ReadFile(entry.path());
        }
        return files;
    }

    // The store is made on first use, so a test can Put files before Open reads them. EXPECT lets
    // the test go on and show its later failures.
    CEvolutionAccountManager& Store() {
        if (!store_) {
            store_ = std::make_unique<CEvolutionAccountManager>(home_ / ".config");
            EXPECT_EQ(store_->Open(), STORE_OK);
        }
        return *store_;
    }

    // The files that are new since `before`.
    std::vector<std::string> Added(const Folder& before) const {
        std::vector<std::string> added;
        // Compares by name only. Files whose content changed are not counted as added.
        for (const auto& [name, content] : Read()) {
            if (!before.count(name)) added.push_back(name);
        }
        return added;
    }

    TempFolder home_;
    std::unique_ptr<CEvolutionAccountManager> store_;
};

// Drops the ".source" suffix: "work-account.source" gives "work-account".
std::string Uid(const std::string& fileName) {
    return fileName.substr(0, fileName.size() - std::string(".source").size());
}

// Both a plain and a secure host for each protocol, so the cases show which one the store picked
// from useSsl.
NewAccountSettings Settings() {
    NewAccountSettings s;
    s.accountName = u"taro@example.jp";
    s.email = u"taro@example.jp";
    s.displayName = u"山田 太郎";
    s.popServer = u"pop.example.jp";
    s.popServerSecure = u"pops.example.jp";
    s.imapServer = u"imap.example.jp";
    s.imapServerSecure = u"imaps.example.jp";
    s.smtpServer = u"smtp.example.jp";
    s.smtpServerSecure = u"smtps.example.jp";
    s.userName = u"taro";
    s.password = FromUtf8(kPassword);
    s.leaveOnServer = 1;
    return s;
}

// The account, identity and transport files a new account added, found by their links.
struct WrittenAccount {
    // All three stay empty when no account file is found.
    fs::path account, identity, transport;
};

// Among the added files, picks the one with a Mail Account group whose DisplayName is the name,
// then follows IdentityUid and TransportUid to the other two. If several match, the last one
// examined wins.
WrittenAccount FindWritten(const fs::path& sources, const std::vector<std::string>& added,
                           const std::string& name) {
    WrittenAccount written;
    for (const std::string& file : added) {
        // KeyFileValue gives "<missing>" for an absent key, which marks identity and transport
        // files.
        if (KeyFileValue(sources / file, "Mail Account", "BackendName") != "<missing>" &&
            KeyFileValue(sources / file, "Data Source", "DisplayName") == name) {
            written.account = sources / file;
        }
    }
    // Without an account there are no links to follow.
    if (written.account.empty()) return written;
    written.identity =
        sources / (KeyFileValue(written.account, "Mail Account", "IdentityUid") + ".source");
    written.transport =
        sources / (KeyFileValue(written.identity, "Mail Submission", "TransportUid") + ".source");
    return written;
}

// Reads the in-memory GSettings backend that EvolutionEnvironment selected.
std::string DefaultMailAccount() {
    GSettings* settings = g_settings_new("org.gnome.Evolution.DefaultSources");
    gchar* uid = g_settings_get_string(settings, "default-mail-account");
    std::string value = uid;
    g_free(uid);
    g_object_unref(settings);
    return value;
}

// Sets the default account only. The identity key is left as it is.
void SetDefaultMailAccount(const char* uid) {
    GSettings* settings = g_settings_new("org.gnome.Evolution.DefaultSources");
    g_settings_set_string(settings, "default-mail-account", uid);
    g_object_unref(settings);
}

// The listing must take the two mail accounts, skip built-ins and non-mail sources, and name the
// unreadable files without changing any file.
TEST_F(EvolutionStore, ListsThePop3AndImapAccountsWithTheirIdentityAndTransport) {
    Folder files = kCustomerSources;
    files["broken.source"] = kNotAKeyFile;
    files["no-data-source.source"] = kNoDataSource;
    // Not a .source file. It only has to be left untouched.
    files["notes.txt"] = "not a source";
    Put(files);

    CSmtpAccountList list;
    ASSERT_EQ(Store().EnumAccounts(list), STORE_OK);
    // Only the POP3 and IMAP customer accounts. local, vfolder, the calendar and the broken files
    // add none.
    ASSERT_EQ(list.size(), 2u);
    struct Expected {
        std::u16string name, email, displayName, popServer, popUserName, smtpServer;
        int leaveOnServer;
    };
    // The IMAP account's host is reported in popServer, and leaveOnServer is 0 because it has no
    // Pop Backend group.
    const Expected expected[] = {
        {u"taro@old-isp.jp", u"taro@old-isp.jp", u"山田 太郎", u"pop.old-isp.jp", u"taro",
         u"smtp.old-isp.jp", 1},
        {u"会社", u"hanako@work.example", u"Hanako \"Hana\" Sato", u"imap.work.example", u"hanako",
         u"smtp.work.example", 0},
    };
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(list[i]->name, expected[i].name);
        EXPECT_EQ(list[i]->email, expected[i].email);
        EXPECT_EQ(list[i]->displayName, expected[i].displayName);
        EXPECT_EQ(list[i]->popServer, expected[i].popServer);
        EXPECT_EQ(list[i]->popUserName, expected[i].popUserName);
        EXPECT_EQ(list[i]->smtpServer, expected[i].smtpServer);
        EXPECT_EQ(list[i]->leaveOnServer, expected[i].leaveOnServer);
    }
    // The unreadable files are named, and left as they are.
    const std::string failure = ToUtf8(Store().FailureText());
    EXPECT_NE(
        failure.find((Sources() / "broken.source").string() + ": 設定ファイルとして読めません"),
        std::string::npos)
        << failure;
    EXPECT_NE(failure.find(
                  (Sources() / "no-data-source.source").string() +
                  ": [Data Source] グループがないため、Evolution はこのファイルを読み込みません"),
              std::string::npos)
        << failure;
    // Well-formed account files add nothing to the failure text.
    EXPECT_EQ(failure.find("work-account"), std::string::npos) << failure;
    EXPECT_TRUE(Store().AccountExists(u"会社"));
    // Built-in sources are not accounts, even by their display name.
    EXPECT_FALSE(Store().AccountExists(u"On This Computer"));
    // Listing and the failures change nothing on disk.
    EXPECT_EQ(Read(), files);
}

// With no sources folder the listing is STORE_EMPTY and no failure is reported. The replacement
// then creates the folder at 0700.
TEST_F(EvolutionStore, AMissingFolderHoldsNoAccountAndGetsTheFirstOne) {
    CSmtpAccountList list;
    EXPECT_EQ(Store().EnumAccounts(list), STORE_EMPTY);
    EXPECT_EQ(Store().FailureText(), u"");

    AccountReplacement replacement;
    replacement.settings = Settings();
    replacement.makeDefault = false;
    EXPECT_EQ(ReplaceAccounts(Store(), replacement), STORE_OK);
    // Account, identity and transport.
    EXPECT_EQ(Read().size(), 3u);
    EXPECT_EQ(fs::status(Sources()).permissions(), fs::perms(0700));
}

// A new account, as the page chose it, and what each of its three files holds.
TEST_F(EvolutionStore, ANewAccountIsThreeLinkedSourcesOfThePagesChoice) {
    // One page choice and the values expected in the account and transport files. The maps are
    // keyed "group/key".
    struct Case {
        const char* what;
        int protocol;
        int useSsl;
        int leaveOnServer;
        std::map<std::string, std::string> account;    // "group/key" -> value
        std::map<std::string, std::string> transport;  // "group/key" -> value
        // Default to 0, so the first three cases leave them out.
        int incomingStartTls = 0;
        int outgoingStartTls = 0;
    };
    // Plain POP3 uses the plain hosts on 110 and 587. SSL switches to the secure hosts on 995 and
    // 465. IMAP has no Pop Backend group. STARTTLS keeps the plain host and standard port and
    // changes only Security/Method.
    const Case cases[] = {
        {"plain POP3",
         INCOMING_POP3,
         0,
         1,
         {{"Mail Account/BackendName", "pop"},
          {"Authentication/Host", "pop.example.jp"},
          {"Authentication/Port", "110"},
          {"Security/Method", "none"},
          {"Pop Backend/KeepOnServer", "true"}},
         {{"Authentication/Host", "smtp.example.jp"},
          {"Authentication/Port", "587"},
          {"Security/Method", "none"}}},
        {"POP3 over SSL, nothing left on the server",
         INCOMING_POP3,
         1,
         0,
         {{"Mail Account/BackendName", "pop"},
          {"Authentication/Host", "pops.example.jp"},
          {"Authentication/Port", "995"},
          {"Security/Method", "ssl-on-alternate-port"},
          {"Pop Backend/KeepOnServer", "false"}},
         {{"Authentication/Host", "smtps.example.jp"},
          {"Authentication/Port", "465"},
          {"Security/Method", "ssl-on-alternate-port"}}},
        {"IMAP",
         INCOMING_IMAP,
         0,
         1,
         {{"Mail Account/BackendName", "imapx"},
          {"Authentication/Host", "imap.example.jp"},
          {"Authentication/Port", "143"},
          {"Security/Method", "none"},
          {"Pop Backend/KeepOnServer", "<missing>"}},
         {{"Authentication/Host", "smtp.example.jp"},
          {"Authentication/Port", "587"},
          {"Security/Method", "none"}}},
        {"IMAP upgraded by STARTTLS in the check",
         INCOMING_IMAP,
         0,
         1,
         {{"Mail Account/BackendName", "imapx"},
          {"Authentication/Host", "imap.example.jp"},
          {"Authentication/Port", "143"},
          {"Security/Method", "starttls-on-standard-port"}},
         {{"Authentication/Host", "smtp.example.jp"},
          {"Authentication/Port", "587"},
          {"Security/Method", "none"}},
         1},
        {"POP3 in clear, SMTP upgraded by STARTTLS in the check",
         INCOMING_POP3,
         0,
         1,
         {{"Mail Account/BackendName", "pop"},
          {"Authentication/Port", "110"},
          {"Security/Method", "none"}},
         {{"Authentication/Host", "smtp.example.jp"},
          {"Authentication/Port", "587"},
          {"Security/Method", "starttls-on-standard-port"}},
         0,
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A home per case, so files from an earlier case don't count as added.
        const TempFolder home;
        const fs::path sources = home / ".config" / "evolution" / "sources";
        fs::create_directories(sources);
        for (const auto& [name, content] : kCustomerSources) WriteFile(sources / name, content);
        CEvolutionAccountManager store(home / ".config");
        ASSERT_EQ(store.Open(), STORE_OK);

        AccountReplacement replacement;
        replacement.settings = Settings();
        replacement.settings.incomingProtocol = c.protocol;
        replacement.settings.useSsl = c.useSsl;
        replacement.settings.incomingStartTls = c.incomingStartTls;
        replacement.settings.outgoingStartTls = c.outgoingStartTls;
        replacement.settings.leaveOnServer = c.leaveOnServer;
        replacement.makeDefault = false;
        ASSERT_EQ(ReplaceAccounts(store, replacement), STORE_OK);

        std::vector<std::string> added;
        Folder after;
        for (const auto& entry : fs::directory_iterator(sources)) {
            const std::string name = entry.path().filename().string();
            after[name] = ReadFile(entry.path());
            // The customer's files are compared after the loop. Only new files are checked for
            // 0600 here.
            if (kCustomerSources.count(name)) continue;
            added.push_back(name);
            // Masks to perms::all (0777) before comparing.
            EXPECT_EQ(fs::status(entry.path()).permissions() & fs::perms::all, fs::perms(0600))
                << name;
        }
        // Exactly one account, one identity and one transport.
        ASSERT_EQ(added.size(), 3u);
        for (const auto& [name, content] : kCustomerSources) EXPECT_EQ(after[name], content);

        const WrittenAccount w = FindWritten(sources, added, "taro@example.jp");
        ASSERT_FALSE(w.account.empty());
        const std::string accountUid = Uid(w.account.filename().string());
        EXPECT_EQ(KeyFileValue(w.account, "Data Source", "Enabled"), "true");
        // An empty Parent makes the account a top-level source.
        EXPECT_EQ(KeyFileValue(w.account, "Data Source", "Parent"), "");
        EXPECT_EQ(KeyFileValue(w.account, "Authentication", "User"), "taro");
        EXPECT_EQ(KeyFileValue(w.account, "Authentication", "Method"), "none");
        // RememberPassword is true even though no password could be saved.
        EXPECT_EQ(KeyFileValue(w.account, "Authentication", "RememberPassword"), "true");
        for (const auto& [where, value] : c.account) {
            // Splits "Security/Method" at the slash into group "Security" and key "Method".
            const std::string group = where.substr(0, where.find('/'));
            const std::string key = where.substr(where.find('/') + 1);
            EXPECT_EQ(KeyFileValue(w.account, group.c_str(), key.c_str()), value) << where;
        }
        // Identity and transport both have the account's uid as their Parent.
        EXPECT_EQ(KeyFileValue(w.identity, "Data Source", "Parent"), accountUid);
        EXPECT_EQ(KeyFileValue(w.identity, "Mail Identity", "Address"), "taro@example.jp");
        EXPECT_EQ(KeyFileValue(w.identity, "Mail Identity", "Name"), "山田 太郎");
        EXPECT_EQ(KeyFileValue(w.transport, "Data Source", "Parent"), accountUid);
        EXPECT_EQ(KeyFileValue(w.transport, "Mail Transport", "BackendName"), "smtp");
        EXPECT_EQ(KeyFileValue(w.transport, "Authentication", "User"), "taro");
        // The transport always authenticates with PLAIN, whatever the case.
        EXPECT_EQ(KeyFileValue(w.transport, "Authentication", "Method"), "PLAIN");
        for (const auto& [where, value] : c.transport) {
            const std::string group = where.substr(0, where.find('/'));
            const std::string key = where.substr(where.find('/') + 1);
            EXPECT_EQ(KeyFileValue(w.transport, group.c_str(), key.c_str()), value) << where;
        }
        // Without a Secret Service the account stands, and the finish screen says how
        // Evolution gets the password.
        EXPECT_EQ(store.PasswordNote(), kPasswordNote);

        CSmtpAccountList list;
        ASSERT_EQ(store.EnumAccounts(list), STORE_OK);
        // The two customer accounts plus the new one.
        EXPECT_EQ(list.size(), 3u);
    }
}

// An overwrite reuses the three files and uids, changes only the keys it writes, and adds a
// companion. A second run overwrites both again.
TEST_F(EvolutionStore, AnOverwriteKeepsTheAccountsUidsAndEverythingItDoesNotChange) {
    Put(kCustomerSources);
    const std::string account = "1700000000.100.1@desk.source";
    const std::string identity = "1700000000.100.2@desk.source";
    const std::string transport = "1700000000.100.3@desk.source";

    AccountReplacement replacement;
    // The name to replace. With withOldAccount set, a companion is also made for the old system.
    replacement.deleteNames = {u"taro@old-isp.jp"};
    replacement.settings = Settings();
    replacement.settings.accountName = u"taro@old-isp.jp";
    replacement.settings.email = u"taro@old-isp.jp";
    replacement.settings.displayName = u"山田 花子";
    replacement.settings.popServer = u"pop.new-isp.jp";
    replacement.settings.smtpServer = u"smtp.new-isp.jp";
    // 0 must become KeepOnServer=false in the reused file.
    replacement.settings.leaveOnServer = 0;
    replacement.withOldAccount = true;
    replacement.makeDefault = false;
    ASSERT_EQ(ReplaceAccounts(Store(), replacement), STORE_OK);

    const Folder after = Read();
    for (const auto& [name, content] : kCustomerSources) {
        // The second account, built-ins and the calendar stay byte for byte.
        if (name != account && name != identity && name != transport) {
            EXPECT_EQ(after.at(name), content) << name;
        }
    }
    const fs::path a = Sources() / account;
    const fs::path i = Sources() / identity;
    const fs::path t = Sources() / transport;
    EXPECT_EQ(KeyFileValue(a, "Authentication", "Host"), "pop.new-isp.jp");
    EXPECT_EQ(KeyFileValue(a, "Pop Backend", "KeepOnServer"), "false");
    // The links still name the original uids, so no new identity or transport was made.
    EXPECT_EQ(KeyFileValue(a, "Mail Account", "IdentityUid"), Uid(identity));
    EXPECT_EQ(KeyFileValue(i, "Mail Submission", "TransportUid"), Uid(transport));
    EXPECT_EQ(KeyFileValue(i, "Mail Identity", "Name"), "山田 花子");
    EXPECT_EQ(KeyFileValue(t, "Authentication", "Host"), "smtp.new-isp.jp");
    // No port was given, so the transport gets 587.
    EXPECT_EQ(KeyFileValue(t, "Authentication", "Port"), "587");
    EXPECT_EQ(KeyFileValue(t, "Authentication", "Method"), "PLAIN");
    // What the change does not touch stays: the comment, the unknown group, other keys.
    EXPECT_EQ(after.at(account).rfind("# 山田さんのアカウント\n", 0), 0u) << after.at(account);
    // The unknown Offline group and keys the store does not write survive the rewrite.
    EXPECT_EQ(KeyFileValue(a, "Offline", "StaySynchronized"), "true");
    EXPECT_EQ(KeyFileValue(a, "Pop Backend", "AutoFetch"), "true");
    EXPECT_EQ(KeyFileValue(a, "Mail Account", "NeedsInitialSetup"), "false");
    EXPECT_EQ(KeyFileValue(i, "Mail Identity", "SignatureUid"), "none");
    EXPECT_EQ(KeyFileValue(i, "Mail Submission", "SentFolder"),
              "folder://1700000000.100.1%40desk/Sent");

    // The companion: plain POP3 on the old system's host, never the default.
    std::vector<std::string> added = Added(kCustomerSources);
    // The companion alone adds an account, an identity and a transport.
    ASSERT_EQ(added.size(), 3u);
    // As this test expects, the companion's name is "old" before the address, and its host is
    // "old" before the new POP host, "oldpop.new-isp.jp".
    const WrittenAccount old = FindWritten(Sources(), added, "oldtaro@old-isp.jp");
    ASSERT_FALSE(old.account.empty());
    EXPECT_EQ(KeyFileValue(old.account, "Mail Account", "BackendName"), "pop");
    EXPECT_EQ(KeyFileValue(old.account, "Authentication", "Host"), "oldpop.new-isp.jp");
    EXPECT_EQ(KeyFileValue(old.account, "Authentication", "Port"), "110");
    EXPECT_EQ(KeyFileValue(old.account, "Authentication", "User"), "taro");
    EXPECT_EQ(KeyFileValue(old.account, "Security", "Method"), "none");
    EXPECT_EQ(KeyFileValue(old.identity, "Mail Identity", "Address"), "taro@old-isp.jp");
    // The companion sends through the same SMTP server as the main account.
    EXPECT_EQ(KeyFileValue(old.transport, "Authentication", "Host"), "smtp.new-isp.jp");
    EXPECT_EQ(KeyFileValue(old.transport, "Authentication", "Port"), "587");

    // A second run overwrites both again: no file more.
    const Folder once = Read();
    // A new store reading from disk, so the companion must be found again by what the files hold.
    CEvolutionAccountManager again(home_ / ".config");
    ASSERT_EQ(again.Open(), STORE_OK);
    replacement.settings.displayName = u"山田 次郎";
    ASSERT_EQ(ReplaceAccounts(again, replacement), STORE_OK);
    const Folder twice = Read();
    // Same number of files: the companion was overwritten, not added a second time.
    EXPECT_EQ(twice.size(), once.size());
    EXPECT_EQ(KeyFileValue(i, "Mail Identity", "Name"), "山田 次郎");
    // Both identities carry the new name.
    EXPECT_EQ(KeyFileValue(old.identity, "Mail Identity", "Name"), "山田 次郎");
}

// The data server watches the folder: each file arrives whole, under its own name; the new
// account after the identity and transport it names, first disabled (while its passwords are
// saved), then enabled.
TEST_F(EvolutionStore, TheAccountArrivesAfterItsIdentityAndTransportAndIsEnabledLast) {
    Put(kCustomerSources);
    // Non-blocking, so the read loop ends when the queue is empty instead of waiting.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // IN_MOVED_TO records renames into the folder. IN_CLOSE_WRITE would record any file written in
    // place.
    ASSERT_GE(::inotify_add_watch(watch, Sources().c_str(), IN_MOVED_TO | IN_CLOSE_WRITE), 0);
    AccountReplacement replacement;
    replacement.settings = Settings();
    replacement.makeDefault = false;
    ASSERT_EQ(ReplaceAccounts(Store(), replacement), STORE_OK);

    std::vector<std::string> arrived;  // the .source files moved into place, in order
    // Aligned for inotify_event so that the cast below is valid.
    alignas(inotify_event) char buffer[8192];
    for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;) {
        for (char* at = buffer; at < buffer + n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            // len 0 marks an event with no name, which is skipped.
            const std::string name = event->len ? event->name : "";
            if (name.ends_with(".source")) {
                // Written elsewhere and renamed, never written in place.
                EXPECT_TRUE(event->mask & IN_MOVED_TO) << name;
                arrived.push_back(name);
            }
            // Each event is its header plus len bytes of NUL-padded name.
            at += sizeof(inotify_event) + event->len;
        }
    }
    ::close(watch);
    // Four arrivals: identity, transport, the account disabled, then the account again enabled.
    ASSERT_EQ(arrived.size(), 4u);
    const WrittenAccount w = FindWritten(Sources(), arrived, "taro@example.jp");
    // The account's two arrivals come last, after both files it links to.
    EXPECT_EQ(arrived[2], w.account.filename().string());
    EXPECT_EQ(arrived[3], w.account.filename().string());
    EXPECT_EQ(KeyFileValue(w.account, "Data Source", "Enabled"), "true");
    // The order of identity and transport between themselves is not fixed, so they are compared as
    // a set.
    EXPECT_EQ(
        std::set<std::string>(arrived.begin(), arrived.begin() + 2),
        (std::set<std::string>{w.identity.filename().string(), w.transport.filename().string()}));
}

// An overwrite from the list brings no password: where none is saved for the account either,
// the finish screen names the companion whose password Evolution will ask for.
TEST_F(EvolutionStore, ACompanionWithoutAPasswordIsNamedOnTheFinishScreen) {
    Put(kCustomerSources);
    AccountReplacement replacement;
    replacement.deleteNames = {u"taro@old-isp.jp"};
    replacement.settings = Settings();
    replacement.settings.accountName = replacement.settings.email = u"taro@old-isp.jp";
    // An overwrite chosen from the list brings no password.
    replacement.settings.password.clear();
    replacement.withOldAccount = true;
    replacement.makeDefault = false;
    ASSERT_EQ(ReplaceAccounts(Store(), replacement), STORE_OK);
    // The note names the companion, not the main account.
    EXPECT_EQ(Store().PasswordNote(),
              u"旧メールシステム用のアカウント「oldtaro@old-isp.jp」のパスワードは保存されて"
              u"いません。Evolution がパスワードを尋ねたら入力してください。");
}

// The first account the wizard removes takes the new settings; the others are disabled, so
// that Evolution neither lists them nor loses their mail.
TEST_F(EvolutionStore, FurtherRemovedAccountsAreDisabledNotDeleted) {
    // The first name in deleteNames takes the new settings. The second is disabled but keeps its
    // files.
    Put(kCustomerSources);
    AccountReplacement replacement;
    replacement.deleteNames = {u"会社", u"taro@old-isp.jp"};
    replacement.settings = Settings();
    replacement.makeDefault = false;
    ASSERT_EQ(ReplaceAccounts(Store(), replacement), STORE_OK);
    const Folder after = Read();
    // No file is added or removed.
    EXPECT_EQ(after.size(), kCustomerSources.size());
    EXPECT_EQ(KeyFileValue(Sources() / "work-account.source", "Data Source", "DisplayName"),
              "taro@example.jp");
    EXPECT_EQ(KeyFileValue(Sources() / "work-account.source", "Data Source", "Enabled"), "true");
    EXPECT_EQ(KeyFileValue(Sources() / "1700000000.100.1@desk.source", "Data Source", "Enabled"),
              "false");
    // The disabled account keeps its host and its mail settings.
    EXPECT_EQ(KeyFileValue(Sources() / "1700000000.100.1@desk.source", "Authentication", "Host"),
              "pop.old-isp.jp");
    // The disabled account's identity is untouched byte for byte.
    EXPECT_EQ(after.at("1700000000.100.2@desk.source"), kPopIdentity);
    CEvolutionAccountManager reopened(home_ / ".config");
    ASSERT_EQ(reopened.Open(), STORE_OK);
    CSmtpAccountList list;
    ASSERT_EQ(reopened.EnumAccounts(list), STORE_OK);
    // A disabled account is not listed.
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]->name, u"taro@example.jp");
}

// Two accounts of the same name (the second by file name with no transport of its own): the
// overwrite, chosen from the list or typed as a new address, leaves only the new one enabled.
TEST_F(EvolutionStore, EveryAccountOfTheReplacedNameIsTakenOrDisabled) {
    // A second account named like kPopAccount, with an identity but no transport of its own.
    const std::string duplicate =
        "[Data Source]\nDisplayName=taro@old-isp.jp\nEnabled=true\n\n"
        "[Mail Account]\nBackendName=pop\nIdentityUid=zz-identity\n\n"
        "[Authentication]\nHost=pop.old-isp.jp\nUser=taro\n";
    const std::string duplicateIdentity =
        "[Data Source]\nDisplayName=taro@old-isp.jp\nParent=zz-account\n\n"
        "[Mail Identity]\nAddress=taro@old-isp.jp\n";
    // Run once with the name chosen from the list and once typed as the new address. Both must end
    // the same way.
    for (const bool fromTheList : {true, false}) {
        SCOPED_TRACE(fromTheList ? "from the list" : "typed");
        // Starts each pass from the same files, dropping the first pass's changes.
        fs::remove_all(Sources());
        Folder files = kCustomerSources;
        files["zz-account.source"] = duplicate;
        files["zz-identity.source"] = duplicateIdentity;
        Put(files);
        CEvolutionAccountManager store(home_ / ".config");
        ASSERT_EQ(store.Open(), STORE_OK);
        AccountReplacement replacement;
        if (fromTheList) replacement.deleteNames = {u"taro@old-isp.jp"};
        replacement.settings = Settings();
        replacement.settings.accountName = replacement.settings.email = u"taro@old-isp.jp";
        replacement.makeDefault = false;
        ASSERT_EQ(ReplaceAccounts(store, replacement), STORE_OK);
        EXPECT_EQ(
            KeyFileValue(Sources() / "1700000000.100.1@desk.source", "Data Source", "Enabled"),
            "true");
        EXPECT_EQ(KeyFileValue(Sources() / "zz-account.source", "Data Source", "Enabled"), "false");
        // The duplicate's identity is left as it is.
        EXPECT_EQ(ReadFile(Sources() / "zz-identity.source"), duplicateIdentity);
        CEvolutionAccountManager reopened(home_ / ".config");
        ASSERT_EQ(reopened.Open(), STORE_OK);
        CSmtpAccountList list;
        ASSERT_EQ(reopened.EnumAccounts(list), STORE_OK);
        // The replaced name and 会社. The disabled duplicate is not listed.
        ASSERT_EQ(list.size(), 2u);
        EXPECT_EQ(list[0]->name, u"taro@old-isp.jp");
        // The listed account holds the new POP host.
        EXPECT_EQ(list[0]->popServer, u"pop.example.jp");
        EXPECT_EQ(list[1]->name, u"会社");
    }
}

// GLib base64 of raw bytes, for the record's before and after contents.
std::string Base64(const std::string& bytes) {
    gchar* text = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
    std::string encoded = text;
    g_free(text);
    return encoded;
}

// What a save stopped midway left (a record of the save in progress beside the sources
// folder, the files as far as they got, temporary files): the next start undoes it where it
// is not complete, keeps it where it is, and removes the record and the temporary files.
TEST_F(EvolutionStore, TheNextStartSettlesWhatAStoppedSaveLeft) {
    // The account's final content. The extra group makes it differ from any customer file.
    const std::string newAccount = kPopAccount + "\n[Kelmora]\nNew=true\n";
    // A file that is still disabled, as when the stop came before enabling.
    const std::string disabledAccount = "[Data Source]\nEnabled=false\n";
    const std::string overwritten = "[Data Source]\nDisplayName=taro@new-isp.jp\n";
    // The record as the save writes it: each source with its content before and after.
    auto record =
        [](const std::vector<std::tuple<std::string, const std::string*, std::string>>& sources) {
            // {"sources": [{"uid", "before", "after"}, ...]}. before is null for a file that is
            // new in the save.
            std::string text = "{\"sources\": [";
            for (const auto& [uid, before, after] : sources) {
                // Text ends in '[' only before the first item, so each later item gets a
                // separating comma.
                if (text.back() != '[') text += ", ";
                text += "{\"uid\": \"" + uid + "\", \"before\": " +
                        (before ? "\"" + Base64(*before) + "\"" : std::string("null")) +
                        ", \"after\": \"" + Base64(after) + "\"}";
            }
            return text + "]}";
        };
    // left holds new files and temporary files. changed holds customer files as the stop left
    // them. expected and expectedChanged give the same after the next start.
    struct Case {
        const char* what;
        Folder left;         // besides the customer's sources
        Folder changed;      // customer's sources as the stop left them
        std::string record;  // empty: none
        Folder expected;     // besides the customer's sources, afterwards
        Folder expectedChanged;
    };
    // An account still disabled is undone together with its identity and transport. A save whose
    // files all hold their after content is kept. A half-done overwrite is put back from before,
    // and its new companion identity is removed. With no record, only temporary files are removed.
    const Case cases[] = {
        {"stopped before the new account was enabled",
         {{"n-identity.source", kPopIdentity},
          {"n-transport.source", kPopTransport},
          {"n-account.source", disabledAccount},
          {"n-account.source.tmp", newAccount}},
         {},
         record({{"n-identity", nullptr, kPopIdentity},
                 {"n-transport", nullptr, kPopTransport},
                 {"n-account", nullptr, newAccount}}),
         {},
         {}},
        {"stopped after the last file",
         {{"n-identity.source", kPopIdentity},
          {"n-transport.source", kPopTransport},
          {"n-account.source", newAccount}},
         {},
         record({{"n-identity", nullptr, kPopIdentity},
                 {"n-transport", nullptr, kPopTransport},
                 {"n-account", nullptr, newAccount}}),
         {{"n-identity.source", kPopIdentity},
          {"n-transport.source", kPopTransport},
          {"n-account.source", newAccount}},
         {}},
        {"stopped in an overwrite with its companion",
         {{"c-identity.source", kPopIdentity}},
         {{"work-account.source", overwritten}},
         record({{"work-account", &kImapAccount, overwritten},
                 {"work-identity", &kImapIdentity, "[Data Source]\n"},
                 {"c-identity", nullptr, kPopIdentity}}),
         {},
         {}},
        {"only temporary files", {{"x.source.tmp", kPopAccount}}, {}, "", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes all of .config, so a record or file from an earlier case cannot remain.
        fs::remove_all(home_ / ".config");
        Folder files = kCustomerSources;
        for (const auto& [name, content] : c.left) files[name] = content;
        for (const auto& [name, content] : c.changed) files[name] = content;
        Put(files);
        // The record sits beside the sources folder, in .config/evolution.
        const fs::path recordFile = home_ / ".config/evolution/kelmora-unfinished-save.json";
        if (!c.record.empty()) WriteFile(recordFile, c.record);
        // Every case also leaves a half-written record .tmp, which must be removed.
        WriteFile(recordFile.string() + ".tmp", "{");

        CEvolutionAccountManager store(home_ / ".config");
        ASSERT_EQ(store.Open(), STORE_OK);
        Folder expected = kCustomerSources;
        for (const auto& [name, content] : c.expected) expected[name] = content;
        for (const auto& [name, content] : c.expectedChanged) expected[name] = content;
        // Customer files plus, in the kept case only, the three new files.
        EXPECT_EQ(Read(), expected);
        EXPECT_FALSE(fs::exists(recordFile));
        EXPECT_FALSE(fs::exists(recordFile.string() + ".tmp"));
    }
}

// The single changes: the sending server, the address; unknown names and bad values refused.
TEST_F(EvolutionStore, ChangesTheSendingServerAndTheAddressOfANamedAccount) {
    // Changes to one named account. Unknown names and values that can't be stored are refused
    // without writing.
    Put(kCustomerSources);
    const fs::path transport = Sources() / "work-transport.source";
    const fs::path identity = Sources() / "work-identity.source";
    // An empty host keeps smtp.work.example and changes only the port. User stays hanako and
    // Method becomes PLAIN.
    EXPECT_EQ(Store().UpdateSmtpSettings(u"会社", u"", 2525), STORE_OK);
    EXPECT_EQ(KeyFileValue(transport, "Authentication", "Host"), "smtp.work.example");
    EXPECT_EQ(KeyFileValue(transport, "Authentication", "Port"), "2525");
    EXPECT_EQ(KeyFileValue(transport, "Authentication", "User"), "hanako");
    EXPECT_EQ(KeyFileValue(transport, "Authentication", "Method"), "PLAIN");
    // A host given alone replaces the host.
    EXPECT_EQ(Store().UpdateSmtpSettings(u"会社", u"mail.work.example", 587), STORE_OK);
    EXPECT_EQ(KeyFileValue(transport, "Authentication", "Host"), "mail.work.example");
    EXPECT_EQ(Store().SetEmailAddress(u"会社", u"hana@work.example"), STORE_OK);
    EXPECT_EQ(KeyFileValue(identity, "Mail Identity", "Address"), "hana@work.example");

    // Snapshot before the refused calls, none of which may change a file.
    const Folder before = Read();
    EXPECT_EQ(Store().UpdateSmtpSettings(u"nobody", u"", 587), STORE_NO_SUCH_ACCOUNT);
    EXPECT_EQ(Store().SetEmailAddress(u"nobody", u"a@b.jp"), STORE_NO_SUCH_ACCOUNT);
    // Port 0, a host with a space and a line break in the address can't be stored.
    EXPECT_EQ(Store().UpdateSmtpSettings(u"会社", u"", 0), STORE_UNSTORABLE_SETTINGS);
    EXPECT_EQ(Store().UpdateSmtpSettings(u"会社", u"a b", 587), STORE_UNSTORABLE_SETTINGS);
    EXPECT_EQ(Store().SetEmailAddress(u"会社", u"a\nb@work.example"), STORE_UNSTORABLE_SETTINGS);
    EXPECT_EQ(Read(), before);
}

TEST_F(EvolutionStore, AReadOnlyFolderFailsClearlyAndLosesNothing) {
    Put(kCustomerSources);
    // 0500: readable, but no file can be created or renamed in it.
    fs::permissions(Sources(), fs::perms(0500));
    AccountReplacement replacement;
    replacement.deleteNames = {u"taro@old-isp.jp"};
    replacement.settings = Settings();
    replacement.settings.accountName = u"taro@old-isp.jp";
    replacement.withOldAccount = true;
    int result = STORE_OK;
    {
        // The replacement runs inside this scope only.
        const WithoutFileOverride asAnyUser;
        result = ReplaceAccounts(Store(), replacement);
    }
    // Writable again before the checks, so Read works and the temporary home can be removed.
    fs::permissions(Sources(), fs::perms(0700));
    EXPECT_EQ(result, STORE_FAILED);
    const std::string failure = ToUtf8(Store().FailureText());
    // The message starts at position 0 and names a path inside the sources folder.
    EXPECT_EQ(
        failure.rfind("Evolution の設定ファイルを保存できなかったため、設定は変更されていません: " +
                          Sources().string() + "/",
                      0),
        0u)
        << failure;
    // The system error is given in words with its name.
    EXPECT_NE(failure.find("アクセスが許可されていません（EACCES）"), std::string::npos) << failure;
    EXPECT_EQ(Read(), kCustomerSources);
    // Beside the sources folder, no record of the save is left.
    EXPECT_EQ(std::distance(fs::directory_iterator(Sources().parent_path()), {}), 1);
    // The store still lists both accounts after the failure.
    CSmtpAccountList list;
    EXPECT_EQ(Store().EnumAccounts(list), STORE_OK);
    EXPECT_EQ(list.size(), 2u);
}

// A save that fails midway puts back the files written before the failure: the account's
// file, written after its identity and transport, cannot be replaced.
TEST_F(EvolutionStore, AFailureMidwayPutsBackWhatWasWritten) {
    struct Case {
        const char* blocked;  // made a folder, in the sources folder
        const char* why;
    };
    // In the first case the account file itself is a folder. In the second its .tmp is, so writing
    // fails before the rename and the message names the .source path.
    const Case cases[] = {
        {"work-account.source", "work-account.source: 通常のファイルではありません"},
        {"work-account.source.tmp", "work-account.source: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.blocked);
        fs::remove_all(Sources());
        Put(kCustomerSources);
        CEvolutionAccountManager store(home_ / ".config");
        ASSERT_EQ(store.Open(), STORE_OK);
        NewAccountSettings settings = Settings();
        settings.accountName = u"会社";
        // Calls the steps one by one, so the block can be made between CreateAccount and the save
        // in EndChanges.
        ASSERT_EQ(store.BeginChanges(), STORE_OK);
        ASSERT_EQ(store.DeleteAccount(u"会社"), STORE_OK);
        ASSERT_EQ(store.CreateAccount(settings, false), STORE_OK);
        const fs::path blocked = Sources() / c.blocked;
        // In the first case this removes the real account file. In the second it removes nothing.
        fs::remove(blocked);
        fs::create_directory(blocked);
        // The identity and transport are written before the account, so they exist when the
        // failure comes.
        EXPECT_EQ(store.EndChanges(true), STORE_FAILED);
        fs::remove(blocked);
        Folder expected = kCustomerSources;
        // In the first case the test itself removed work-account.source. In the second, erase
        // finds no such name and the full set is expected.
        expected.erase(c.blocked);
        EXPECT_EQ(Read(), expected);
        // The failed save leaves no record to settle at the next start.
        EXPECT_FALSE(fs::exists(Sources().parent_path() / "kelmora-unfinished-save.json"));
        const std::string failure = ToUtf8(store.FailureText());
        EXPECT_NE(failure.find((Sources() / c.why).string()), std::string::npos) << failure;
    }
}

// Each case changes one setting so that it can't be stored. The replacement must fail, give a
// reason and write nothing.
TEST_F(EvolutionStore, RefusesWhatTheFilesCannotHoldAndWritesNothing) {
    Put(kCustomerSources);
    struct Case {
        const char* what;
        void (*change)(NewAccountSettings&);
        bool withOldAccount;
    };
    const Case cases[] = {
        {"empty address", [](NewAccountSettings& s) { s.email.clear(); }, false},
        {"line break in the name", [](NewAccountSettings& s) { s.displayName = u"山田\n太郎"; },
         false},
        {"carriage return in the login", [](NewAccountSettings& s) { s.userName = u"taro\r"; },
         false},
        {"NUL in the address",
         [](NewAccountSettings& s) { s.email = std::u16string(u"taro\0x@example.jp", 17); }, false},
        {"NUL in the password",
         [](NewAccountSettings& s) { s.password = std::u16string(u"pw\0pw", 5); }, false},
        {"unpaired surrogate", [](NewAccountSettings& s) { s.displayName = u"\xd800"; }, false},
        {"host with a space", [](NewAccountSettings& s) { s.popServer = u"pop example.jp"; },
         false},
        {"host with a slash", [](NewAccountSettings& s) { s.smtpServer = u"smtp/x"; }, false},
        {"empty host", [](NewAccountSettings& s) { s.smtpServer.clear(); }, false},
        {"host with an empty label", [](NewAccountSettings& s) { s.popServer = u"pop..jp"; },
         false},
        {"SSL host not plain",
         [](NewAccountSettings& s) {
             // useSsl makes the secure host the one in use, and a port in it is refused.
             s.useSsl = 1;
             s.popServerSecure = u"pops.example.jp:995";
         },
         false},
        {"port 0", [](NewAccountSettings& s) { s.popPort = 0; }, false},
        {"port 65536", [](NewAccountSettings& s) { s.smtpSubmissionPort = 65536; }, false},
        {"companion's host",
         [](NewAccountSettings& s) {
             // With IMAP the POP host is used only for the companion, so withOldAccount is set for
             // this case.
             s.incomingProtocol = INCOMING_IMAP;
             s.popServer = u"ポップ.jp";
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AccountReplacement replacement;
        replacement.deleteNames = {u"taro@old-isp.jp"};
        replacement.settings = Settings();
        c.change(replacement.settings);
        replacement.withOldAccount = c.withOldAccount;
        // Same store for every case. A refusal must leave it usable.
        EXPECT_EQ(ReplaceAccounts(Store(), replacement), STORE_UNSTORABLE_SETTINGS);
        EXPECT_NE(Store().FailureText(), u"");
        EXPECT_EQ(Read(), kCustomerSources);
    }
    // The same settings, made storable, are taken.
    AccountReplacement replacement;
    // The unchanged settings, after all the refusals.
    replacement.settings = Settings();
    replacement.withOldAccount = true;
    replacement.makeDefault = false;
    EXPECT_EQ(ReplaceAccounts(Store(), replacement), STORE_OK);
}

TEST_F(EvolutionStore, ThePasswordIsInNoFile) {
    Put(kCustomerSources);
    AccountReplacement replacement;
    replacement.settings = Settings();
    // First run: the new account plus its companion, 6 files.
    replacement.withOldAccount = true;
    replacement.makeDefault = false;
    ASSERT_EQ(ReplaceAccounts(Store(), replacement), STORE_OK);
    replacement.deleteNames = {u"taro@old-isp.jp"};
    replacement.settings.accountName = u"taro@old-isp.jp";
    // Second run: overwrites taro@old-isp.jp in place plus a companion with another name, 3 files.
    ASSERT_EQ(ReplaceAccounts(Store(), replacement), STORE_OK);
    // 6 + 3 = 9 files beyond the customer's sources.
    ASSERT_EQ(Read().size(), kCustomerSources.size() + 9);
    // Every regular file under the home, including any record of the save, must lack the password.
    for (const auto& entry : fs::recursive_directory_iterator(home_.Path())) {
        if (!entry.is_regular_file()) continue;
        EXPECT_EQ(ReadFile(entry.path()).find("秘密"), std::string::npos) << entry.path();
    }
}

TEST_F(EvolutionStore, TheDefaultAccountIsSetWhenAskedAndLeftAloneWhenNot) {
    Put(kCustomerSources);
    // A default from before, which a replacement without makeDefault must keep.
    SetDefaultMailAccount("work-account");
    AccountReplacement replacement;
    replacement.settings = Settings();
    replacement.makeDefault = false;
    ASSERT_EQ(ReplaceAccounts(Store(), replacement), STORE_OK);
    EXPECT_EQ(DefaultMailAccount(), "work-account");

    replacement.deleteNames = {u"taro@old-isp.jp"};
    replacement.settings.accountName = u"taro@old-isp.jp";
    replacement.makeDefault = true;
    ASSERT_EQ(ReplaceAccounts(Store(), replacement), STORE_OK);
    // With makeDefault the overwritten account's uid becomes the default, and its identity the
    // default identity.
    EXPECT_EQ(DefaultMailAccount(), "1700000000.100.1@desk");
    GSettings* settings = g_settings_new("org.gnome.Evolution.DefaultSources");
    gchar* identity = g_settings_get_string(settings, "default-mail-identity");
    EXPECT_STREQ(identity, "1700000000.100.2@desk");
    g_free(identity);
    g_object_unref(settings);
}

// A schema source holding only another program's schema must make both calls report that
// Evolution's defaults are not available.
TEST(EvolutionDefaultAccount, WithoutTheSchemaNothingIsSet) {
    // A schema folder that holds another program's schema only.
    const TempFolder schemaFolder;
    WriteFile(schemaFolder / "org.example.Other.gschema.xml",
              "<schemalist><schema id='org.example.Other' path='/org/example/other/'>"
              "<key name='k' type='s'><default>''</default></key></schema></schemalist>\n");
    // glib-compile-schemas writes the compiled file that the schema source reads.
    const std::string compile = "glib-compile-schemas " + schemaFolder.Path().string();
    ASSERT_EQ(std::system(compile.c_str()), 0);
    GError* error = nullptr;
    // No parent source, so only the schema in this folder is visible.
    GSettingsSchemaSource* schemas = g_settings_schema_source_new_from_directory(
        schemaFolder.Path().c_str(), nullptr, FALSE, &error);
    ASSERT_NE(schemas, nullptr) << (error ? error->message : "");
    EXPECT_FALSE(stores::evolution::EvolutionDefaultsAvailable(schemas));
    // Setting the default fails rather than writing to a schema that is absent.
    EXPECT_FALSE(stores::evolution::SetEvolutionDefaultMailAccount("a", "b", schemas));
    // Installed with evolution-data-server-common on this machine.
    EXPECT_TRUE(stores::evolution::EvolutionDefaultsAvailable());
    // Releases the schema source made above.
    g_settings_schema_source_unref(schemas);
}

}  // namespace
