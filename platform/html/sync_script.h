#pragma once
// Runs script in a web view and waits for its end, as the page's script object runs calls
// synchronously. The wait turns the main loop, so the page keeps rendering and its alert
// boxes can be answered; user clicks that arrive meanwhile are held back by the dialog host
// until the outermost call has returned.

#include <webkit2/webkit2.h>

#include <optional>
#include <string>

namespace platform {

// The outcome of one call.
struct ScriptOutcome {
    bool ok = false;            // the function ran to its end
    bool exception = false;     // it threw (else a failure of the engine itself)
    JSCValue* value = nullptr;  // owned; the returned value when ok
    ~ScriptOutcome();
    ScriptOutcome() = default;
    ScriptOutcome(ScriptOutcome&& other) noexcept;
    ScriptOutcome& operator=(ScriptOutcome&&) = delete;

    std::optional<std::string> String() const;  // the value as UTF-8 text, if it is a string
    std::optional<bool> Boolean() const;
};

class SyncScriptRunner {
  public:
    explicit SyncScriptRunner(WebKitWebView* view);

    // Runs `body` as the body of an async function whose variables are the entries of
    // `arguments` (a GVariant of type a{sv}, floating references are taken).
    ScriptOutcome Call(const char* body, GVariant* arguments);

    // Depth of calls in progress on this runner (0 when none).
    int Depth() const { return depth_; }

  private:
    WebKitWebView* view_;
    int depth_ = 0;
};

}  // namespace platform
