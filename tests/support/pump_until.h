#pragma once
// Waiting on the user-interface thread for a condition while its main loop turns.

#include <glib.h>

#include <chrono>
#include <functional>

namespace testing_support {

// Turns the main loop until `done` holds or the time is up; false on time-out. The condition
// may be made true by another thread, so it is asked again every millisecond.
inline bool PumpUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        g_main_context_iteration(nullptr, FALSE);
        g_usleep(1000);
    }
    return true;
}

// Waits until `done` holds or the time is up, without turning the main loop (for a thread
// that must stay outside it); false on time-out. Asked again every millisecond.
inline bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        g_usleep(1000);
    }
    return true;
}

}  // namespace testing_support
