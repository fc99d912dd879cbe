#pragma once
// Long work started from the user-interface thread, done without freezing the windows: the
// work runs on a thread of its own while the user-interface thread turns the main loop, so
// windows keep painting and messages sent from other threads are handled. While such a wait
// is in progress the HTML dialog host holds clicks back and handles them once the outermost
// wait has ended, as it does during a synchronous call into the page.

#include <chrono>
#include <functional>
#include <stop_token>

namespace platform {

// Runs `work` on a thread of its own and returns when it has ended. Called from any other
// thread than the user-interface thread, it simply runs `work`.
void RunWithoutFreezing(const std::function<void()>& work);

// The same for work that can be given up: its stop token is asked to stop when the
// user-interface thread abandons its waits (see below), and the work should then end soon.
void RunWithoutFreezing(const std::function<void(std::stop_token)>& work);

// Asks the work of every RunWithoutFreezing in progress on the user-interface thread to stop;
// for when what it waits for is no longer wanted, as when the dialog has ended.
void AbandonUserInterfaceWaits();

// Waits until `done` answers true, asking it every `interval` on the calling thread, for at
// most `limit`; returns its last answer. On the user-interface thread the main loop turns
// meanwhile, as in RunWithoutFreezing; elsewhere the thread sleeps between the questions.
bool WaitWithoutFreezing(const std::function<bool()>& done, std::chrono::milliseconds limit,
                         std::chrono::milliseconds interval);

// How many such waits are in progress on the user-interface thread (0 when none).
int UserInterfaceWaitDepth();

}  // namespace platform
