// Work run away from the user-interface thread while that thread keeps turning its loop.

#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/windows/user_interface_wait.h"
#include "platform/windows/window_messages.h"

namespace platform {
namespace {

using namespace std::chrono_literals;

// A timer on the user-interface thread that notes, when it fires, how many waits were in
// progress there.
struct WaitWatchingTimer {
    std::atomic<bool> fired{false};
    std::atomic<int> depthSeen{-1};

    explicit WaitWatchingTimer(guint milliseconds) {
        g_timeout_add(
            milliseconds,
            [](gpointer data) -> gboolean {
                auto* timer = static_cast<WaitWatchingTimer*>(data);
                timer->depthSeen = UserInterfaceWaitDepth();
                timer->fired = true;
                return G_SOURCE_REMOVE;
            },
            this);
    }
};

// The loop keeps turning during the work: a timer on the user-interface thread fires, and a
// message that the work sends is handled there, while the work waits for both.
TEST(RunWithoutFreezing, TheLoopTurnsAndSentMessagesArriveWhileTheWorkRuns) {
    WaitWatchingTimer timer(20);
    std::thread::id handlerThread;
    HWND window = RegisterMessageWindow([&](unsigned message, WPARAM wParam, LPARAM) {
        handlerThread = std::this_thread::get_id();
        return static_cast<LRESULT>(wParam * 2);
    });

    std::thread::id workThread;
    LRESULT answer = 0;
    bool sawTimer = false;
    RunWithoutFreezing([&] {
        workThread = std::this_thread::get_id();
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!timer.fired && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(5ms);
        sawTimer = timer.fired;
        answer = SendMessage(window, WM_USER + 1, 21, 0);
    });
    UnregisterMessageWindow(window);

    EXPECT_TRUE(sawTimer);
    EXPECT_EQ(timer.depthSeen.load(), 1);
    EXPECT_EQ(answer, 42);
    EXPECT_NE(workThread, std::this_thread::get_id());
    EXPECT_EQ(handlerThread, std::this_thread::get_id());
    EXPECT_EQ(UserInterfaceWaitDepth(), 0);
}

// Away from the user-interface thread the work simply runs where it is called.
TEST(RunWithoutFreezing, OnAnotherThreadTheWorkRunsInPlace) {
    std::thread::id caller, ranOn;
    std::thread other([&] {
        caller = std::this_thread::get_id();
        RunWithoutFreezing([&] { ranOn = std::this_thread::get_id(); });
    });
    other.join();
    EXPECT_EQ(ranOn, caller);
}

// Waiting for a condition: the loop turns on the user-interface thread (a timer there makes
// the condition true, and sees the wait), the answer is the condition's, and a condition
// that never holds ends the wait after its limit. Elsewhere the wait asks in place.
TEST(WaitWithoutFreezing, AsksUntilTheConditionHoldsOrTheLimitHasPassed) {
    WaitWatchingTimer timer(30);
    int asked = 0;
    EXPECT_TRUE(WaitWithoutFreezing(
        [&] {
            ++asked;
            return timer.fired.load();
        },
        10s, 5ms));
    EXPECT_EQ(timer.depthSeen.load(), 1);
    EXPECT_GT(asked, 1);
    EXPECT_EQ(UserInterfaceWaitDepth(), 0);

    asked = 0;
    EXPECT_FALSE(WaitWithoutFreezing(
        [&] {
            ++asked;
            return false;
        },
        50ms, 5ms));
    EXPECT_GT(asked, 1);
    EXPECT_EQ(UserInterfaceWaitDepth(), 0);

    std::thread::id caller, askedOn;
    bool answer = false;
    std::thread other([&] {
        caller = std::this_thread::get_id();
        int times = 0;
        answer = WaitWithoutFreezing(
            [&] {
                askedOn = std::this_thread::get_id();
                return ++times == 3;
            },
            10s, 1ms);
    });
    other.join();
    EXPECT_TRUE(answer);
    EXPECT_EQ(askedOn, caller);
}

}  // namespace
}  // namespace platform
