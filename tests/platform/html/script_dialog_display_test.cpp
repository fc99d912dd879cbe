// The page's alert boxes and window messages from other threads: a handler that runs while
// an alert is open, and calls the page, must finish once the alert is answered.

#include <glib.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/windows/message_box.h"
#include "tests/platform/html/test_dialog.h"
#include "tests/support/dialog_driver.h"

using testing_support::PumpUntil;

namespace {

// The message id that the handler below answers; any other message gets 0.
constexpr unsigned kCheckResult = platform::WM_USER + 100;

}  // namespace

TEST(HtmlDialogAlerts, APageCallFromAMessageSentDuringAnAlertFinishesOnceTheAlertIsAnswered) {
    std::vector<platform::MessageBoxInfo> shown;
    std::atomic<bool> alertOpen = false;
    // Returning no answer leaves the alert's box open until AnswerShownMessageBoxes closes it, as
    // a person would.
    platform::SetMessageBoxAutomation([&](const platform::MessageBoxInfo& info) {
        shown.push_back(info);
        alertOpen = true;
        return std::optional<int>();  // left open, for a person to answer
    });
    // Fails the test if the dialog hangs; it is removed after Run so it cannot fire later.
    const guint watchdog = testing_support::FailIfStillRunningAfter(
        std::chrono::seconds(20), "the dialog still hangs 20 s after the alert was answered");

    std::u16string handlerSaw = u"<handler did not run>";
    std::atomic<platform::LRESULT> sent = -1;
    std::atomic<bool> senderDone = false;
    TestDialog dialog([&](TestDialog& d) {
        d.TakeLog();
        // The idle callback can run only while CallScript turns the loop waiting for the page,
        // which is blocked in its alert; answering there lets the page go on and the call finish.
        d.onMessage = [&](unsigned message, platform::WPARAM, platform::LPARAM) {
            if (message != kCheckResult) return platform::LRESULT{0};
            // The person answers the alert while the call below waits for the page: the
            // loop turns only there.
            g_idle_add(
                [](gpointer) -> gboolean {
                    testing_support::AnswerShownMessageBoxes(platform::IDOK);
                    return G_SOURCE_REMOVE;
                },
                nullptr);
            std::u16string result;
            handlerSaw =
                d.CallScript(u"oneArgument", {u"confirm"}, &result) ? result : u"<call failed>";
            return platform::LRESULT{7};
        };
        // Waits up to 10 s for the alert to open, then sends the message while the alert's box is
        // still open.
        std::thread worker([&] {
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!alertOpen && std::chrono::steady_clock::now() < end) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            sent = platform::SendMessage(d.Window(), kCheckResult, 0, 0);
            senderDone = true;
        });
        // setTimeout puts the alert after RunScript has returned, so the steps can go on to pump
        // the loop.
        EXPECT_EQ("ok", d.RunScript("setTimeout(function () {"
                                    "  alert('入力内容を確認してください'); note('answered');"
                                    "}, 0); return 'ok';")
                            .value_or("<none>"));
        const bool finished =
            PumpUntil([&] { return senderDone.load(); }, std::chrono::seconds(15));
        worker.join();
        ASSERT_TRUE(finished);
        EXPECT_EQ(7, sent.load());
        EXPECT_EQ(u"confirm", handlerSaw);
        // "answered" before "one:1" shows that the page call ran only after the alert had
        // returned.
        EXPECT_EQ("answered,one:1", d.TakeLog()) << "the alert returned before the page call ran";
    });
    dialog.Run();
    g_source_remove(watchdog);
    // Later tests in the process must not reach this callback, which refers to locals that are
    // gone.
    platform::SetMessageBoxAutomation(nullptr);
    ASSERT_EQ(1u, shown.size());
    EXPECT_EQ(u"入力内容を確認してください", shown[0].text);
    EXPECT_EQ(platform::MB_OK | platform::MB_ICONWARNING, shown[0].flags);
}
