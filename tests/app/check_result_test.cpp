// What the wizard shows for each outcome of the server check, with the outcome sent as the
// check sends it: from another thread, through the window-message path.

#include <glib.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "net/server_check_worker.h"
#include "platform/text/text.h"
#include "platform/windows/application.h"
#include "tests/support/dialog_driver.h"
#include "tests/support/local_provider.h"
#include "tests/support/wizard_under_test.h"

using testing_support::MessageBoxRecorder;
using testing_support::PumpUntil;

namespace {

// Sends the outcome of check number `check` from a thread of its own and turns the main loop
// until it has been handled; false when the handler did not return in time.
bool SendOutcomeOf(WizardUnderTest& w, unsigned check, unsigned code, const std::u16string* text,
                   bool secure = false) {
    std::atomic<bool> done = false;
    std::thread sender([&] {
        const CheckOutcome outcome{check, text ? text->c_str() : nullptr, secure};
        platform::SendMessage(w.Window(), WM_CHECK_RESULT, code,
                              reinterpret_cast<platform::LPARAM>(&outcome));
        done = true;
    });
    const bool handled = PumpUntil([&] { return done.load(); }, std::chrono::seconds(30));
    sender.join();
    return handled;
}

// The same for a check that the dialog has just started.
bool SendOutcome(WizardUnderTest& w, unsigned code, const std::u16string* text,
                 bool secure = false) {
    const unsigned check = w.BeginServerCheck();
    EXPECT_NE(0u, check) << "a check was still running";
    return SendOutcomeOf(w, check, code, text, secure);
}

// The input screen with a typed address, the check's waiting notice showing.
void WaitingOnTheInputScreen(WizardUnderTest& w, const std::u16string& address) {
    // As the page's own check leaves it, for the address the dialog holds.
    char* escaped = g_uri_escape_string(platform::ToUtf8(address).c_str(), nullptr, FALSE);
    const std::string inPage = escaped;
    g_free(escaped);
    w.Do(
        "changePage('input'); document.getElementById('email').value = 'typed@kelmail.example';"
        "email = decodeURIComponent('" +
        inPage +
        "'); fillConfirmation(email, 'name', 'login');"
        "showInfo('アカウントを確認しています…');");
    w.email = address;
}

std::string InfoShown(WizardUnderTest& w) {
    return w.Page("document.getElementById('wnd_info').style.visibility");
}

}  // namespace

TEST(CheckResult, FailuresShowTheirBoxOrTheErrorScreen) {
    const std::u16string unknown =
        u"メールサーバ( pop.nowhere.example )が確認できませんでした。\n"
        u"入力されたメールアドレスが間違っている可能性があります。\n再度内容をご確認ください。";
    const std::u16string lines =
        u"・メールサーバ(pop.tk.kelnet.test)に接続できませんでした。<br>ポート 110 "
        u"で通信できません。\n"
        u"・メールサーバ(smtp.tk.kelnet.test)に接続できませんでした。<br>ポート 587 "
        u"で通信できません。\n";
    MessageBoxRecorder boxes;
    WizardUnderTest wizard([&](WizardUnderTest& w) {
        WaitingOnTheInputScreen(w, u"jiro@kelmail.example");
        ASSERT_TRUE(SendOutcome(w, CHECK_LOGIN_FAILED, nullptr));
        ASSERT_EQ(1u, boxes.Shown().size());
        EXPECT_EQ(u"メールアドレス、またはパスワードが間違っています", boxes.Shown()[0].text);
        EXPECT_EQ(platform::MB_OK | platform::MB_ICONINFORMATION, boxes.Shown()[0].flags);
        EXPECT_EQ(platform::ApplicationName(), boxes.Shown()[0].caption);
        EXPECT_EQ("hidden", InfoShown(w));
        EXPECT_EQ("page3", w.Screen());
        EXPECT_EQ("typed@kelmail.example", w.Page("document.getElementById('email').value"));

        WaitingOnTheInputScreen(w, u"jiro@kelmail.example");
        ASSERT_TRUE(SendOutcome(w, CHECK_POP_HOST_UNKNOWN, &unknown));
        ASSERT_EQ(2u, boxes.Shown().size());
        EXPECT_EQ(unknown, boxes.Shown()[1].text);
        EXPECT_EQ(platform::MB_OK, boxes.Shown()[1].flags) << "no icon";
        EXPECT_EQ("hidden", InfoShown(w));
        EXPECT_EQ("page3", w.Screen());

        WaitingOnTheInputScreen(w, u"jiro@kelmail.example");
        ASSERT_TRUE(SendOutcome(w, CHECK_SMTP_LOGIN_FAILED, nullptr));
        ASSERT_EQ(3u, boxes.Shown().size());
        EXPECT_EQ(
            u"送信メールサーバ（SMTP）にログインできませんでした。\n"
            u"受信用のパスワードは確認できましたが、送信メールサーバがこのパスワードを受け付けま"
            u"せん。\n"
            u"送信用に別のパスワードが必要な場合があります。ご利用のプロバイダにご確認ください。",
            boxes.Shown()[2].text);
        EXPECT_EQ(platform::MB_OK | platform::MB_ICONINFORMATION, boxes.Shown()[2].flags);
        EXPECT_EQ("hidden", InfoShown(w));
        EXPECT_EQ("page3", w.Screen());

        WaitingOnTheInputScreen(w, u"jiro@kelmail.example");
        ASSERT_TRUE(SendOutcome(w, 99, nullptr));
        EXPECT_EQ("visible", InfoShown(w)) << "an unknown code changes nothing";
        EXPECT_EQ("page3", w.Screen());

        ASSERT_TRUE(SendOutcome(w, CHECK_SERVER_UNREACHABLE, &lines));
        EXPECT_EQ("page_error", w.Screen());
        const std::string pane = w.Page("document.getElementById('errpane').innerHTML");
        EXPECT_EQ(0u,
                  pane.find("<pre>・メールサーバ(pop.tk.kelnet.test)に接続できませんでした。<br>"
                            "ポート 110 で通信できません。\n"
                            "・メールサーバ(smtp.tk.kelnet.test)に接続できませんでした。<br>"
                            "ポート 587 で通信できません。\n\nネットワーク設定の情報\n"))
            << pane;
    });
    wizard.DoModal();
    EXPECT_EQ(3u, boxes.Shown().size());
}

TEST(CheckResult, SuccessOutsideThePrimaryDomainGoesStraightToTheConfirmation) {
    MessageBoxRecorder boxes;
    WizardUnderTest wizard([&](WizardUnderTest& w) {
        // The primary domain only in other letter case: no lookup either.
        for (const std::u16string address :
             {u"jiro@kelmail.example", u"jiro@KELNET.TEST.example"}) {
            WaitingOnTheInputScreen(w, address);
            ASSERT_TRUE(SendOutcome(w, CHECK_OK, nullptr));
            EXPECT_EQ("page4", w.Screen());
            EXPECT_EQ("hidden", InfoShown(w));
            EXPECT_EQ("0", w.Page("document.querySelectorAll('#d_email input').length"));
        }
    });
    wizard.DoModal();
    EXPECT_TRUE(boxes.Shown().empty());
}

// The confirmation says whether the account will use encrypted connections, and the dialog
// keeps the same answer for the account it creates: only the check that led to the
// confirmation counts, and an overwrite from the list (which runs no check) is plain.
TEST(CheckResult, TheConfirmationSaysWhetherTheConnectionsWillBeEncrypted) {
    MessageBoxRecorder boxes;
    WizardUnderTest wizard([&](WizardUnderTest& w) {
        const auto shown = [&] {
            return w.Page("document.getElementById('d_secure').textContent");
        };
        WaitingOnTheInputScreen(w, u"hanako@biz.kelnet.test");
        ASSERT_TRUE(SendOutcome(w, CHECK_OK, nullptr, true));
        ASSERT_EQ("page4", w.Screen());
        EXPECT_EQ("SSL/TLS で暗号化する", shown());
        EXPECT_EQ(1, w.useSsl);
        EXPECT_EQ("通信の暗号化",
                  w.Page("document.getElementById('d_secure').previousElementSibling.textContent"));

        // Back to the input, and a check that proves nothing: plain.
        WaitingOnTheInputScreen(w, u"hanako@biz.kelnet.test");
        EXPECT_EQ("暗号化しない", shown()) << "nothing proven before the outcome";
        ASSERT_TRUE(SendOutcome(w, CHECK_OK, nullptr, false));
        EXPECT_EQ("暗号化しない", shown());
        EXPECT_EQ(0, w.useSsl);

        // A check that fails after a proven one leaves nothing proven.
        WaitingOnTheInputScreen(w, u"hanako@biz.kelnet.test");
        ASSERT_TRUE(SendOutcome(w, CHECK_OK, nullptr, true));
        WaitingOnTheInputScreen(w, u"hanako@biz.kelnet.test");
        ASSERT_TRUE(SendOutcome(w, CHECK_LOGIN_FAILED, nullptr));
        EXPECT_EQ(0, w.useSsl);

        // An overwrite from the list after a proven check: the screen says plain.
        WaitingOnTheInputScreen(w, u"hanako@biz.kelnet.test");
        ASSERT_TRUE(SendOutcome(w, CHECK_OK, nullptr, true));
        w.Do("selected_account = 'old'; createOverwrite();");
        ASSERT_EQ("page4", w.Screen());
        EXPECT_EQ("暗号化しない", shown());
    });
    wizard.DoModal();
    EXPECT_EQ(1u, boxes.Shown().size()) << "the wrong password's box";
}

TEST(CheckResult, OnlyTheRunningChecksOutcomeCountsAndOnlyOnce) {
    MessageBoxRecorder boxes;
    WizardUnderTest wizard([&](WizardUnderTest& w) {
        WaitingOnTheInputScreen(w, u"jiro@kelmail.example");
        const unsigned first = w.BeginServerCheck();
        ASSERT_NE(0u, first);
        EXPECT_EQ(0u, w.BeginServerCheck()) << "a second check while the first runs";
        ASSERT_TRUE(SendOutcomeOf(w, first, CHECK_LOGIN_FAILED, nullptr));
        ASSERT_EQ(1u, boxes.Shown().size());

        // The customer corrects the password; the second check runs.
        WaitingOnTheInputScreen(w, u"jiro@kelmail.example");
        const unsigned second = w.BeginServerCheck();
        ASSERT_NE(0u, second);
        // A late outcome of the first check, and one with no check at all, change nothing.
        ASSERT_TRUE(SendOutcomeOf(w, first, CHECK_OK, nullptr));
        ASSERT_TRUE(SendOutcomeOf(w, 0, CHECK_OK, nullptr));
        EXPECT_EQ("page3", w.Screen());
        EXPECT_EQ("visible", InfoShown(w));
        // The second check's outcome counts, once.
        ASSERT_TRUE(SendOutcomeOf(w, second, CHECK_LOGIN_FAILED, nullptr));
        ASSERT_TRUE(SendOutcomeOf(w, second, CHECK_OK, nullptr));
        EXPECT_EQ("page3", w.Screen());
    });
    wizard.DoModal();
    EXPECT_EQ(2u, boxes.Shown().size());
}

// The network report is text: an adapter whose name looks like markup is shown as named.
TEST(CheckResult, TheNetworkReportReachesTheErrorScreenAsText) {
    SKIP_WITHOUT_LOCAL_PROVIDER();          // root, in the provider's own network namespace
    const std::string name = "<b>a&amp;b";  // at most 15 characters, no "/"
    ASSERT_EQ(0, std::system(("ip link add '" + name +
                              "' type veth peer name kelmora-peer &&"
                              " ip addr add 10.77.0.2/24 dev '" +
                              name + "'")
                                 .c_str()));
    MessageBoxRecorder boxes;
    std::string pane, marked;
    WizardUnderTest wizard([&](WizardUnderTest& w) {
        const std::u16string line =
            u"・メールサーバ(x)に接続できませんでした。<br>ポート 110 で通信できません。\n";
        ASSERT_TRUE(SendOutcome(w, CHECK_SERVER_UNREACHABLE, &line));
        pane = w.Page("document.getElementById('errpane').innerText");
        marked = w.Page("document.querySelectorAll('#errpane b').length");
    });
    wizard.DoModal();
    std::system("ip link del kelmora-peer");
    EXPECT_NE(std::string::npos, pane.find("[" + name + "]\nDHCP: \nIPアドレス: 10.77.0.2\n"))
        << pane;
    EXPECT_NE(std::string::npos, pane.find("ポート 110 で通信できません。\n"))
        << "the line breaks at <br>";
    EXPECT_EQ("0", marked);
}

TEST(CheckResult, SuccessAsksTheProviderOnlyForAddressesWithThePrimaryDomain) {
    SKIP_WITHOUT_LOCAL_PROVIDER();
    const std::filesystem::path logFile = LocalProviderDir() / "lookup.log";
    auto logLines = [&] {
        std::ifstream in(logFile);
        std::string text{std::istreambuf_iterator<char>(in), {}};
        return std::count(text.begin(), text.end(), '\n');
    };
    struct Case {
        std::u16string email;
        long lookups;
        std::string choices;  // the radio buttons' labels on the confirmation screen
    };
    const Case cases[] = {
        {u"taro@tk.kelnet.test", 1,
         "taro@tk.kelnet.test|info@yamada-shoten.example (独自ドメインが選択できます）|"
         "shop@yamada-shoten.example (独自ドメインが選択できます）"},
        // Known to the provider without own-domain addresses: "code: 404", no choices.
        {u"hanako@biz.kelnet.test", 1, ""},
        // The domain's text anywhere in the address counts, also in the local part.
        {u"kelnet.test@kelmail.example", 1, ""},
        // A character outside code page 932 makes no key and no request.
        {u"t\u00e0ro@tk.kelnet.test", 0, ""},
    };
    MessageBoxRecorder boxes;
    WizardUnderTest wizard([&](WizardUnderTest& w) {
        for (const Case& c : cases) {
            const long before = logLines();
            WaitingOnTheInputScreen(w, c.email);
            ASSERT_TRUE(SendOutcome(w, CHECK_OK, nullptr));
            EXPECT_EQ("page4", w.Screen()) << platform::ToUtf8(c.email);
            EXPECT_EQ(c.lookups, logLines() - before) << platform::ToUtf8(c.email);
            EXPECT_EQ(c.choices, w.Page("Array.from(document.querySelectorAll('#d_email label'))"
                                        ".map(l => l.textContent).join('|')"))
                << platform::ToUtf8(c.email);
        }
    });
    wizard.DoModal();
    EXPECT_TRUE(boxes.Shown().empty());
}

namespace {

// The person at the screen: presses OK on the open boxes once the wizard has the outcome of
// the first check in hand, which it can show only after the alert; and only once.
struct Person {
    const WizardUnderTest* wizard = nullptr;
    int messagesBefore = 0;  // what had reached the wizard before the first check's outcome
    bool answered = false;
};

gboolean AnswerOnceTheOutcomeArrived(gpointer data) {
    auto* person = static_cast<Person*>(data);
    if (!person->answered && person->wizard &&
        person->wizard->MessagesArrived() > person->messagesBefore) {
        testing_support::AnswerShownMessageBoxes(platform::IDOK);
        person->answered = true;
    }
    return G_SOURCE_CONTINUE;
}

}  // namespace

TEST(CheckResult, AnOutcomeThatArrivesWhileThePagesCheckAlertsIsShownOnceTheAlertIsAnswered) {
    std::vector<platform::MessageBoxInfo> shown;
    std::atomic<bool> alertOpen = false;
    Person person;
    platform::SetMessageBoxAutomation([&](const platform::MessageBoxInfo& info) {
        shown.push_back(info);
        alertOpen = true;
        return std::optional<int>();  // left for the person, who answers a little later
    });
    const guint watchdog = testing_support::FailIfStillRunningAfter(
        std::chrono::seconds(20), "the wizard still hangs after the alert was answered");
    std::atomic<bool> handled = false;
    WizardUnderTest wizard([&](WizardUnderTest& w) {
        // A first check is running; the customer presses 次へ again without a password.
        WaitingOnTheInputScreen(w, u"jiro@kelmail.example");
        w.Do(
            "document.getElementById('pw_show').value = '';"
            "document.getElementById('pw_hide').value = '';");
        const unsigned check = w.BeginServerCheck();
        std::thread firstCheck([&] {
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!alertOpen && std::chrono::steady_clock::now() < end) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            const CheckOutcome outcome{check, nullptr};
            platform::SendMessage(w.Window(), WM_CHECK_RESULT, CHECK_OK,
                                  reinterpret_cast<platform::LPARAM>(&outcome));
            handled = true;
        });
        // The outcome comes while the alert is open, and the person answers the alert after.
        person.wizard = &w;
        person.messagesBefore = w.MessagesArrived();
        const guint atTheScreen = g_timeout_add(10, AnswerOnceTheOutcomeArrived, &person);
        testing_support::Click(w, "BtnCheck");
        const bool done = PumpUntil([&] { return handled.load(); }, std::chrono::seconds(15));
        firstCheck.join();
        g_source_remove(atTheScreen);
        ASSERT_TRUE(done);
        EXPECT_EQ("page4", w.Screen());
    });
    wizard.DoModal();
    g_source_remove(watchdog);
    platform::SetMessageBoxAutomation(nullptr);
    ASSERT_EQ(1u, shown.size());
    EXPECT_EQ(u"パスワードが入力されていません", shown[0].text);
}
