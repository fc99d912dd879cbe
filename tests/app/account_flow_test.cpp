// The Outlook Express and Windows Mail roads end to end in the real window: terms, the
// account list, overwrite or new account, the choices of the confirmation screen, the
// account written into the store, the shortcut on the desktop.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <thread>

#include "platform/base/win32_errors.h"
#include "platform/files/windows_environment.h"
#include "platform/files/windows_paths.h"
#include "platform/registry/registry_hive.h"
#include "platform/text/text.h"
#include "platform/windows/top_level_windows.h"
#include "standins/installer/mail_program_standins.h"
#include "stores/new_account_settings.h"
#include "stores/outlook_express/oe_account_manager.h"
#include "stores/smtp_account.h"
#include "stores/store_results.h"
#include "tests/support/dialog_driver.h"
#include "tests/support/lnkinfo.h"
#include "tests/support/mail_store.h"
#include "tests/support/process_wait.h"
#include "tests/support/wizard_under_test.h"

using testing_support::Click;
using testing_support::MessageBoxRecorder;
using testing_support::PumpUntil;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// StartMailer counts the launched program as up only once a top-level window of this class can be
// found.
constexpr char16_t kMailerClass[] = u"Outlook Express Browser Class";

// The texts of the error screen, as the customer reads them.
constexpr char kNotCreated[] =
    "メールソフトにアカウントを作成できませんでした。\n"
    "メールソフトの設定をご確認の上、もう一度お試しください。";
// Every RefusedOverwrite case expects this text on the error screen, except StoreFailsOnTheWrite,
// which expects kNotCreated.
constexpr char kUnstorable[] =
    "メールソフトに保存できない文字、または長すぎる値が含まれているため、"
    "アカウントを作成できませんでした。\n既存のアカウントは変更されていません。";

// The defaulted == compares all eight members, so Accounts() results compared as vectors must
// match in order as well as in every value.
struct Account {
    std::u16string name, email, displayName, popServer, smtpServer, userName, password;
    // kMain keeps mail on the server (1) and kOther does not (0), so a mix-up between the two
    // shows in this field too.
    int leaveOnServer = 0;
    bool operator==(const Account&) const = default;
};

// Lets gtest print accounts in failure messages. The display name and SMTP server are left out, so
// two unequal accounts can print the same.
void PrintTo(const Account& a, std::ostream* out) {
    *out << platform::ToUtf8(a.name) << " <" << platform::ToUtf8(a.email) << "> "
         << platform::ToUtf8(a.popServer) << " " << platform::ToUtf8(a.userName) << ":"
         << platform::ToUtf8(a.password) << " leave " << a.leaveOnServer;
}

// Where a test makes kMain the default, DefaultAccount() is compared against its name "Main".
const Account kMain = {u"Main",
                       u"hanako@tk.kelnet.test",
                       u"山田 花子",
                       u"pop.tk.kelnet.test",
                       u"smtp.tk.kelnet.test",
                       u"hanako",
                       u"pw-main",
                       1};
const Account kOther = {u"Other",
                        u"h.yamada@kelmail.example",
                        u"Hanako",
                        u"pop.kelmail.example",
                        u"smtp.kelmail.example",
                        u"h.yamada",
                        u"pw-other",
                        0};

// Each test starts from an empty mail store and with neither desktop shortcut present, and
// TearDown reaps any mail program the test started.
class MailRoad : public testing::Test {
  protected:
    void SetUp() override {
        // SetUp runs Windows major version 6 by default, so tests that do not override it expect
        // the Windowsメール shortcut name and icon_wm.gif. OverwriteRoad switches the version per
        // parameter after this.
        UseWindowsVersion(6);
        testing_support::ClearMailStore();
        // Both shortcut names are removed, so a link left by an earlier test cannot satisfy a
        // later exists check.
        for (const char16_t* name : {u"Windowsメール", u"OutlookExpress"}) {
            fs::remove(platform::HostPath(u"C:\\Desktop\\" + std::u16string(name) + u".lnk"));
        }
    }
    void TearDown() override {
        // mailer_ is positive only while a forked child has not been confirmed ended by
        // MailerEnded. The child is killed and then waited for, so no zombie outlives the test.
        if (mailer_ > 0) {
            kill(mailer_, SIGKILL);
            waitpid(mailer_, nullptr, 0);
        }
        // Resets the hive's before-replace hook to an empty function, so a hook set during one
        // test does not act in the next.
        platform::RegistryHive::Current()->SetBeforeReplaceHook({});
    }

    static void UseWindowsVersion(unsigned major) {
        // Only the major version varies; the minor is always 1.
        platform::WindowsEnvironment::Current().SetVersion({major, 1});
    }

    // Fills the settings the way the wizard's store expects, always with SMTP authentication on.
    // The ASSERT_EQ inside this void helper only returns from Add, so the calling test keeps
    // running after a failed create.
    static void Add(const Account& a, bool makeDefault = false) {
        NewAccountSettings s;
        s.accountName = a.name;
        s.email = a.email;
        s.displayName = a.displayName;
        s.popServer = a.popServer;
        s.smtpServer = a.smtpServer;
        s.userName = a.userName;
        s.password = a.password;
        s.smtpAuth = 1;
        s.leaveOnServer = a.leaveOnServer;
        ASSERT_EQ(STORE_OK, COEAccountManager().CreateAccount(s, makeDefault));
    }

    // The store's accounts, in its order.
    static std::vector<Account> Accounts() {
        // Lists through the same account manager the wizard uses, so the order here is the store's
        // own enumeration order, which the vector comparisons depend on.
        CSmtpAccountList listed;
        COEAccountManager().EnumAccounts(listed);
        std::vector<Account> accounts;
        for (const auto& a : listed) {
            // The POP user name is mapped into Account::userName; the store's other fields pass
            // through under the same names.
            accounts.push_back({a->name, a->email, a->displayName, a->popServer, a->smtpServer,
                                a->popUserName, a->password, a->leaveOnServer});
        }
        return accounts;
    }

    // The values the store keeps for the named account, straight from the hive, and the
    // name of the default account under the key "(default)".
    static std::map<std::u16string, std::u16string> Stored(const std::u16string& name) {
        using namespace platform;
        // The result maps each value name of the matching account to its text, plus the
        // "(default)" entry.
        std::map<std::u16string, std::u16string> values;
        const std::u16string accounts = u"Software\\Microsoft\\Internet Account Manager\\Accounts";
        RegistryHive::Current()->Read([&](const RegistryTree& tree) {
            std::map<std::u16string, std::u16string> names;  // id to name
            // The init-statement loop walks subkey indexes from 0 and stops at the first index for
            // which Subkey returns an empty optional.
            for (std::size_t i = 0; const auto id = tree.Subkey(accounts, i); ++i) {
                const RegistryKey& key = *tree.Find(accounts + u'\\' + *id);
                const auto account = key.FindValue(u"Account Name");
                // Keys without an "Account Name" are skipped entirely and never enter the
                // id-to-name map.
                if (!account) continue;
                names[*id] = account->text;
                // The id-to-name map is filled for every account before the name filter, so the
                // default can be resolved whatever name was asked for. DefaultAccount relies on
                // this.
                if (account->text != name) continue;
                for (const auto& [valueName, value] : key.Values()) {
                    // DWORDs become decimal text, e.g. a Leave Mail On Server of 1 becomes "1",
                    // which is how the Choices cases write their expected values.
                    values[valueName] = value.type == REG_DWORD
                                            ? FromUtf8(std::to_string(value.dword))
                                            : value.text;
                }
            }
            const RegistryKey* manager =
                tree.Find(u"Software\\Microsoft\\Internet Account Manager");
            const auto marked =
                manager ? manager->FindValue(u"Default Mail Account") : std::nullopt;
            // With no manager key or no marker the entry is empty. A marker naming an id not in
            // the map also yields empty, because operator[] inserts an empty name.
            values[u"(default)"] = marked ? names[marked->text] : u"";
            // Read's own result is not checked; only the collected values are returned.
            return ERROR_SUCCESS;
        });
        return values;
    }

    // Sets a text value of the named account in the hive, as the mail program could.
    static void SetStored(const std::u16string& name, const std::u16string& valueName,
                          const std::u16string& text) {
        using namespace platform;
        // Every account key whose name matches gets the value, so duplicates of a name all change.
        // With no match nothing is written and the call still succeeds.
        const std::u16string accounts = u"Software\\Microsoft\\Internet Account Manager\\Accounts";
        const long error = RegistryHive::Current()->Change([&](RegistryTree& tree) {
            for (std::size_t i = 0; const auto id = tree.Subkey(accounts, i); ++i) {
                RegistryKey& key = *tree.Find(accounts + u'\\' + *id);
                const auto account = key.FindValue(u"Account Name");
                if (account && account->text == name) {
                    key.SetValue(valueName, RegistryValue::String(text));
                }
            }
            return ERROR_SUCCESS;
        });
        // As in Add, this ASSERT only returns from the helper.
        ASSERT_EQ(ERROR_SUCCESS, error);
    }

    // An empty name is asked for only to reach the "(default)" entry that Stored always adds.
    static std::u16string DefaultAccount() { return Stored(u"")[u"(default)"]; }

    static fs::path Shortcut(const std::u16string& mailerName) {
        return platform::HostPath(u"C:\\Desktop\\" + mailerName + u".lnk");
    }

    // Starts the stand-in Windows Mail and waits for its window.
    platform::TopLevelWindow StartMailer() {
        const auto& environment = platform::WindowsEnvironment::Current();
        // Installs the mail program files for the current environment before launching, so the
        // executable path below exists.
        EXPECT_TRUE(platform::InstallMailProgramStandIns(environment, KELMORA_MAILER));
        const std::string program = environment.ProgramFiles() / "Windows Mail" / "winmail.exe";
        // mailer_ is set before the wait, so TearDown kills the child even if its window never
        // appears. If execl fails, the child exits with 127.
        mailer_ = fork();
        if (mailer_ == 0) {
            execl(program.c_str(), program.c_str(), nullptr);
            _exit(127);
        }
        platform::TopLevelWindow window;
        // Gives up after 20 seconds and returns an empty window, which RunningMailer's ASSERT_TRUE
        // turns into a test failure.
        PumpUntil([&] { return bool(window = platform::FindWindowW(kMailerClass, nullptr)); }, 20s);
        return window;
    }

    // Zeroes mailer_ only when the child ended within the limit, so TearDown does not signal it
    // again. A zero limit checks that it is still running without waiting.
    bool MailerEnded(std::chrono::seconds limit) {
        if (!testing_support::WaitForExit(mailer_, limit)) return false;
        mailer_ = 0;
        return true;
    }

    pid_t mailer_ = 0;
};

// One overwrite walk: the accounts in the store, the one the list offers first, and how
// the list shows it.
struct Overwrite {
    // Serves as the instantiation name and the whole PrintTo output, so it must contain only
    // characters valid in a test name.
    const char* what;
    unsigned windowsMajor;
    // The first account is made the default and is the one the list offers first; the test
    // overwrites it.
    std::vector<Account> accounts;
    // Holds the account name, a no-break space, the address in parentheses, " - " and the mail
    // program name.
    std::string firstLabel;
    // mailerName names the desktop .lnk file, program is the expected link target, and icon is the
    // file name after /GIFS/ in the finish screen's image.
    std::u16string mailerName, program, icon;
};

void PrintTo(const Overwrite& o, std::ostream* out) { *out << o.what; }

class OverwriteRoad : public MailRoad, public testing::WithParamInterface<Overwrite> {};

// The chosen account is deleted and created again under its name with the values the list
// carried, the companion for the old mail system follows, the shortcut points at the mail
// program and the finish screen shows its icon; the other accounts stay as they were.
TEST_P(OverwriteRoad, RecreatesTheAccountWithItsCompanionAndTheShortcut) {
    const Overwrite& o = GetParam();
    UseWindowsVersion(o.windowsMajor);
    // Only the vector's first element compares equal by address, so exactly that account is
    // created as the default.
    for (const Account& a : o.accounts) Add(a, &a == &o.accounts.front());
    // The recorder is in place before the wizard starts, so any message box during the walk is
    // caught; none is expected.
    MessageBoxRecorder boxes;
    std::string icon;
    // A failing ASSERT inside this lambda only leaves the lambda, so the checks after DoModal
    // still run on whatever state the walk reached.
    WizardUnderTest wizard([&](WizardUnderTest& w) {
        Click(w, "BtnApprove");
        ASSERT_TRUE(w.Shows("page2"));
        EXPECT_EQ(o.firstLabel, w.Page("document.querySelector('#acct_0 label').textContent"));
        EXPECT_EQ(std::to_string(o.accounts.size()), w.Page("items.length"));
        // The odd-values case puts <b> and <i> into the name and display name, so a count of zero
        // shows they were inserted as text.
        EXPECT_EQ("0", w.Page("document.querySelectorAll('#acct_list b, #acct_list i').length"))
            << "values are text, not markup";
        Click(w, "btn_overwrite");
        ASSERT_TRUE(w.Shows("page4"));
        Click(w, "BtnCreate");
        ASSERT_TRUE(w.Shows("page5"));
        // Splits the image source at "/GIFS/", so a source ending ".../GIFS/icon_wm.gif" yields
        // "icon_wm.gif".
        icon = w.Page("document.getElementById('desktopicon').src.split('/GIFS/')[1]");
        // An empty note means the recreated account was made the default, unlike the
        // DefaultRefusingStore test.
        EXPECT_EQ("", w.Page("document.getElementById('finish_note').textContent"));
    });
    wizard.DoModal();

    EXPECT_TRUE(boxes.Shown().empty());
    EXPECT_EQ(platform::ToUtf8(o.icon), icon);
    // For {kMain, kOther} the expected store is Other, then the recreated Main, then a companion
    // named "oldMain" with POP server "old" + "pop.tk.kelnet.test". The companion's other fields
    // equal the original's.
    std::vector<Account> expected(o.accounts.begin() + 1, o.accounts.end());
    expected.push_back(o.accounts.front());
    Account old = o.accounts.front();
    old.name = u"old" + old.name;
    old.popServer = u"old" + old.popServer;
    expected.push_back(old);
    EXPECT_EQ(expected, Accounts());
    // The default stays with the overwritten account's name after it is deleted and created again.
    EXPECT_EQ(o.accounts.front().name, DefaultAccount());

    // A shortcut that cannot be read fails here and prints the reader's output.
    const LnkinfoReport link = RunLnkinfo(Shortcut(o.mailerName));
    ASSERT_TRUE(link.read) << link.output;
    EXPECT_EQ(platform::ToUtf8(o.program), link.Field("Local path"));
    // The working directory is the program path cut at its last backslash, e.g. "C:\Program
    // Files\Windows Mail".
    std::u16string folder = o.program;
    folder.erase(folder.rfind(u'\\'));
    EXPECT_EQ(platform::ToUtf8(folder), link.Field("Working directory"));
}

// The odd-values walk has a single account, so its expected store is just that account followed by
// its "old" companion.
INSTANTIATE_TEST_SUITE_P(
    Walks, OverwriteRoad,
    testing::Values(
        Overwrite{"WindowsMail",
                  6,
                  {kMain, kOther},
                  "Main\u00a0(hanako@tk.kelnet.test) - Windowsメール",
                  u"Windowsメール",
                  u"C:\\Program Files\\Windows Mail\\winmail.exe",
                  u"icon_wm.gif"},
        Overwrite{"OutlookExpressOnWindows5",
                  5,
                  {kMain, kOther},
                  "Main\u00a0(hanako@tk.kelnet.test) - OutlookExpress",
                  u"OutlookExpress",
                  u"C:\\Program Files\\Outlook Express\\msimn.exe",
                  u"icon_oe.gif"},
        Overwrite{"OddValuesComeBackUnchanged",
                  6,
                  {{u"O'Brien \\ <b>&amp;</b> \"q\"", u"o'b@tk.kelnet.test", u"D'isp <i>",
                    u"pop.tk.kelnet.test", u"smtp.tk.kelnet.test", u"o'b", u"p'w\\\"<x>\t", 0}},
                  "O'Brien \\ <b>&amp;</b> \"q\"\u00a0(o'b@tk.kelnet.test) - Windowsメール",
                  u"Windowsメール",
                  u"C:\\Program Files\\Windows Mail\\winmail.exe",
                  u"icon_wm.gif"}),
    [](const auto& info) { return info.param.what; });

// An overwrite that the store cannot take as it is: in every case the error screen says so
// and the store keeps every account, and its default, as they were.
struct RefusedOverwrite {
    const char* what;
    // A value the mail program itself stored for the listed account, beyond what the
    // wizard's store writes; or a change of the page after "上書き".
    std::pair<std::u16string, std::u16string> listed;
    // Script run on the confirmation page to change a field before the create click; empty means
    // no change.
    std::string page;
    // When true, a directory is placed where the hive's temporary file would be written.
    bool storeFails;
    const char* error;
};

void PrintTo(const RefusedOverwrite& r, std::ostream* out) { *out << r.what; }

class RefusedOverwriteRoad : public MailRoad,
                             public testing::WithParamInterface<RefusedOverwrite> {};

TEST_P(RefusedOverwriteRoad, KeepsTheOldAccountWhole) {
    const RefusedOverwrite& r = GetParam();
    Add(kMain, true);
    Add(kOther);
    // The value is written after Add but before the wizard lists accounts, so the list carries it
    // into the overwrite.
    if (!r.listed.first.empty()) SetStored(u"Main", r.listed.first, r.listed.second);
    // Taken after SetStored, so the odd value itself is part of what must survive unchanged.
    const std::vector<Account> before = Accounts();
    const fs::path hive = platform::WindowsEnvironment::Current().RegistryHive();
    // The temporary name is the hive path with ".tmp" appended; a directory there keeps that file
    // from being created.
    const fs::path temporary = hive.string() + ".tmp";
    std::string error;
    WizardUnderTest wizard([&](WizardUnderTest& w) {
        Click(w, "BtnApprove");
        ASSERT_TRUE(w.Shows("page2"));
        Click(w, "btn_overwrite");
        ASSERT_TRUE(w.Shows("page4"));
        if (!r.page.empty()) ASSERT_TRUE(w.Do(r.page));
        // The hive cannot be replaced: its temporary file cannot be made.
        if (r.storeFails) fs::create_directory(temporary);
        Click(w, "BtnCreate");
        ASSERT_TRUE(w.Shows("page_error"));
        error = w.Page("document.getElementById('errpane').textContent");
    });
    wizard.DoModal();
    // Removed after the walk so later tests can replace the hive again; fs::remove on an absent
    // path does nothing.
    fs::remove(temporary);

    EXPECT_EQ(r.error, error);
    EXPECT_EQ(before, Accounts());
    // The default must still be Main, which was the default before the walk.
    EXPECT_EQ(u"Main", DefaultAccount());
    EXPECT_FALSE(fs::exists(Shortcut(u"Windowsメール")));
}

// 128 'x' characters for PopServerOf128Bytes. The listed cases likewise reach or pass 128: a
// 130-character password, a 128-character login, and a 125-character POP server whose companion
// value "old" + 125 characters comes to 128.
const std::string k128(128, 'x');

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedOverwriteRoad,
    testing::Values(
        RefusedOverwrite{"ListedPasswordOf130Bytes",
                         {u"POP3 Password", std::u16string(130, u'p')},
                         "",
                         false,
                         kUnstorable},
        RefusedOverwrite{"ListedLoginOf128Bytes",
                         {u"POP3 User Name", std::u16string(128, u'u')},
                         "",
                         false,
                         kUnstorable},
        RefusedOverwrite{"ListedAddressOf64Kanji",
                         {u"SMTP Email Address", std::u16string(64, u'山')},
                         "",
                         false,
                         kUnstorable},
        RefusedOverwrite{"ListedPopServerTooLongForTheCompanion",
                         {u"POP3 Server", std::u16string(125, u'p')},
                         "",
                         false,
                         kUnstorable},
        RefusedOverwrite{"PopServerOf128Bytes",
                         {},
                         "document.getElementById('popserver').value = '" + k128 + "';",
                         false,
                         kUnstorable},
        RefusedOverwrite{"SmtpServerWithMinusSign",
                         {},
                         "document.getElementById('smtpserver').value = 'smtp\u2212a.test';",
                         false,
                         kUnstorable},
        RefusedOverwrite{"AddressWithYenSign",
                         {},
                         "document.getElementById('email').value = 'ta\u00a5ro@tk.kelnet.test';",
                         false,
                         kUnstorable},
        RefusedOverwrite{"PasswordOutsideTheCodePage",
                         {},
                         "document.getElementById('password').value = 'pa€ss';",
                         false,
                         kUnstorable},
        RefusedOverwrite{"LoginWithOverline",
                         {},
                         "document.getElementById('popaccount').value = 'hanako\u203e';",
                         false,
                         kUnstorable},
        RefusedOverwrite{"NameWithEmDash",
                         {},
                         "document.getElementById('displayname').value = '山田\u2014花子';",
                         false,
                         kUnstorable},
        RefusedOverwrite{"StoreFailsOnTheWrite", {}, "", true, kNotCreated}),
    [](const auto& info) { return info.param.what; });

// A store that saves the account but cannot make it the default.
class DefaultRefusingStore : public CAccountManager {
  public:
    // The account is always created without default, so the store's default never moves. Because
    // && binds tighter than ?:, STORE_NOT_MADE_DEFAULT replaces the result only when creation
    // succeeded and a default was asked for; any other result passes through.
    int CreateAccount(const NewAccountSettings& s, bool makeDefault) override {
        const int created = store_.CreateAccount(s, false);
        return created == STORE_OK && makeDefault ? STORE_NOT_MADE_DEFAULT : created;
    }
    // The companion keeps the requested default flag, unlike CreateAccount.
    int CreateOldAccount(const NewAccountSettings& s, bool d) override {
        return store_.CreateOldAccount(s, d);
    }
    int EnumAccounts(CSmtpAccountList& list) override { return store_.EnumAccounts(list); }
    int UpdateSmtpSettings(std::u16string_view n, std::u16string_view h, int p) override {
        return store_.UpdateSmtpSettings(n, h, p);
    }
    // Ignored on purpose, so no call can mark an account as default through this store.
    void SetDefaultAccount(std::u16string_view) override {}
    bool AccountExists(std::u16string_view n) override { return store_.AccountExists(n); }
    int DeleteAccount(std::u16string_view n) override { return store_.DeleteAccount(n); }
    int Open() override { return store_.Open(); }
    void Close() override { store_.Close(); }
    int SetEmailAddress(std::u16string_view k, std::u16string_view a) override {
        return store_.SetEmailAddress(k, a);
    }
    // Does nothing and never reaches store_.
    void DeleteProfile() override {}
    int CheckSettings(const NewAccountSettings& s, bool old) override {
        return store_.CheckSettings(s, old);
    }
    int BeginChanges() override { return store_.BeginChanges(); }
    int EndChanges(bool keep) override { return store_.EndChanges(keep); }

  private:
    // All the calls not overridden with empty bodies reach this manager, so accounts really land
    // in the store.
    COEAccountManager store_;
};

TEST_F(MailRoad, AnAccountThatCouldNotBeMadeTheDefaultIsReportedCreatedWithANote) {
    Add(kMain, true);
    std::string note;
    WizardUnderTest wizard([&](WizardUnderTest& w) {
        Click(w, "BtnApprove");
        ASSERT_TRUE(w.Shows("page2"));
        // The store is swapped only after the list screen, so listing used the wizard's own store
        // and only later calls reach the refusing one.
        w.store = std::make_unique<DefaultRefusingStore>();
        Click(w, "btn_overwrite");
        ASSERT_TRUE(w.Shows("page4"));
        Click(w, "BtnCreate");
        ASSERT_TRUE(w.Shows("page5"));
        note = w.Page("document.getElementById('finish_note').textContent");
    });
    wizard.DoModal();
    EXPECT_EQ(
        "ただし、このアカウントを既定のアカウントにできませんでした。"
        "メールソフトで既定のアカウントに設定してください。",
        note);
    // Main is recreated first and its companion oldMain follows, as in the overwrite walks.
    ASSERT_EQ(2u, Accounts().size());
    EXPECT_EQ(u"Main", Accounts()[0].name);
    EXPECT_EQ(u"oldMain", Accounts()[1].name);
    // Empty because no existing account is marked as default once Main was deleted and recreated.
    EXPECT_EQ(u"", DefaultAccount());
    // The missing default does not stop the shortcut from being made.
    EXPECT_TRUE(fs::exists(Shortcut(u"Windowsメール"))) << "the flow went on to the shortcut";
}

// What the confirmation screen's choices do to the stored account of a new address.
struct Choices {
    const char* what;
    // The three flags are the choices set on the input page: default account, leave a copy on the
    // server, and IMAP instead of POP.
    bool makeDefault;
    bool leaveCopy;
    bool imap;
    // What the store then holds.
    std::u16string defaultAccount;
    std::map<std::u16string, std::u16string> values;
    // Value names that must not be stored for the new account.
    std::vector<std::u16string> absent;
};

void PrintTo(const Choices& c, std::ostream* out) { *out << c.what; }

class ConfirmationChoices : public MailRoad, public testing::WithParamInterface<Choices> {};

TEST_P(ConfirmationChoices, DecideTheStoredAccount) {
    const Choices& c = GetParam();
    // Other is the existing default, so a new account not made the default leaves "Other" marked.
    Add(kOther, true);
    std::string confirmed;
    WizardUnderTest wizard([&](WizardUnderTest& w) {
        Click(w, "BtnApprove");
        ASSERT_TRUE(w.Shows("page2"));
        ASSERT_TRUE(w.Do("createNew();"));
        ASSERT_TRUE(w.Shows("page3"));
        // As the customer sets them: clicks on the boxes and the radio buttons.
        if (!c.makeDefault) Click(w, "defaultaccount");
        if (c.leaveCopy) Click(w, "servercopy");
        // Index 1 selects the second popimap radio button.
        if (c.imap) Click(w, "popimap", 1);
        ASSERT_TRUE(w.TypeForm("new@tk.kelnet.test", "pw-new", "新規 太郎"));
        ASSERT_TRUE(w.Do("changePage('confirm');"));
        ASSERT_TRUE(w.Shows("page4"));
        confirmed = w.Page(
            "document.getElementById('d_default').textContent + '|' + "
            "document.getElementById('d_servercopy').textContent");
        Click(w, "BtnCreate");
        ASSERT_TRUE(w.Shows("page5"));
    });
    wizard.DoModal();

    // With IMAP the server-copy line stays empty even when the box was ticked, and
    // ImapCannotLeaveACopy also expects Leave Mail On Server "0".
    EXPECT_EQ(std::string(c.makeDefault ? "\u00a0既定のアカウントとして使用する" : "") + "|" +
                  (c.leaveCopy && !c.imap ? "\u00a0サーバーにメッセージのコピーを置く" : ""),
              confirmed);
    const auto stored = Stored(u"new@tk.kelnet.test");
    EXPECT_EQ(c.defaultAccount, stored.at(u"(default)"));
    for (const auto& [name, value] : c.values) {
        // A missing value prints as "(none)", so an absent value and a wrong value read
        // differently in the failure.
        EXPECT_EQ(platform::ToUtf8(value),
                  stored.contains(name) ? platform::ToUtf8(stored.at(name)) : "(none)")
            << platform::ToUtf8(name);
    }
    for (const std::u16string& name : c.absent) {
        EXPECT_FALSE(stored.contains(name)) << platform::ToUtf8(name);
    }
    // Only Other and the new account, with no "old" companion.
    EXPECT_EQ(2u, Accounts().size()) << "no companion for a new address";
}

INSTANTIATE_TEST_SUITE_P(Cases, ConfirmationChoices,
                         testing::Values(Choices{"PopAsTheDefault",
                                                 true,
                                                 false,
                                                 false,
                                                 u"new@tk.kelnet.test",
                                                 {{u"POP3 Server", u"pop.tk.kelnet.test"},
                                                  {u"POP3 User Name", u"new"},
                                                  {u"POP3 Password", u"pw-new"},
                                                  {u"Leave Mail On Server", u"0"}},
                                                 {u"IMAP Server", u"IMAP User Name"}},
                                         Choices{"PopNotTheDefaultLeavingACopy",
                                                 false,
                                                 true,
                                                 false,
                                                 u"Other",
                                                 {{u"POP3 Server", u"pop.tk.kelnet.test"},
                                                  {u"Leave Mail On Server", u"1"}},
                                                 {u"IMAP Server"}},
                                         Choices{"ImapCannotLeaveACopy",
                                                 true,
                                                 true,
                                                 true,
                                                 u"new@tk.kelnet.test",
                                                 {{u"IMAP Server", u"pop.tk.kelnet.test"},
                                                  {u"IMAP User Name", u"new"},
                                                  {u"IMAP Password", u"pw-new"},
                                                  {u"Leave Mail On Server", u"0"}},
                                                 {u"POP3 Server", u"POP3 User Name",
                                                  u"POP3 Password"}}),
                         [](const auto& info) { return info.param.what; });

// With no account to list, the approve click leads straight to the input screen.
TEST_F(MailRoad, AnEmptyStoreGoesStraightToTheInputScreen) {
    WizardUnderTest wizard([&](WizardUnderTest& w) {
        Click(w, "BtnApprove");
        EXPECT_TRUE(w.Shows("page3"));
        EXPECT_EQ("3", w.Page("document.getElementById('pageinfo').textContent"));
    });
    wizard.DoModal();
}

TEST_F(MailRoad, NewAccountDeletesTheMarkedNamesAndItsNamesake) {
    // Four accounts, including one named like the new address, so the test can see which of them
    // the create removes.
    for (const char16_t* name : {u"A", u"B", u"C", u"new@tk.kelnet.test"}) {
        Account a = kOther;
        a.name = name;
        Add(a);
    }
    WizardUnderTest wizard([&](WizardUnderTest& w) {
        Click(w, "BtnApprove");
        ASSERT_TRUE(w.Shows("page2"));
        ASSERT_TRUE(w.Do("createNew();"));
        ASSERT_TRUE(w.TypeForm("new@tk.kelnet.test", "pw-new", "新規"));
        // The marked names are set after moving to the confirmation page, with empty entries
        // between them.
        ASSERT_TRUE(
            w.Do("changePage('confirm'); acct_tobe_deleted = {a: 'A', b: '', c: 'B', d: ''};"));
        Click(w, "BtnCreate");
        ASSERT_TRUE(w.Shows("page5"));
    });
    wizard.DoModal();

    // The marked values are joined in the order a, b, c, d with tabs, and the empty ones are kept:
    // "A", "", "B", "" gives "A\t\tB\t".
    EXPECT_EQ(u"A\t\tB\t", wizard.delete_account);
    const std::vector<Account> accounts = Accounts();
    // A and B are gone, C stays, and the namesake is replaced by the new account rather than kept
    // beside it.
    ASSERT_EQ(2u, accounts.size());
    EXPECT_EQ(u"C", accounts[0].name);
    EXPECT_EQ(u"new@tk.kelnet.test", accounts[1].name);
    EXPECT_EQ(u"pop.tk.kelnet.test", accounts[1].popServer) << "the new one, not its namesake";
    EXPECT_EQ(u"new", accounts[1].userName);
    EXPECT_EQ(u"pw-new", accounts[1].password);
}

// The question about the running mail program, answered either way.
struct CloseAnswer {
    const char* what;
    // The answer the recorder gives to the message boxes.
    int answer;
    int result;  // of the wizard
    // Box texts expected in the order they were shown.
    std::vector<std::u16string> boxes;
    bool mailerEnds;
};

void PrintTo(const CloseAnswer& c, std::ostream* out) { *out << c.what; }

class RunningMailer : public MailRoad, public testing::WithParamInterface<CloseAnswer> {};

TEST_P(RunningMailer, IsClosedOnlyWhenTheCustomerAgrees) {
    const CloseAnswer& c = GetParam();
    // One account exists, so the walk can reach the list screen once the mail program is closed.
    Add(kMain);
    ASSERT_TRUE(StartMailer());
    MessageBoxRecorder boxes;
    boxes.Answer(c.answer);
    std::string screen;
    WizardUnderTest wizard([&](WizardUnderTest& w) {
        Click(w, "BtnApprove");
        // Waits until the wizard is ending or shows the list screen, whichever comes first.
        EXPECT_TRUE(PumpUntil([&] { return w.Ending() || w.Screen() == "page2"; }));
        screen = w.Screen();
    });
    EXPECT_EQ(c.result, wizard.DoModal());
    std::vector<std::u16string> shown;
    for (const auto& box : boxes.Shown()) shown.push_back(box.text);
    EXPECT_EQ(c.boxes, shown);
    // Only the first box, the close question, has its flags checked.
    EXPECT_EQ(platform::MB_YESNO | platform::MB_ICONINFORMATION, boxes.Shown().at(0).flags);
    // After Yes the program gets ten seconds to exit; after No it must still be running at once,
    // and TearDown then kills it.
    EXPECT_EQ(c.mailerEnds, MailerEnded(c.mailerEnds ? 10s : 0s));
    EXPECT_EQ(c.mailerEnds ? "page2" : "page1", screen);
    // Neither answer changes the store.
    EXPECT_EQ(1u, Accounts().size());
}

INSTANTIATE_TEST_SUITE_P(
    Answers, RunningMailer,
    testing::Values(CloseAnswer{"Yes",
                                platform::IDYES,
                                WizardUnderTest::kStepsEnded,
                                {u"現在起動中の Windowsメールを終了してもよろしいですか？"},
                                true},
                    CloseAnswer{
                        "No",
                        platform::IDNO,
                        platform::IDCANCEL,
                        {u"現在起動中の Windowsメールを終了してもよろしいですか？",
                         u"設定を行うにはメーラーの終了が必要です。設定をキャンセルします。"},
                        false}),
    [](const auto& info) { return info.param.what; });

TEST_F(MailRoad, AStoreThatCannotBeWrittenShowsTheErrorScreenNotTheFinish) {
    // Creates the hive file so there is something to copy and later damage.
    Add(kOther);  // the hive exists
    const fs::path hive = platform::WindowsEnvironment::Current().RegistryHive();
    const fs::path saved = hive.string() + ".saved";
    fs::copy_file(hive, saved, fs::copy_options::overwrite_existing);
    // The file gets a header and an unterminated section line.
    const std::string damaged =
        "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\nbroken";

    std::string error;
    WizardUnderTest wizard([&](WizardUnderTest& w) {
        Click(w, "BtnApprove");
        ASSERT_TRUE(w.Shows("page2"));
        // The store breaks after it was listed (a store that cannot be read at all is not
        // offered for a new account).
        std::ofstream(hive, std::ios::binary | std::ios::trunc) << damaged;
        ASSERT_TRUE(w.Do("createNew();"));
        ASSERT_TRUE(w.TypeForm("new@tk.kelnet.test", "pw", "新規"));
        ASSERT_TRUE(w.Do("changePage('confirm');"));
        Click(w, "BtnCreate");
        ASSERT_TRUE(w.Shows("page_error"));
        error = w.Page("document.getElementById('errpane').textContent");
    });
    wizard.DoModal();

    std::ifstream in(hive, std::ios::binary);
    const std::string after((std::istreambuf_iterator<char>(in)), {});
    // The hive is restored before the checks, so later tests get a readable store even when a
    // check here fails.
    fs::rename(saved, hive);
    // The failed write left the damaged file exactly as it was, not replaced.
    EXPECT_EQ(damaged, after) << "the damaged hive is left as it was";
    EXPECT_EQ(kNotCreated, error);
    EXPECT_FALSE(fs::exists(Shortcut(u"Windowsメール")));
}

}  // namespace
