#include "platform/html/ime_mode.h"

#include "platform/html/page_messages.h"

namespace platform {
namespace {

constexpr const char* kHandler = "kelmoraImeMode";

// Reports the focus entering a plain-text field marked "ime-mode: disabled" (true) and
// leaving it (false). The engine drops the property when it parses the style, so the
// watcher reads the element's own style attribute, where the page sets it.
constexpr const char* kWatcher = R"(
    (function () {
        function imeDisabled(element) {
            return element && element.nodeType === 1 && element.localName === 'input' &&
                element.type === 'text' &&
                /(^|;)\s*ime-mode\s*:\s*disabled\s*(;|$)/i.test(element.getAttribute('style') || '');
        }
        document.addEventListener('focusin', function (event) {
            if (imeDisabled(event.target))
                window.webkit.messageHandlers.kelmoraImeMode.postMessage(true);
        }, true);
        document.addEventListener('focusout', function (event) {
            if (imeDisabled(event.target))
                window.webkit.messageHandlers.kelmoraImeMode.postMessage(false);
        }, true);
    })();
)";

}  // namespace

ImeModeHonour::ImeModeHonour(WebKitUserContentManager* content, WebKitWebView* view)
    : content_(content), view_(view) {
    ListenToPage(content_, kWatcher, kHandler, OnMessage, this);
}

ImeModeHonour::~ImeModeHonour() {
    Watch(nullptr);
    StopListening(content_, kHandler, this);
}

void ImeModeHonour::OnMessage(WebKitUserContentManager*, WebKitJavascriptResult* result,
                              gpointer self) {
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    if (!jsc_value_is_boolean(value)) return;
    static_cast<ImeModeHonour*>(self)->FieldFocused(jsc_value_to_boolean(value));
}

void ImeModeHonour::OnPurposeChanged(WebKitInputMethodContext* context, GParamSpec*,
                                     gpointer self) {
    auto* honour = static_cast<ImeModeHonour*>(self);
    if (honour->setting_) return;
    // The engine gave the focused field's purpose; it comes before or after the page tells
    // of the focus, so both ends apply the rule.
    honour->overriding_ = false;
    honour->Apply(context);
}

void ImeModeHonour::FieldFocused(bool imeDisabled) {
    WebKitInputMethodContext* context = webkit_web_view_get_input_method_context(view_);
    Watch(context);
    if (!context) return;
    imeDisabledFocused_ = imeDisabled;
    if (!imeDisabled && overriding_) {
        // Back to what the engine said, which it may not say again when the next field's
        // purpose is the same as this one's.
        overriding_ = false;
        SetPurpose(context, WEBKIT_INPUT_PURPOSE_FREE_FORM);
    }
    Apply(context);
}

void ImeModeHonour::Apply(WebKitInputMethodContext* context) {
    if (!imeDisabledFocused_ || overriding_) return;
    if (webkit_input_method_context_get_input_purpose(context) != WEBKIT_INPUT_PURPOSE_FREE_FORM) {
        return;
    }
    SetPurpose(context, WEBKIT_INPUT_PURPOSE_PASSWORD);
    overriding_ = true;
}

void ImeModeHonour::SetPurpose(WebKitInputMethodContext* context, WebKitInputPurpose purpose) {
    setting_ = true;
    webkit_input_method_context_set_input_purpose(context, purpose);
    setting_ = false;
}

void ImeModeHonour::Watch(WebKitInputMethodContext* context) {
    if (context == watched_) return;
    if (watched_) {
        g_signal_handlers_disconnect_by_data(watched_, this);
        g_object_unref(watched_);
    }
    watched_ = context;
    overriding_ = false;
    if (watched_) {
        g_object_ref(watched_);
        g_signal_connect(watched_, "notify::input-purpose", G_CALLBACK(OnPurposeChanged), this);
    }
}

}  // namespace platform
