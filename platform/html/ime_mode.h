#pragma once
// The old browser control's CSS "ime-mode: disabled": a field so marked takes its text as
// typed, never through the input method's conversion. The engine does not know the
// property and tells the input method only a field's purpose, which it takes from the
// field's type. So while a plain-text field marked "ime-mode: disabled" has the focus, the
// dialog tells the input method that the field holds a password, which input methods type
// without converting; a field whose type already has a purpose of its own (e-mail, a
// password) keeps it.

#include <webkit2/webkit2.h>

namespace platform {

class ImeModeHonour {
  public:
    // Adds the page-side watcher to `content` and listens to it; call before the view loads.
    ImeModeHonour(WebKitUserContentManager* content, WebKitWebView* view);
    ~ImeModeHonour();
    ImeModeHonour(const ImeModeHonour&) = delete;
    ImeModeHonour& operator=(const ImeModeHonour&) = delete;

  private:
    static void OnMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self);
    static void OnPurposeChanged(WebKitInputMethodContext* context, GParamSpec*, gpointer self);
    void FieldFocused(bool imeDisabled);
    void Watch(WebKitInputMethodContext* context);
    void Apply(WebKitInputMethodContext* context);
    void SetPurpose(WebKitInputMethodContext* context, WebKitInputPurpose purpose);

    WebKitUserContentManager* content_;
    WebKitWebView* view_;
    // The input method that this class watches; the view may be given another.
    WebKitInputMethodContext* watched_ = nullptr;
    // True while a field marked "ime-mode: disabled" has the focus.
    bool imeDisabledFocused_ = false;
    // True while the input method holds the password purpose that this class gave it.
    bool overriding_ = false;
    // True while this class itself sets the purpose.
    bool setting_ = false;
};

}  // namespace platform
