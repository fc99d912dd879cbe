// The new-account road end to end against the local provider, in the real window, driven
// through the display: input, 次へ, the server check, the own-domain lookup, the
// confirmation, 設定する, the account in the store; and the roads back from a wrong
// password and from servers that refuse.

#include <gtest/gtest.h>
#include <net/if.h>
#include <sched.h>
#include <sys/mount.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "platform/files/windows_environment.h"
#include "platform/text/text.h"
#include "platform/windows/user_interface_wait.h"
#include "stores/outlook_express/oe_account_manager.h"
#include "stores/smtp_account.h"
#include "tests/support/dialog_driver.h"
#include "tests/support/dovecot_log.h"
#include "tests/support/local_provider.h"
#include "tests/support/scripted_server.h"
#include "tests/support/silent_name_server.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wizard_under_test.h"
#include "tests/support/x_input.h"

using testing_support::Expect;
using testing_support::Hold;
using testing_support::MessageBoxRecorder;
using testing_support::MouseClick;
using testing_support::Pause;
using testing_support::PumpUntil;
using testing_support::ScriptedServer;
using testing_support::Send;
using testing_support::TypeAccountInput;
using testing_support::TypeInto;
using Lines = std::vector<std::string>;

namespace {

class NewAccountRoad : public testing::Test {
  protected:
    void SetUp() override {
        SKIP_WITHOUT_LOCAL_PROVIDER();
        lookupLog_ = LocalProviderDir() / "lookup.log";
        platform::WindowsEnvironment::Current().SetVersion({6, 1});
        COEAccountManager store;
        CSmtpAccountList accounts;
        store.EnumAccounts(accounts);
        for (const auto& account : accounts) store.DeleteAccount(account->name);
    }

    std::string LookupLog() const {
        std::ifstream in(lookupLog_);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    // The password field that is showing (the page can show the text or hide it).
    static std::string PasswordField(WizardUnderTest& w) {
        return w.Page("document.getElementById('spw_show').style.display") == "none" ? "#pw_hide"
                                                                                     : "#pw_show";
    }

    // Terms accepted, an empty store: the input screen, filled in by typing.
    static void TypeInput(WizardUnderTest& w, const std::string& address,
                          const std::string& password) {
        ASSERT_TRUE(MouseClick(w, "#BtnApprove"));
        ASSERT_TRUE(w.Shows("page3"));
        ASSERT_TRUE(TypeAccountInput(w, address, password, "Taro Yamada"));
    }

    // The address's POP server is the test's own, on 127.0.0.2 port 110 (the provider's
    // Dovecot listens on 127.0.0.1); the SMTP server stays the provider's.
    static void UseTheTestsPopServer(WizardUnderTest& w) {
        ASSERT_TRUE(
            w.Do("const table = getServerParam;"
                 "getServerParam = a => Object.assign(table(a), {popserver: '127.0.0.2'});"));
    }
    // A POP server for the port probe and the logins of up to four connections: greeting,
    // CAPA (not known: no STARTTLS), user, then `afterPass` as the reply to the password, and
    // whatever follows.
    static std::vector<testing_support::ServerStep> PopDialogue(
        std::vector<testing_support::ServerStep> afterPass) {
        std::vector<testing_support::ServerStep> steps = {Send("+OK\r\n"),          Expect(),
                                                          Send("-ERR no CAPA\r\n"), Expect(),
                                                          Send("+OK\r\n"),          Expect()};
        steps.insert(steps.end(), afterPass.begin(), afterPass.end());
        return steps;
    }

    std::filesystem::path lookupLog_;
};

}  // namespace

TEST_F(NewAccountRoad, OwnDomainChoicesThenTheAccountInTheStore) {
    const std::size_t logged = LookupLog().size();
    MessageBoxRecorder boxes;
    WizardUnderTest wizard([&](WizardUnderTest& w) {
        TypeInput(w, "taro@tk.kelnet.test", "Taro-2026");
        ASSERT_TRUE(MouseClick(w, "#BtnCheck"));
        ASSERT_TRUE(w.Shows("page4"));
        EXPECT_EQ(
            "taro@tk.kelnet.test|info@yamada-shoten.example (独自ドメインが選択できます）|"
            "shop@yamada-shoten.example (独自ドメインが選択できます）",
            w.Page("Array.from(document.querySelectorAll('#d_email label'))"
                   ".map(l => l.textContent).join('|')"));
        EXPECT_EQ("hidden", w.Page("document.getElementById('wnd_info').style.visibility"));
        // The customer sends from the first own-domain address.
        ASSERT_TRUE(MouseClick(w, "#rd_sub0"));
        ASSERT_TRUE(PumpUntil([&] { return w.Page("rd_sub0.checked") == "true"; }));
        ASSERT_TRUE(MouseClick(w, "#BtnCreate"));
        ASSERT_TRUE(w.Shows("page5"));
    });
    wizard.DoModal();
    EXPECT_TRUE(boxes.Shown().empty());
    const std::string log = LookupLog().substr(logged);
    EXPECT_EQ(0u, log.find("key=")) << log;
    EXPECT_EQ(1, std::count(log.begin(), log.end(), '\n')) << "one lookup: " << log;

    CSmtpAccountList accounts;
    COEAccountManager().EnumAccounts(accounts);
    ASSERT_EQ(1u, accounts.size());
    EXPECT_EQ(u"info@yamada-shoten.example", accounts[0]->email);
    EXPECT_EQ(u"Taro Yamada", accounts[0]->displayName);
    EXPECT_EQ(u"pop.tk.kelnet.test", accounts[0]->popServer);
    EXPECT_EQ(u"smtp.tk.kelnet.test", accounts[0]->smtpServer);
    EXPECT_EQ(u"taro", accounts[0]->popUserName);
    EXPECT_EQ(u"Taro-2026", accounts[0]->password);
}

TEST_F(NewAccountRoad, AWrongPasswordKeepsTheInputAndASecondCheckGoesOn) {
    const std::size_t logged = LookupLog().size();
    MessageBoxRecorder boxes;
    WizardUnderTest wizard([&](WizardUnderTest& w) {
        TypeInput(w, "jiro@kelmail.example", "not-his");
        ASSERT_TRUE(MouseClick(w, "#BtnCheck"));
        ASSERT_TRUE(PumpUntil([&] { return boxes.Shown().size() == 1; }, std::chrono::seconds(25)));
        EXPECT_EQ(u"メールアドレス、またはパスワードが間違っています", boxes.Shown()[0].text);
        EXPECT_EQ(platform::MB_OK | platform::MB_ICONINFORMATION, boxes.Shown()[0].flags);
        EXPECT_EQ("page3", w.Screen());
        EXPECT_EQ("hidden", w.Page("document.getElementById('wnd_info').style.visibility"));
        EXPECT_EQ("jiro@kelmail.example", w.Page("document.getElementById('email').value"));
        EXPECT_EQ("not-his", w.Page("document.querySelector('" + PasswordField(w) + "').value"));

        ASSERT_TRUE(TypeInto(w, PasswordField(w), "Jiro-2026"));
        ASSERT_TRUE(MouseClick(w, "#BtnCheck"));
        ASSERT_TRUE(w.Shows("page4"));
        EXPECT_EQ("0", w.Page("document.querySelectorAll('#d_email input').length"));
        EXPECT_EQ("jiro@kelmail.example", w.Page("document.getElementById('d_email').textContent"));
    });
    wizard.DoModal();
    ASSERT_EQ(1u, boxes.Shown().size()) << platform::ToUtf8(boxes.Shown().back().text);
    EXPECT_EQ("", LookupLog().substr(logged)) << "an address outside the primary domain";
}

TEST_F(NewAccountRoad, RefusingServersShowTheErrorScreenWithTheNetworkReport) {
    MessageBoxRecorder boxes;
    WizardUnderTest wizard([&](WizardUnderTest& w) {
        // The page's domain table names the provider's servers; here they refuse.
        w.Do(
            "const table = getServerParam;"
            "getServerParam = a => Object.assign(table(a), {popserver: 'refused.kelnet.test',"
            " smtpserver: 'refused.kelnet.test'});");
        TypeInput(w, "taro@tk.kelnet.test", "Taro-2026");
        ASSERT_TRUE(MouseClick(w, "#BtnCheck"));
        ASSERT_TRUE(w.Shows("page_error"))
            << w.Screen() << " " << boxes.Shown().size() << " "
            << w.Page("[email.value, popserver.value, smtpserver.value, formchecker.value]");
        const std::string pane = w.Page("document.getElementById('errpane').innerText");
        EXPECT_EQ(0u, pane.find("・メールサーバ(refused.kelnet.test)に接続できませんでした。\n"
                                "ポート 110 で通信できません。\n"
                                "・メールサーバ(refused.kelnet.test)に接続できませんでした。\n"
                                "ポート 587 で通信できません。\n\nネットワーク設定の情報\n"))
            << pane;
        // The provider's namespace has one adapter besides loopback, when the kernel has veth.
        if (if_nametoindex("v0") != 0) {
            EXPECT_NE(std::string::npos, pane.find("IPアドレス: 10.9.0.2\n")) << pane;
        }
    });
    wizard.DoModal();
    EXPECT_TRUE(boxes.Shown().empty());
}

// The incoming server takes the password and the provider's SMTP server refuses it: the
// customer learns before the first mail that sending needs a password of its own, and the
// input stays for another try.
TEST_F(NewAccountRoad, AnSmtpServerThatRefusesTheLoginHasItsOwnMessage) {
    MessageBoxRecorder boxes;
    Lines popSaw;
    testing_support::DovecotLog log;
    WizardUnderTest wizard([&](WizardUnderTest& w) {
        UseTheTestsPopServer(w);
        TypeInput(w, "taro@tk.kelnet.test", "Only-For-Pop");
        ScriptedServer pop(PopDialogue({Send("+OK\r\n"), Expect(), Send("+OK bye\r\n")}), 2,
                           "127.0.0.2", 110);
        ASSERT_TRUE(MouseClick(w, "#BtnCheck"));
        ASSERT_TRUE(PumpUntil([&] { return boxes.Shown().size() == 1; }, std::chrono::seconds(25)));
        EXPECT_EQ(
            u"送信メールサーバ（SMTP）にログインできませんでした。\n"
            u"受信用のパスワードは確認できましたが、送信メールサーバがこのパスワードを受け付けま"
            u"せん。\n"
            u"送信用に別のパスワードが必要な場合があります。ご利用のプロバイダにご確認ください。",
            boxes.Shown()[0].text);
        EXPECT_EQ(platform::MB_OK | platform::MB_ICONINFORMATION, boxes.Shown()[0].flags);
        EXPECT_EQ("page3", w.Screen());
        EXPECT_EQ("Only-For-Pop",
                  w.Page("document.querySelector('" + PasswordField(w) + "').value"));
        popSaw = pop.Lines();
    });
    wizard.DoModal();
    EXPECT_EQ((Lines{"CAPA", "user taro", "pass Only-For-Pop", "quit"}), popSaw);
    // Dovecot's submission service refused it.
    EXPECT_TRUE(PumpUntil([&] { return !log.AuthFailureLine("taro").empty(); })) << log.NewText();
    EXPECT_NE(std::string::npos, log.AuthFailureLine("taro").find("submission-login"))
        << log.NewText();
    CSmtpAccountList accounts;
    COEAccountManager().EnumAccounts(accounts);
    EXPECT_TRUE(accounts.empty());
}

// A POP server that takes the connection, greets and then resets it is no wrong password:
// the error screen names the server, and what the customer typed stays in the page.
TEST_F(NewAccountRoad, APopServerThatBreaksOffTheLoginShowsTheErrorScreenAndKeepsTheInput) {
    using testing_support::Expect;
    using testing_support::Reset;
    using testing_support::ScriptedServer;
    using testing_support::Send;
    std::optional<ScriptedServer> pop;
    MessageBoxRecorder boxes;
    WizardUnderTest wizard([&](WizardUnderTest& w) {
        w.Do(
            "const table = getServerParam;"
            "getServerParam = a => Object.assign(table(a), {popserver: '127.0.0.5'});");
        TypeInput(w, "taro@tk.kelnet.test", "Taro-2026");
        // The port probe, then the login.
        pop.emplace(std::vector{Send("+OK ready\r\n"), Expect(), Send("-ERR no CAPA\r\n"), Expect(),
                                Reset()},
                    2, "127.0.0.5", 110);
        ASSERT_TRUE(pop->Listening());
        ASSERT_TRUE(MouseClick(w, "#BtnCheck"));
        ASSERT_TRUE(w.Shows("page_error")) << w.Screen() << " " << boxes.Shown().size();
        const std::string pane = w.Page("document.getElementById('errpane').innerText");
        EXPECT_EQ(0u, pane.find("・メールサーバ(127.0.0.5)に接続できませんでした。\n"
                                "ポート 110 で通信できません。\n\nネットワーク設定の情報\n"))
            << pane;
        EXPECT_EQ("taro@tk.kelnet.test", w.Page("document.getElementById('email').value"));
        EXPECT_EQ("Taro-2026", w.Page("document.querySelector('" + PasswordField(w) + "').value"));
        EXPECT_EQ("Taro Yamada", w.Page("document.getElementById('displayname').value"));
    });
    wizard.DoModal();
    EXPECT_TRUE(boxes.Shown().empty()) << platform::ToUtf8(boxes.Shown()[0].text);
    ASSERT_TRUE(pop);
    EXPECT_EQ((std::vector<std::string>{"CAPA", "user taro"}), pop->Lines());
}

// The lookup server's name is left to the name server: this thread (the user-interface
// thread, and every thread it starts from now on) gets a mount namespace of its own whose
// hosts file lacks the name.
static bool LeaveLookupServerToTheNameServer(const std::filesystem::path& folder) {
    std::ifstream in("/etc/hosts");
    std::string hosts{std::istreambuf_iterator<char>(in), {}};
    const std::string name = " uss.kelnet.test";
    for (std::size_t at; (at = hosts.find(name)) != std::string::npos;)
        hosts.erase(at, name.size());
    const std::filesystem::path copy = folder / "hosts";
    std::ofstream(copy) << hosts;
    return unshare(CLONE_NEWNS) == 0 &&
           mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           mount(copy.c_str(), "/etc/hosts", nullptr, MS_BIND, nullptr) == 0;
}

// The resolver would wait 150 seconds for a name server that never answers; a click on
// キャンセル during the lookup is answered at once, and ending the wizard ends the lookup.
TEST_F(NewAccountRoad, CancelDuringALookupStuckInNameResolutionIsAnsweredAtOnce) {
    TempFolder folder;
    ASSERT_TRUE(LeaveLookupServerToTheNameServer(folder.Path()));
    SilentNameServer nameServer;
    ASSERT_TRUE(nameServer.Listening());
    MessageBoxRecorder boxes;
    boxes.Answer(platform::IDYES);
    using Clock = std::chrono::steady_clock;
    Clock::time_point clicked, ended;
    WizardUnderTest wizard([&](WizardUnderTest& w) {
        TypeInput(w, "taro@tk.kelnet.test", "Taro-2026");
        // The click comes while the lookup waits for the name server (the check's handling,
        // and so the lookup, runs inside the wait below).
        struct Watch {
            WizardUnderTest& w;
            SilentNameServer& nameServer;
            Clock::time_point& clicked;
            guint source = 0;
        } watch{w, nameServer, clicked};
        watch.source = g_timeout_add(
            20,
            [](gpointer data) -> gboolean {
                auto* watch = static_cast<Watch*>(data);
                if (watch->nameServer.Queries() == 0) return G_SOURCE_CONTINUE;
                watch->source = 0;
                watch->clicked = Clock::now();
                EXPECT_TRUE(MouseClick(watch->w, "#page3 #ButtonCancel"));
                return G_SOURCE_REMOVE;
            },
            &watch);
        ASSERT_TRUE(MouseClick(w, "#BtnCheck"));
        EXPECT_TRUE(PumpUntil([&] { return w.Ending(); }, std::chrono::seconds(60)));
        ended = Clock::now();
        if (watch.source) g_source_remove(watch.source);
    });
    EXPECT_EQ(platform::IDCANCEL, wizard.DoModal());
    ASSERT_EQ(1u, boxes.Shown().size());
    EXPECT_EQ(u"ケルモラを終了しますか？", boxes.Shown()[0].text);
    ASSERT_NE(Clock::time_point(), clicked) << "the lookup never asked the name server";
    EXPECT_LT(ended - clicked, std::chrono::seconds(3));
}

// A double click on 次へ, and a click that reaches the dialog while the check runs, make one
// check: one login, one box.
TEST_F(NewAccountRoad, WhileACheckRunsNextStartsNoOther) {
    MessageBoxRecorder boxes;
    Lines popSaw;
    int connections = 0;
    WizardUnderTest wizard([&](WizardUnderTest& w) {
        UseTheTestsPopServer(w);
        TypeInput(w, "jiro@kelmail.example", "not-his");
        // A slow answer to the password keeps the check running while the clicks come in.
        ScriptedServer pop(PopDialogue({Pause(1500), Send("-ERR denied\r\n")}), 4, "127.0.0.2",
                           110);
        ASSERT_TRUE(MouseClick(w, "#BtnCheck", 2));
        // Should the page let a click through, the dialog starts nothing either.
        ASSERT_TRUE(w.Do("BtnCheck.disabled = false; BtnCheck.click();"));
        ASSERT_TRUE(PumpUntil([&] { return boxes.Shown().size() == 1; }, std::chrono::seconds(25)));
        // Returns once no further client has come for a while.
        popSaw = pop.Lines();
        connections = pop.Connections();
        EXPECT_FALSE(PumpUntil([&] { return boxes.Shown().size() > 1; }, std::chrono::seconds(1)));
        EXPECT_EQ("page3", w.Screen());
        EXPECT_EQ("false", w.Page("BtnCheck.disabled")) << "次へ works again after the outcome";
    });
    wizard.DoModal();
    EXPECT_EQ(1u, boxes.Shown().size());
    EXPECT_EQ((Lines{"CAPA", "user jiro", "pass not-his"}), popSaw);
    EXPECT_EQ(2, connections) << "the port probe and one login";
}

// A password typed and 次へ pressed while the check runs, and 次へ pressed again while the
// wizard asks for own-domain addresses, change nothing: the account gets the password that
// the server accepted, and no check follows on the confirmation screen.
TEST_F(NewAccountRoad, WhatIsTypedOrClickedWhileTheCheckRunsIsNotTaken) {
    MessageBoxRecorder boxes;
    int connections = 0;
    struct Person {
        WizardUnderTest* wizard = nullptr;
        bool clicked = false;
    } person;
    WizardUnderTest wizard([&](WizardUnderTest& w) {
        UseTheTestsPopServer(w);
        TypeInput(w, "taro@tk.kelnet.test", "Taro-2026");
        ScriptedServer pop(PopDialogue({Hold(), Send("+OK\r\n"), Expect(), Send("+OK bye\r\n")}), 4,
                           "127.0.0.2", 110);
        ASSERT_TRUE(MouseClick(w, "#BtnCheck"));
        // The waiting notice covers the password field: the customer reaches it with Tab.
        ASSERT_TRUE(MouseClick(w, "#email"));
        ASSERT_TRUE(testing_support::XdoTool({"key", "Tab", "ctrl+a", "BackSpace"}));
        ASSERT_TRUE(testing_support::XdoTool({"type", "--delay", "15", "Other-2026"}));
        ASSERT_TRUE(PumpUntil([&] {
            return w.Page("document.querySelector('" + PasswordField(w) + "').value") ==
                   "Other-2026";
        }));
        ASSERT_TRUE(MouseClick(w, "#BtnCheck"));
        // The first check accepts the password it was given only now.
        pop.Release();
        // While the wizard waits for the lookup, the person clicks 次へ once more.
        person.wizard = &w;
        const guint atTheScreen = g_idle_add(
            [](gpointer data) -> gboolean {
                auto* person = static_cast<Person*>(data);
                if (platform::UserInterfaceWaitDepth() == 0) return G_SOURCE_CONTINUE;
                person->clicked = testing_support::Click(*person->wizard, "BtnCheck");
                return G_SOURCE_REMOVE;
            },
            &person);
        const bool confirmed = w.Shows("page4");
        if (!person.clicked) g_source_remove(atTheScreen);
        ASSERT_TRUE(confirmed);
        EXPECT_TRUE(person.clicked);
        // A click held back during the lookup would be handled by now, and its check would
        // have reached the server.
        EXPECT_FALSE(PumpUntil([&] { return w.Screen() != "page4"; }, std::chrono::seconds(1)));
        // Returns once no further client has come for a while.
        connections = pop.Connections();
        ASSERT_TRUE(MouseClick(w, "#BtnCreate"));
        ASSERT_TRUE(w.Shows("page5"));
    });
    wizard.DoModal();
    EXPECT_TRUE(boxes.Shown().empty());
    EXPECT_EQ(2, connections) << "the port probe and one login";
    CSmtpAccountList accounts;
    COEAccountManager().EnumAccounts(accounts);
    ASSERT_EQ(1u, accounts.size());
    EXPECT_EQ(u"Taro-2026", accounts[0]->password);
}

// Outlook does not use the login's outcome, so the check makes no login at all.
TEST_F(NewAccountRoad, OutlookChecksTheServersWithoutALogin) {
    MessageBoxRecorder boxes;
    Lines popSaw;
    int connections = 0;
    WizardUnderTest wizard([&](WizardUnderTest& w) {
        UseTheTestsPopServer(w);
        // As 同意する leaves it in Outlook mode, without an Outlook here to list.
        w.mailerKind = MAILER_OUTLOOK;
        ASSERT_TRUE(w.Do("selOL(); changePage('input');"));
        ASSERT_TRUE(TypeInto(w, "#email", "jiro@kelmail.example"));
        ASSERT_TRUE(TypeInto(w, "#displayname", "Jiro Yamada"));
        ScriptedServer pop(PopDialogue({Send("-ERR denied\r\n")}), 2, "127.0.0.2", 110);
        ASSERT_TRUE(MouseClick(w, "#BtnCheck"));
        ASSERT_TRUE(w.Shows("page4"));
        popSaw = pop.Lines();
        connections = pop.Connections();
    });
    wizard.DoModal();
    EXPECT_TRUE(boxes.Shown().empty());
    EXPECT_EQ(Lines{}, popSaw);
    EXPECT_EQ(1, connections) << "the port probe only";
}
