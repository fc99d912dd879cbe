#pragma once
// The GTK side of an HtmlDialog: the top-level window, the web view inside it and the
// signal handlers that turn the engine's events into the dialog's operations.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <deque>
#include <memory>
#include <string>

namespace platform {

class HtmlDialog;
class ImeModeHonour;
class PageScript;
class SyncScriptRunner;

class HtmlDialogWindow {
  public:
    explicit HtmlDialogWindow(HtmlDialog& dialog);
    ~HtmlDialogWindow();

    void CreateView(const std::string& url);
    int RunModal();
    void Quit(int result);
    bool Ended() const { return ended_; }
    void DestroyView();

    GtkWindow* Window() const { return GTK_WINDOW(window_); }
    WebKitWebView* View() const { return view_; }
    SyncScriptRunner* Runner() const { return runner_.get(); }
    std::shared_ptr<PageScript> Script() const { return script_; }

    // Clicks wait while the dialog is inside a synchronous script call.
    void QueueOrDispatchClick(std::u16string id);
    void DispatchQueuedClicks();
    // While the dialog waits for work (not for the page), the held clicks whose handlers
    // answer at once all the same.
    void DispatchClicksAnsweredDuringWork();
    // True while a synchronous call into the page or other work holds clicks back.
    bool Waiting() const;
    // How many clicks the dialog has handled to their end, and whether one is still held
    // back; for those who watch the dialog from outside, such as the picture tour.
    unsigned long HandledClicks() const { return handledClicks_; }
    bool ClicksHeld() const { return !queuedClicks_.empty() || Waiting(); }

  private:
    static void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
    static void OnTitleChanged(WebKitWebView* view, GParamSpec*, gpointer self);
    static gboolean OnScriptDialog(WebKitWebView* view, WebKitScriptDialog* dialog, gpointer self);
    static gboolean OnDecidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
    static void OnClickMessage(WebKitUserContentManager* manager, WebKitJavascriptResult* result,
                               gpointer self);
    static gboolean OnKeyPress(GtkWidget* widget, GdkEventKey* event, gpointer self);
    static gboolean OnDeleteEvent(GtkWidget* widget, GdkEvent* event, gpointer self);
    static gboolean OnIdleClicks(gpointer self);

    HtmlDialog& dialog_;
    GtkWidget* window_ = nullptr;
    WebKitWebView* view_ = nullptr;
    WebKitUserContentManager* content_ = nullptr;
    std::shared_ptr<SyncScriptRunner> runner_;
    std::shared_ptr<PageScript> script_;
    std::unique_ptr<ImeModeHonour> imeMode_;
    GMainLoop* loop_ = nullptr;
    int result_ = 0;
    bool ended_ = false;
    std::deque<std::u16string> queuedClicks_;
    guint idleClicks_ = 0;
    unsigned long handledClicks_ = 0;
};

}  // namespace platform
