/*
 * Keeps the user-interface thread's GLib default context turning during long waits.
 * RunWithoutFreezing hands the work to a worker thread and runs a nested main loop until the
 * worker posts QuitWhenFinished. WaitWithoutFreezing runs a nested loop whose timeout source keeps
 * asking the predicate. Each nested loop is counted in depth while it runs, and each
 * RunWithoutFreezing lists its stop source in abandonable. Off that thread no loop runs.
 */
#include "platform/windows/user_interface_wait.h"

#include <glib.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/windows/window_messages.h"

namespace platform {
namespace {

// Nested loops now running on the user-interface thread; raised before a loop runs and lowered
// after it returns.
int depth = 0;
// The stop sources of the waits in progress (user-interface thread only).
std::vector<std::stop_source*> abandonable;

struct Wait {
    GMainContext* context = nullptr;
    GMainLoop* loop = nullptr;
};

gboolean QuitWhenFinished(gpointer data) {
    auto* wait = static_cast<Wait*>(data);
    g_main_loop_quit(wait->loop);
    return G_SOURCE_REMOVE;
}

}  // namespace

void RunWithoutFreezing(const std::function<void()>& work) {
    RunWithoutFreezing([&work](std::stop_token) { work(); });
}

void RunWithoutFreezing(const std::function<void(std::stop_token)>& work) {
    std::stop_source stop;
    if (!IsUserInterfaceThread()) {
        work(stop.get_token());  // not the user-interface thread: nothing to keep painting
        return;
    }
    GMainContext* context = g_main_context_default();
    Wait wait;
    wait.context = context;
    wait.loop = g_main_loop_new(context, FALSE);
    ++depth;
    abandonable.push_back(&stop);
    // Captures the locals by reference; they stay alive because the thread is joined before they
    // go out of scope.
    std::thread worker([&] {
        work(stop.get_token());
        // Wakes the loop; the quit itself runs on the user-interface thread.
        g_main_context_invoke_full(wait.context, G_PRIORITY_HIGH, QuitWhenFinished, &wait, nullptr);
    });
    // Meanwhile it dispatches painting and the messages SendMessage queues, and returns only once
    // QuitWhenFinished has run.
    g_main_loop_run(wait.loop);
    worker.join();
    // Removed by address, whatever the nesting, so no entry outlives its stop source.
    abandonable.erase(std::find(abandonable.begin(), abandonable.end(), &stop));
    --depth;
    g_main_loop_unref(wait.loop);
}

void AbandonUserInterfaceWaits() {
    for (std::stop_source* stop : abandonable) stop->request_stop();
}

bool WaitWithoutFreezing(const std::function<bool()>& done, std::chrono::milliseconds limit,
                         std::chrono::milliseconds interval) {
    const auto end = std::chrono::steady_clock::now() + limit;
    if (!IsUserInterfaceThread()) {
        // With a limit of 100 ms and an interval of 30 ms, done is asked at about 0, 30, 60, 90
        // and 120 ms; if it is still false at 120 the call returns false.
        while (!done()) {
            if (std::chrono::steady_clock::now() >= end) return false;
            std::this_thread::sleep_for(interval);
        }
        return true;
    }
    // Asked once right away, so a condition that is already true returns without a loop; the
    // timer's first ask comes one interval later.
    if (done()) return true;
    struct Poll {
        const std::function<bool()>& done;
        std::chrono::steady_clock::time_point end;
        GMainLoop* loop;
        bool answer = false;
    } poll{done, end, g_main_loop_new(g_main_context_default(), FALSE)};
    ++depth;
    g_timeout_add(
        static_cast<guint>(interval.count()),
        [](gpointer data) -> gboolean {
            auto* poll = static_cast<Poll*>(data);
            poll->answer = poll->done();
            // Quits when the answer is true or the limit has passed; a false answer at that point
            // is the result.
            if (!poll->answer && std::chrono::steady_clock::now() < poll->end) {
                return G_SOURCE_CONTINUE;
            }
            g_main_loop_quit(poll->loop);
            return G_SOURCE_REMOVE;
        },
        &poll);
    g_main_loop_run(poll.loop);
    --depth;
    g_main_loop_unref(poll.loop);
    return poll.answer;
}

int UserInterfaceWaitDepth() { return depth; }

}  // namespace platform
