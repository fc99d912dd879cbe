// The Windows Mail road end to end in the real window: terms, the account list, overwrite or
// new account, the account written into the store, the shortcut on the desktop.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "app/string_table.h"
#include "platform/files/windows_environment.h"
#include "platform/files/windows_paths.h"
#include "platform/text/text.h"
#include "platform/windows/top_level_windows.h"
#include "standins/installer/mail_program_standins.h"
#include "stores/new_account_settings.h"
#include "stores/oe_account_manager.h"
#include "stores/smtp_account.h"
#include "tests/support/dialog_driver.h"
#include "tests/support/wizard_under_test.h"

using testing_support::Click;
using testing_support::MessageBoxRecorder;
using testing_support::PumpUntil;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr char16_t kMailerClass[] = u"Outlook Express Browser Class";

struct Account {
    std::u16string name, email, displayName, popServer, smtpServer, userName, password;
    int leaveOnServer = 0;
};

class WindowsMailRoad : public testing::Test {
  protected:
    void SetUp() override {
        platform::WindowsEnvironment::Current().SetVersion({6, 1});
        COEAccountManager store;
        CSmtpAccountList accounts;
        store.EnumAccounts(accounts);
        for (const auto& account : accounts) store.DeleteAccount(account->name);
        fs::remove(Shortcut());
    }
    void TearDown() override {
        if (mailer_ > 0) {
            kill(mailer_, SIGKILL);
            waitpid(mailer_, nullptr, 0);
        }
    }

    static void Add(const Account& a) {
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
        COEAccountManager().CreateAccount(s, false);
    }

    // The store's accounts, in its order.
    static std::vector<Account> Accounts() {
        CSmtpAccountList listed;
        COEAccountManager().EnumAccounts(listed);
        std::vector<Account> accounts;
        for (const auto& a : listed) {
            accounts.push_back({a->name, a->email, a->displayName, a->popServer, a->smtpServer,
                                a->popUserName, a->password, a->leaveOnServer});
        }
        return accounts;
    }

    static std::vector<std::u16string> Names() {
        std::vector<std::u16string> names;
        for (const Account& a : Accounts()) names.push_back(a.name);
        return names;
    }

    static fs::path Shortcut() { return platform::HostPath(u"C:\\Desktop\\Windowsメール.lnk"); }

    // Starts the stand-in Windows Mail and waits for its window.
    platform::TopLevelWindow StartMailer() {
        const auto& environment = platform::WindowsEnvironment::Current();
        EXPECT_TRUE(platform::InstallMailProgramStandIns(environment, KELMORA_MAILER));
        const std::string program = environment.ProgramFiles() / "Windows Mail" / "winmail.exe";
        mailer_ = fork();
        if (mailer_ == 0) {
            execl(program.c_str(), program.c_str(), nullptr);
            _exit(127);
        }
        const auto end = std::chrono::steady_clock::now() + 20s;
        while (std::chrono::steady_clock::now() < end) {
            if (auto window = platform::FindWindowW(kMailerClass, nullptr)) return window;
            std::this_thread::sleep_for(20ms);
        }
        return {};
    }

    bool MailerEnded(std::chrono::seconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        do {
            if (waitpid(mailer_, nullptr, WNOHANG) == mailer_) {
                mailer_ = 0;
                return true;
            }
            std::this_thread::sleep_for(20ms);
        } while (std::chrono::steady_clock::now() < end);
        return false;
    }

    static bool ShowsScreen(WizardUnderTest& w, const std::string& screen) {
        return PumpUntil([&] { return w.Screen() == screen; });
    }

    pid_t mailer_ = 0;
};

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

}  // namespace

TEST_F(WindowsMailRoad, OverwriteRecreatesTheAccountWithItsOldCompanionAndTheShortcut) {
    Add(kMain);
    Add(kOther);
    std::string icon;
    WizardUnderTest wizard([&](WizardUnderTest& w) {
        Click(w, "BtnApprove");
        ASSERT_TRUE(ShowsScreen(w, "page2"));
        EXPECT_EQ("Main\u00a0(hanako@tk.kelnet.test) - Windowsメール",
                  w.Page("document.querySelector('#acct_0 label').textContent"));
        EXPECT_EQ("2", w.Page("items.length"));
        Click(w, "btn_overwrite");
        ASSERT_TRUE(ShowsScreen(w, "page4"));
        Click(w, "BtnCreate");
        ASSERT_TRUE(ShowsScreen(w, "page5"));
        icon = w.Page("document.getElementById('desktopicon').src.split('/GIFS/')[1]");
    });
    wizard.DoModal();

    EXPECT_EQ("icon_wm.gif", icon);
    const std::vector<Account> accounts = Accounts();
    ASSERT_EQ(3u, accounts.size());
    EXPECT_EQ(u"Other", accounts[0].name) << "untouched, first in the store now";
    const Account& main = accounts[1];
    EXPECT_EQ(kMain.name, main.name);
    EXPECT_EQ(kMain.email, main.email);
    EXPECT_EQ(kMain.displayName, main.displayName);
    EXPECT_EQ(kMain.popServer, main.popServer);
    EXPECT_EQ(kMain.smtpServer, main.smtpServer);
    EXPECT_EQ(kMain.userName, main.userName);
    EXPECT_EQ(kMain.password, main.password);
    EXPECT_EQ(1, main.leaveOnServer);
    const Account& old = accounts[2];
    EXPECT_EQ(u"oldMain", old.name);
    EXPECT_EQ(u"oldpop.tk.kelnet.test", old.popServer);
    EXPECT_EQ(kMain.password, old.password);
    EXPECT_TRUE(fs::exists(Shortcut()));
}

TEST_F(WindowsMailRoad, OddValuesReachThePageAndComeBackUnchanged) {
    const Account odd = {u"O'Brien \\ <b>&amp;</b> \"q\"",
                         u"o'b@tk.kelnet.test",
                         u"D'isp <i>",
                         u"pop.tk.kelnet.test",
                         u"smtp.tk.kelnet.test",
                         u"o'b",
                         u"p'w\\\"<x>\t",
                         0};
    Add(odd);
    MessageBoxRecorder boxes;
    std::string shown;
    WizardUnderTest wizard([&](WizardUnderTest& w) {
        Click(w, "BtnApprove");
        ASSERT_TRUE(ShowsScreen(w, "page2"));
        shown = w.Page(
            "JSON.stringify([items[0].name, items[0].dispname, items[0].email,"
            " items[0].popusername, items[0].pass, items[0].leaveonserver])");
        EXPECT_EQ("0", w.Page("document.querySelectorAll('#acct_list b, #acct_list i').length"));
        Click(w, "btn_overwrite");
        ASSERT_TRUE(ShowsScreen(w, "page4"));
        Click(w, "BtnCreate");
        ASSERT_TRUE(ShowsScreen(w, "page5"));
    });
    wizard.DoModal();

    EXPECT_EQ(R"(["O'Brien \\ <b>&amp;</b> \"q\"","D'isp <i>","o'b@tk.kelnet.test","o'b",)"
              R"("p'w\\\"<x>\t","0"])",
              shown);
    EXPECT_TRUE(boxes.Shown().empty());
    const std::vector<Account> accounts = Accounts();
    ASSERT_EQ(2u, accounts.size());
    EXPECT_EQ(odd.name, accounts[0].name);
    EXPECT_EQ(odd.password, accounts[0].password);
    EXPECT_EQ(odd.displayName, accounts[0].displayName);
    EXPECT_EQ(u"old" + odd.name, accounts[1].name);
}

TEST_F(WindowsMailRoad, AnEmptyStoreGoesStraightToTheInputScreen) {
    WizardUnderTest wizard([&](WizardUnderTest& w) {
        Click(w, "BtnApprove");
        EXPECT_TRUE(ShowsScreen(w, "page3"));
        EXPECT_EQ("3", w.Page("document.getElementById('pageinfo').textContent"));
    });
    wizard.DoModal();
}

TEST_F(WindowsMailRoad, NewAccountDeletesTheMarkedNamesAndItsNamesake) {
    for (const char16_t* name : {u"A", u"B", u"C", u"new@tk.kelnet.test"}) {
        Account a = kOther;
        a.name = name;
        Add(a);
    }
    WizardUnderTest wizard([&](WizardUnderTest& w) {
        Click(w, "BtnApprove");
        ASSERT_TRUE(ShowsScreen(w, "page2"));
        w.Do(
            "createNew();"
            "document.getElementById('email').value = 'new@tk.kelnet.test';"
            "document.getElementById('pw_show').value = 'pw-new';"
            "document.getElementById('displayname').value = '新規';"
            "checkValue(); changePage('confirm');"
            "acct_tobe_deleted = {a: 'A', b: '', c: 'B', d: ''};");
        Click(w, "BtnCreate");
        ASSERT_TRUE(ShowsScreen(w, "page5"));
    });
    wizard.DoModal();

    EXPECT_EQ(u"A\t\tB\t", wizard.delete_account);
    const std::vector<Account> accounts = Accounts();
    ASSERT_EQ(2u, accounts.size());
    EXPECT_EQ(u"C", accounts[0].name);
    EXPECT_EQ(u"new@tk.kelnet.test", accounts[1].name);
    EXPECT_EQ(u"pop.tk.kelnet.test", accounts[1].popServer) << "the new one, not its namesake";
    EXPECT_EQ(u"new", accounts[1].userName);
    EXPECT_EQ(u"pw-new", accounts[1].password);
}

TEST_F(WindowsMailRoad, ARunningMailProgramIsClosedWhenTheCustomerAgrees) {
    Add(kMain);
    ASSERT_TRUE(StartMailer());
    MessageBoxRecorder boxes;
    boxes.Answer(platform::IDYES);
    WizardUnderTest wizard([&](WizardUnderTest& w) {
        Click(w, "BtnApprove");
        EXPECT_TRUE(ShowsScreen(w, "page2"));
    });
    wizard.DoModal();
    ASSERT_EQ(1u, boxes.Shown().size());
    EXPECT_EQ(u"現在起動中の Windowsメールを終了してもよろしいですか？", boxes.Shown()[0].text);
    EXPECT_EQ(platform::MB_YESNO | platform::MB_ICONINFORMATION, boxes.Shown()[0].flags);
    EXPECT_TRUE(MailerEnded(10s));
}

TEST_F(WindowsMailRoad, ARefusalToCloseTheMailProgramEndsTheWizard) {
    Add(kMain);
    ASSERT_TRUE(StartMailer());
    MessageBoxRecorder boxes;
    boxes.Answer(platform::IDNO);
    WizardUnderTest wizard([&](WizardUnderTest& w) {
        Click(w, "BtnApprove");
        PumpUntil([&] { return boxes.Shown().size() == 2; });
        PumpUntil([] { return false; }, 200ms);
    });
    EXPECT_EQ(platform::IDCANCEL, wizard.DoModal());
    ASSERT_EQ(2u, boxes.Shown().size());
    EXPECT_EQ(u"設定を行うにはメーラーの終了が必要です。設定をキャンセルします。",
              boxes.Shown()[1].text);
    EXPECT_FALSE(MailerEnded(0s)) << "the mail program was left running";
    EXPECT_EQ(1u, Accounts().size());
}

TEST_F(WindowsMailRoad, AStoreThatCannotBeWrittenShowsTheErrorScreenNotTheFinish) {
    Add(kOther);  // the hive exists
    const fs::path hive = platform::WindowsEnvironment::Current().RegistryHive();
    const fs::path saved = hive.string() + ".saved";
    fs::copy_file(hive, saved, fs::copy_options::overwrite_existing);
    const std::string damaged =
        "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\nbroken";

    std::string error;
    WizardUnderTest wizard([&](WizardUnderTest& w) {
        Click(w, "BtnApprove");
        ASSERT_TRUE(ShowsScreen(w, "page2"));
        // The store breaks after it was listed (a store that cannot be read at all is not
        // offered for a new account).
        std::ofstream(hive, std::ios::binary | std::ios::trunc) << damaged;
        w.Do(
            "createNew();"
            "document.getElementById('email').value = 'new@tk.kelnet.test';"
            "document.getElementById('pw_show').value = 'pw';"
            "document.getElementById('displayname').value = '新規';"
            "checkValue(); changePage('confirm');");
        Click(w, "BtnCreate");
        ASSERT_TRUE(ShowsScreen(w, "page_error"));
        error = w.Page("document.getElementById('errpane').textContent");
    });
    wizard.DoModal();

    std::ifstream in(hive, std::ios::binary);
    const std::string after((std::istreambuf_iterator<char>(in)), {});
    fs::rename(saved, hive);
    EXPECT_EQ(damaged, after) << "the damaged hive is left as it was";
    EXPECT_EQ(platform::ToUtf8(IDS_ACCOUNT_NOT_CREATED), error);
    EXPECT_FALSE(fs::exists(Shortcut()));
}
