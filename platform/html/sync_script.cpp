/*
 * Runs a script function in the web view and waits for its end by running a nested main loop. Call
 * starts the async call with a PendingCall on its own stack, OnFinished stores the value or
 * whether the script threw and quits that loop, and the outcome moves out to the caller, who then
 * owns its JSCValue. Depth counts the waits in progress.
 */
#include "platform/html/sync_script.h"

namespace platform {
namespace {

struct PendingCall {
    GMainLoop* loop;
    ScriptOutcome outcome;
    bool finished = false;
};

void OnFinished(GObject* source, GAsyncResult* result, gpointer data) {
    auto* pending = static_cast<PendingCall*>(data);
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source),
                                                                            result, &error);
    if (value) {
        pending->outcome.ok = true;
        pending->outcome.value = value;
    } else {
        // Only a script-failed error of the JavaScript domain counts as a throw; any other error
        // leaves exception false.
        pending->outcome.exception = error && error->domain == WEBKIT_JAVASCRIPT_ERROR &&
                                     error->code == WEBKIT_JAVASCRIPT_ERROR_SCRIPT_FAILED;
        g_clear_error(&error);
    }
    // Set before quitting, so Call skips running the loop when the callback has already come.
    pending->finished = true;
    g_main_loop_quit(pending->loop);
}

}  // namespace

ScriptOutcome::~ScriptOutcome() {
    if (value) g_object_unref(value);
}

ScriptOutcome::ScriptOutcome(ScriptOutcome&& other) noexcept
    : ok(other.ok), exception(other.exception), value(other.value) {
    // The moved-from outcome gives up its value, so one destructor alone unrefs it.
    other.value = nullptr;
}

std::optional<std::string> ScriptOutcome::String() const {
    if (!ok || !value || !jsc_value_is_string(value)) return std::nullopt;
    char* text = jsc_value_to_string(value);
    std::string result = text ? text : "";
    g_free(text);
    return result;
}

std::optional<bool> ScriptOutcome::Boolean() const {
    if (!ok || !value || !jsc_value_is_boolean(value)) return std::nullopt;
    return jsc_value_to_boolean(value) != 0;
}

SyncScriptRunner::SyncScriptRunner(WebKitWebView* view) : view_(view) {}

ScriptOutcome SyncScriptRunner::Call(const char* body, GVariant* arguments) {
    PendingCall pending;
    pending.loop = g_main_loop_new(nullptr, FALSE);
    // The extra reference keeps the view alive for the whole wait, whatever the nested loop runs.
    g_object_ref(view_);
    ++depth_;
    webkit_web_view_call_async_javascript_function(view_, body, -1, arguments, nullptr, nullptr,
                                                   nullptr, OnFinished, &pending);
    if (!pending.finished) g_main_loop_run(pending.loop);
    --depth_;
    g_object_unref(view_);
    g_main_loop_unref(pending.loop);
    // The value's reference passes to the caller with the outcome.
    return std::move(pending.outcome);
}

}  // namespace platform
