// The HTML dialog host and the script bridge in the real engine, over a small test page.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <atomic>
#include <thread>

#include "platform/base/hresult.h"
#include "platform/text/text.h"
#include "platform/windows/owner_window.h"
#include "tests/platform/html/test_dialog.h"
#include "tests/support/dialog_driver.h"

using testing_support::Click;
using testing_support::MessageBoxRecorder;
using testing_support::PumpUntil;
using testing_support::WaitUntil;

namespace {

std::string Page(TestDialog& dialog, const std::string& expression) {
    return dialog.RunScript(("return String(" + expression + ");").c_str()).value_or("<none>");
}

// Quotes, markup, an entity, a backslash, a tab, CJK and half-width kana: text that escaping into
// script or HTML would most likely alter.
const char16_t kAwkward[] = u"It's \"quoted\" <b>&amp;</b> \\ 日本語\tｶﾀｶﾅ";

}  // namespace

// The steps start once the document is complete, so the members set before Run must already be in
// the page: tick 1 checks the box and choice 2 checks the third radio button.
TEST(HtmlDialogExchange, WritesEveryKindIntoThePageWhenTheDocumentIsComplete) {
    bool checked = false;
    TestDialog dialog([&](TestDialog& d) {
        EXPECT_EQ(platform::ToUtf8(kAwkward), Page(d, "document.getElementById('text').value"));
        EXPECT_EQ("-17", Page(d, "document.getElementById('number').value"));
        EXPECT_EQ("true", Page(d, "document.getElementById('tick').checked"));
        EXPECT_EQ("false,false,true",
                  Page(d, "Array.from(document.getElementsByName('group')).map(e => e.checked)"));
        checked = true;
    });
    dialog.text = kAwkward;
    dialog.number = -17;
    dialog.tick = 1;
    dialog.choice = 2;
    dialog.Run();
    EXPECT_TRUE(checked);
}

// The script changes every element, then UpdateData(true) reads them back: markup and quotes come
// back as typed, " 42 " with spaces parses to 42, the cleared box gives 0 and the second radio
// button gives 1.
TEST(HtmlDialogExchange, ReadsEveryKindFromThePage) {
    TestDialog dialog([](TestDialog& d) {
        d.RunScript(R"(
            document.getElementById('text').value = 'Ｘ<y>\'"';
            document.getElementById('number').value = ' 42 ';
            document.getElementById('tick').checked = false;
            document.getElementsByName('group')[1].checked = true;
            return 'ok';)");
        EXPECT_TRUE(d.UpdateData(true));
        EXPECT_EQ(u"Ｘ<y>'\"", d.text);
        EXPECT_EQ(42, d.number);
        EXPECT_EQ(0, d.tick);
        EXPECT_EQ(1, d.choice);

        // With no button in the group checked, the radio member becomes -1.
        d.RunScript("document.getElementsByName('group')[1].checked = false; return 'ok';");
        EXPECT_TRUE(d.UpdateData(true));
        EXPECT_EQ(-1, d.choice) << "no radio button chosen";
    });
    // tick starts at 1, so reading 0 shows that the page's value was really taken.
    dialog.tick = 1;
    dialog.Run();
}

// The exchange goes in DoDataExchange's order text, number, later, tick: text is read, the bad
// number stops it, and number, later and tick keep the values set before Run.
TEST(HtmlDialogExchange, ABadIntegerStopsTheExchangeThere) {
    // Collects the message boxes shown during the test so their text and caption can be checked.
    MessageBoxRecorder boxes;
    TestDialog dialog([](TestDialog& d) {
        d.RunScript(R"(
            document.getElementById('text').value = 'read first';
            document.getElementById('number').value = '4x2';
            document.getElementById('later').value = 'never read';
            document.getElementById('tick').checked = false;
            return 'ok';)");
        EXPECT_FALSE(d.UpdateData(true));
    });
    dialog.number = 7;
    dialog.later = u"kept";
    dialog.tick = 1;
    dialog.Run();

    EXPECT_EQ(u"read first", dialog.text);
    EXPECT_EQ(7, dialog.number);
    EXPECT_EQ(u"kept", dialog.later);
    EXPECT_EQ(1, dialog.tick);
    ASSERT_EQ(1u, boxes.Shown().size());
    EXPECT_EQ(u"Please enter an integer.", boxes.Shown()[0].text);
    EXPECT_EQ(u"ケルモラ", boxes.Shown()[0].caption);
}

TEST(HtmlDialogClicks, HandlerRunsAfterInlineScriptForExactIdsOnly) {
    TestDialog dialog([](TestDialog& d) {
        // Empties the page's log, so each handled line holds only the notes of the clicks made
        // here.
        d.TakeLog();
        // "TargetX" and "target" differ from "Target" only by a suffix or by case; ids are matched
        // exactly, so only the third click reaches OnClick.
        Click(d, "TargetX");
        Click(d, "target");
        Click(d, "Target");
        // The handler runs from the main loop, so the loop is turned until it has run.
        ASSERT_TRUE(PumpUntil([&] { return !d.handled.empty(); }));
        // The near misses clicked first left their inline notes; only "Target" was handled.
        EXPECT_EQ(std::vector<std::string>{"Target after inline-x,inline-lower,inline"}, d.handled);

        d.handled.clear();
        // Two elements share the id "Shared"; each click is handled once, after that element's own
        // inline note.
        Click(d, "Shared", 0);
        ASSERT_TRUE(PumpUntil([&] { return d.handled.size() == 1; }));
        Click(d, "Shared", 1);
        ASSERT_TRUE(PumpUntil([&] { return d.handled.size() == 2; }));
        EXPECT_EQ("Shared after shared-1", d.handled[0]);
        EXPECT_EQ("Shared after shared-2", d.handled[1]);
    });
    dialog.Run();
}

TEST(HtmlDialogWindow, TakesThePageTitleAndShowsAlertsAsMessageBoxes) {
    MessageBoxRecorder boxes;
    TestDialog dialog([&](TestDialog& d) {
        // OnInitDialog turns on the HTML title, so the owner window takes the page's title.
        EXPECT_STREQ("Test page", gtk_window_get_title(platform::CurrentOwnerWindow()));
        // The alert has been shown as a box by the time RunScript returns.
        d.RunScript("alert('注意してください'); return 'ok';");
        ASSERT_EQ(1u, boxes.Shown().size());
        EXPECT_EQ(u"注意してください", boxes.Shown()[0].text);
    });
    dialog.Run();
}

TEST(HtmlDialogWindow, EnterInAFormDoesNotReplaceThePage) {
    TestDialog dialog([](TestDialog& d) {
        // requestSubmit stands in for Enter in a form; the page's submit handler logs "submitted",
        // and the page must stay in place.
        d.RunScript("document.querySelector('form').requestSubmit(); return 'ok';");
        // The condition is never true, so the loop turns for the full 300 ms, giving a navigation
        // time to happen.
        PumpUntil([] { return false; }, std::chrono::milliseconds(300));
        EXPECT_EQ("Test page", Page(d, "document.title"));
        EXPECT_EQ("submitted", d.TakeLog()) << "the page saw its submit, the host kept it";
    });
    dialog.Run();
}

// One call to a page function: its name, arguments, the expected result text and the log line the
// page writes, which is the function's note and its argument count.
struct ScriptCall {
    std::u16string name;
    std::vector<std::u16string> args;
    std::u16string result;
    std::string log;
};

// twoArguments returns its arguments as a JSON array, which shows their order; returnsNumber gives
// an empty result and no log line, and the call still reports success.
TEST(CHtmlScriptCall, PassesArgumentsInOrderAndUnchanged) {
    const ScriptCall calls[] = {
        {u"noArguments", {}, u"zero", "none:0"},
        {u"oneArgument", {kAwkward}, kAwkward, "one:1"},
        {u"oneArgument",
         {u"line\nbreak\r\nand 'single' \"double\"\u2028"},
         u"line\nbreak\r\nand 'single' \"double\"\u2028",
         "one:1"},
        {u"twoArguments", {u"first", u"второй"}, u"[\"first\",\"второй\"]", "two:2"},
        // Long text travels in pieces; a surrogate pair across the first piece's end.
        {u"oneArgument",
         {std::u16string(65535, u'a') + u"\U0001F600\"z"},
         std::u16string(65535, u'a') + u"\U0001F600\"z",
         "one:1"},
        {u"returnsNumber", {}, u"", ""},
    };
    MessageBoxRecorder boxes;
    TestDialog dialog([&](TestDialog& d) {
        d.TakeLog();
        for (const ScriptCall& call : calls) {
            // A call that left the result untouched would leave "unset" and fail the comparison.
            std::u16string result = u"unset";
            EXPECT_TRUE(d.CallScript(call.name, call.args, &result));
            EXPECT_EQ(call.result, result) << platform::ToUtf8(call.name);
            EXPECT_EQ(call.log, d.TakeLog());
        }
    });
    dialog.Run();
    // Successful calls show no box.
    EXPECT_TRUE(boxes.Shown().empty());
}

// Each failure runs in its own dialog with its own recorder, so exactly one error box is counted
// per failure.
TEST(CHtmlScriptCall, FailuresShowOneErrorBoxAndReturnFalse) {
    struct Failure {
        std::u16string name;
        std::u16string text;  // the system's text of the failure's code
    };
    const Failure failures[] = {
        {u"noSuchFunction", u"名前が見つかりません。\r\n"},
        {u"throws", u"例外が発生しました。\r\n"},
        {u"notAFunction", u"メンバーが見つかりません。\r\n"},
    };
    for (const Failure& failure : failures) {
        MessageBoxRecorder boxes;
        TestDialog dialog([&](TestDialog& d) { EXPECT_FALSE(d.CallScript(failure.name)); });
        dialog.Run();
        ASSERT_EQ(1u, boxes.Shown().size()) << platform::ToUtf8(failure.name);
        EXPECT_EQ(failure.text, boxes.Shown()[0].text);
        EXPECT_EQ(platform::MB_OK | platform::MB_ICONERROR, boxes.Shown()[0].flags);
    }
}

// Known dispatch codes map to system texts; any other code gets the fixed fallback text.
TEST(CHtmlScriptErrorText, KnownCodesHaveSystemTextsOthersTheFallback) {
    EXPECT_EQ(u"例外が発生しました。\r\n", CHtmlScript::GetErrorText(platform::DISP_E_EXCEPTION));
    EXPECT_EQ(u"名前が見つかりません。\r\n",
              CHtmlScript::GetErrorText(platform::DISP_E_UNKNOWNNAME));
    EXPECT_EQ(u"メンバーが見つかりません。\r\n",
              CHtmlScript::GetErrorText(platform::DISP_E_MEMBERNOTFOUND));
    EXPECT_EQ(u"FormatMessage Netive Error", CHtmlScript::GetErrorText(0x12345678));
}

// A message sent from another thread runs its handler on the user-interface thread, and the sender
// stays blocked until the handler returns, even while the handler turns the main loop itself.
TEST(WindowMessages, AnotherThreadWaitsWhileTheHandlerRunsOnTheUserInterfaceThread) {
    const std::thread::id uiThread = std::this_thread::get_id();
    std::vector<std::string> events;
    std::atomic<bool> handlerDone = false;
    TestDialog dialog([&](TestDialog& d) {
        d.onMessage = [&](unsigned message, platform::WPARAM wParam, platform::LPARAM) {
            events.push_back(std::this_thread::get_id() == uiThread ? "ui" : "other");
            // The handler itself turns the main loop, as a message box in it would.
            PumpUntil([] { return false; }, std::chrono::milliseconds(100));
            handlerDone = true;
            // The result is the message plus wParam, so the worker's send of WM_USER + 100 with 5
            // must return WM_USER + 105.
            return static_cast<platform::LRESULT>(message + wParam);
        };
        platform::LRESULT fromWorker = 0;
        bool senderSawHandlerDone = false;
        std::thread worker([&] {
            fromWorker = platform::SendMessage(d.Window(), platform::WM_USER + 100, 5, 0);
            senderSawHandlerDone = handlerDone;
        });
        // The loop must turn for the worker's message to be handled; join comes only after the
        // handler has run.
        ASSERT_TRUE(PumpUntil([&] { return handlerDone.load(); }));
        worker.join();
        EXPECT_EQ(platform::WM_USER + 105, fromWorker);
        EXPECT_TRUE(senderSawHandlerDone) << "the sender went on before the handler had ended";

        // Sent from the user-interface thread itself, the handler runs at once.
        handlerDone = false;
        // Sent from the user-interface thread, the handler runs within the call and handlerDone is
        // already true on return.
        EXPECT_EQ(platform::WM_USER + 1,
                  platform::SendMessage(d.Window(), platform::WM_USER, 1, 0));
        EXPECT_TRUE(handlerDone);
    });
    // Window() is read after Run returns, when the window has been destroyed.
    const platform::HWND window = [&] {
        dialog.Run();
        return dialog.Window();
    }();
    EXPECT_EQ((std::vector<std::string>{"ui", "ui"}), events);
    EXPECT_EQ(0, window) << "the handle is gone with the window";
    // A handle that names no window: the send returns 0 at once.
    EXPECT_EQ(0, platform::SendMessage(1u << 30, platform::WM_USER, 0, 0)) << "no such window";
}

// A check that ends while the wizard is being closed: its message reaches no handler, and its
// sender is not left waiting for a loop that no longer turns.
TEST(WindowMessages, AMessageSentWhileTheWindowIsTornDownFindsNoWindow) {
    int handled = 0;
    bool senderReturned = false;
    platform::LRESULT result = -1;
    TestDialog dialog([&](TestDialog& d) {
        d.onMessage = [&](unsigned, platform::WPARAM, platform::LPARAM) {
            ++handled;
            return platform::LRESULT{1};
        };
    });
    // Runs during teardown: a worker sends a message to the dying window, and the send must return
    // by itself within 5 s while this thread is not turning the loop.
    dialog.onDestroy = [&] {
        const platform::HWND window = dialog.Window();
        std::atomic<bool> returned = false;
        std::thread check([&] {
            result = platform::SendMessage(window, platform::WM_USER + 100, 0, 0);
            returned = true;
        });
        // The user-interface thread is outside its loop here, as in the real teardown.
        senderReturned = WaitUntil([&] { return returned.load(); }, std::chrono::seconds(5));
        // Whatever happened, the sender must end before the test does.
        PumpUntil([&] { return returned.load(); });
        check.join();
    };
    dialog.Run();
    EXPECT_TRUE(senderReturned) << "the sender waited for the window's teardown";
    // The handler never ran and the sender got 0.
    EXPECT_EQ(0, handled);
    EXPECT_EQ(0, result);
}
