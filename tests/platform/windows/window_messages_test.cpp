// Window messages from another thread while the user-interface thread is not turning its
// loop: the handler still runs on the user-interface thread, once the loop turns.

#include "platform/windows/window_messages.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "tests/support/pump_until.h"

TEST(WindowMessages, AMessageFromAnotherThreadWaitsForTheUserInterfaceThreadsLoop) {
    platform::MarkUserInterfaceThread();
    const std::thread::id uiThread = std::this_thread::get_id();
    std::thread::id handledOn;
    const platform::HWND window =
        platform::RegisterMessageWindow([&](unsigned, platform::WPARAM wParam, platform::LPARAM) {
            handledOn = std::this_thread::get_id();
            return static_cast<platform::LRESULT>(wParam + 1);
        });
    std::atomic<bool> returned = false;
    platform::LRESULT result = 0;
    std::thread sender([&] {
        result = platform::SendMessage(window, platform::WM_USER + 100, 41, 0);
        returned = true;
    });
    // This thread does not turn the loop for a while: the sender must wait for it.
    EXPECT_FALSE(
        testing_support::WaitUntil([&] { return returned.load(); }, std::chrono::milliseconds(500)))
        << "the handler ran without the user-interface thread";

    EXPECT_TRUE(testing_support::PumpUntil([&] { return returned.load(); }));
    sender.join();
    platform::UnregisterMessageWindow(window);
    EXPECT_EQ(42, result);
    EXPECT_EQ(uiThread, handledOn);
}
