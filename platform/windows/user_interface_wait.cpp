#include "platform/windows/user_interface_wait.h"

#include <glib.h>

#include <thread>

#include "platform/windows/window_messages.h"

namespace platform {
namespace {

int depth = 0;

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
    if (!IsUserInterfaceThread()) {
        work();  // not the user-interface thread: nothing to keep painting
        return;
    }
    GMainContext* context = g_main_context_default();
    Wait wait;
    wait.context = context;
    wait.loop = g_main_loop_new(context, FALSE);
    ++depth;
    std::thread worker([&] {
        work();
        // Wakes the loop; the quit itself runs on the user-interface thread.
        g_main_context_invoke_full(wait.context, G_PRIORITY_HIGH, QuitWhenFinished, &wait, nullptr);
    });
    g_main_loop_run(wait.loop);
    worker.join();
    --depth;
    g_main_loop_unref(wait.loop);
}

int UserInterfaceWaitDepth() { return depth; }

}  // namespace platform
