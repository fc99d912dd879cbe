/*
 * Keeps a map from handles to message handlers under one mutex and carries each sent message to
 * the user-interface thread. There, SendMessage calls the handler directly; elsewhere it queues an
 * idle source on the GLib default context and blocks on a condition variable until
 * DeliverOnUserInterfaceThread has stored the result. Until MarkUserInterfaceThread runs, uiThread
 * names no thread, so every send is queued.
 */
#include "platform/windows/window_messages.h"

#include <glib.h>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace platform {
namespace {

std::thread::id uiThread;
std::mutex windowsLock;
// Handlers are shared, so one that is running keeps living when UnregisterMessageWindow erases it.
std::map<HWND, std::shared_ptr<MessageHandler>> windows;
// Only grows, starting at 1, so 0 never names a window and a stale handle finds nothing rather
// than a newer window.
HWND lastHandle = 0;

// Copies the handler out under the lock, so the handler runs with the lock released and may itself
// register, unregister or send.
std::shared_ptr<MessageHandler> FindWindow(HWND window) {
    std::lock_guard lock(windowsLock);
    auto found = windows.find(window);
    return found == windows.end() ? nullptr : found->second;
}

LRESULT Deliver(HWND window, unsigned message, WPARAM wParam, LPARAM lParam) {
    std::shared_ptr<MessageHandler> handler = FindWindow(window);
    return handler ? (*handler)(message, wParam, lParam) : 0;
}

// One message crossing from another thread to the user-interface thread.
struct CrossThreadMessage {
    HWND window = 0;
    unsigned message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    LRESULT result = 0;
    bool done = false;
    std::mutex lock;
    std::condition_variable finished;
};

// Runs the handler before taking sent->lock; result and done are then set together under the lock,
// which is where the sender's wait predicate reads them.
gboolean DeliverOnUserInterfaceThread(gpointer data) {
    auto* sent = static_cast<CrossThreadMessage*>(data);
    LRESULT result = Deliver(sent->window, sent->message, sent->wParam, sent->lParam);
    std::lock_guard lock(sent->lock);
    sent->result = result;
    sent->done = true;
    sent->finished.notify_one();
    return G_SOURCE_REMOVE;
}

}  // namespace

bool IsUserInterfaceThread() { return std::this_thread::get_id() == uiThread; }

void MarkUserInterfaceThread() { uiThread = std::this_thread::get_id(); }

HWND RegisterMessageWindow(MessageHandler handler) {
    std::lock_guard lock(windowsLock);
    HWND handle = ++lastHandle;
    windows.emplace(handle, std::make_shared<MessageHandler>(std::move(handler)));
    return handle;
}

void UnregisterMessageWindow(HWND window) {
    std::lock_guard lock(windowsLock);
    windows.erase(window);
}

LRESULT SendMessage(HWND window, unsigned message, WPARAM wParam, LPARAM lParam) {
    if (std::this_thread::get_id() == uiThread) return Deliver(window, message, wParam, lParam);
    // A window unregistered after this check still yields 0, through Deliver.
    if (!FindWindow(window)) return 0;
    CrossThreadMessage sent;
    sent.window = window;
    sent.message = message;
    sent.wParam = wParam;
    sent.lParam = lParam;
    // Always queued to the user-interface thread's loop. g_main_context_invoke would run the
    // handler right here, on this thread, whenever that loop is not turning (as while a
    // window is being torn down).
    GSource* source = g_idle_source_new();
    // Raised from the idle default so the message is dispatched along with ordinary events rather
    // than after them.
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(source, DeliverOnUserInterfaceThread, &sent, nullptr);
    g_source_attach(source, g_main_context_default());
    g_source_unref(source);
    std::unique_lock lock(sent.lock);
    sent.finished.wait(lock, [&] { return sent.done; });
    return sent.result;
}

}  // namespace platform
