#include "platform/html/html_dialog_window.h"

#include "platform/html/html_dialog.h"
#include "platform/html/ime_mode.h"
#include "platform/html/page_messages.h"
#include "platform/html/page_script.h"
#include "platform/html/resource_scheme.h"
#include "platform/html/screenshot_tour.h"
#include "platform/html/sync_script.h"
#include "platform/text/text.h"
#include "platform/windows/application.h"
#include "platform/windows/owner_window.h"
#include "platform/windows/user_interface_wait.h"

namespace platform {
namespace {

// Reports every click on an element with an id to the dialog. Listening on the document in
// the bubbling phase means the element's own onclick script has already run.
constexpr const char* kClickReporter = R"(
    document.addEventListener('click', function (event) {
        const source = event.target;
        if (source && source.nodeType === 1 && source.id) {
            window.webkit.messageHandlers.kelmoraClick.postMessage(source.id);
        }
    }, false);
)";

constexpr guint kClickRetryMilliseconds = 10;

std::u16string ViewUrl(WebKitWebView* view) {
    const char* uri = webkit_web_view_get_uri(view);
    return FromUtf8(uri ? uri : "");
}

}  // namespace

HtmlDialogWindow::HtmlDialogWindow(HtmlDialog& dialog) : dialog_(dialog) {
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    g_object_ref_sink(window_);
    gtk_window_set_title(GTK_WINDOW(window_), ToUtf8(ApplicationName()).c_str());
    gtk_window_set_resizable(GTK_WINDOW(window_), FALSE);
    gtk_window_set_type_hint(GTK_WINDOW(window_), GDK_WINDOW_TYPE_HINT_DIALOG);
    // After the window's own handling, which hands the key to the web view first: the dialog
    // sees only keys that the page and its input method left alone, so Esc that ends a text
    // conversion stays with the input method.
    g_signal_connect_after(window_, "key-press-event", G_CALLBACK(OnKeyPress), this);
    g_signal_connect(window_, "delete-event", G_CALLBACK(OnDeleteEvent), this);
}

HtmlDialogWindow::~HtmlDialogWindow() {
    DestroyView();
    if (idleClicks_) g_source_remove(idleClicks_);
    if (window_) {
        gtk_widget_destroy(window_);
        g_object_unref(window_);
    }
    if (loop_) g_main_loop_unref(loop_);
}

void HtmlDialogWindow::CreateView(const std::string& url) {
    WebKitWebContext* context = webkit_web_context_get_default();
    RegisterResourceScheme(context);

    content_ = webkit_user_content_manager_new();
    ListenToPage(content_, kClickReporter, "kelmoraClick", OnClickMessage, this);

    view_ = WEBKIT_WEB_VIEW(webkit_web_view_new_with_user_content_manager(content_));
    runner_ = std::make_shared<SyncScriptRunner>(view_);
    imeMode_ = std::make_unique<ImeModeHonour>(content_, view_);
    g_signal_connect(view_, "load-changed", G_CALLBACK(OnLoadChanged), this);
    g_signal_connect(view_, "notify::title", G_CALLBACK(OnTitleChanged), this);
    g_signal_connect(view_, "script-dialog", G_CALLBACK(OnScriptDialog), this);
    g_signal_connect(view_, "decide-policy", G_CALLBACK(OnDecidePolicy), this);
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    webkit_web_view_load_uri(view_, url.c_str());
}

int HtmlDialogWindow::RunModal() {
    gtk_window_set_modal(GTK_WINDOW(window_), TRUE);
    gtk_widget_show_all(window_);
    PushOwnerWindow(GTK_WINDOW(window_));
    loop_ = g_main_loop_new(nullptr, FALSE);
    if (!ended_) g_main_loop_run(loop_);
    PopOwnerWindow(GTK_WINDOW(window_));
    return result_;
}

void HtmlDialogWindow::Quit(int result) {
    if (ended_) return;
    ended_ = true;
    result_ = result;
    if (loop_) g_main_loop_quit(loop_);
    // Whatever the dialog still waits for is no longer wanted.
    AbandonUserInterfaceWaits();
}

void HtmlDialogWindow::DestroyView() {
    if (!view_) return;
    g_signal_handlers_disconnect_by_data(view_, this);
    StopListening(content_, "kelmoraClick", this);
    script_.reset();
    runner_.reset();
    imeMode_.reset();
    gtk_widget_destroy(GTK_WIDGET(view_));
    view_ = nullptr;
    g_object_unref(content_);
    content_ = nullptr;
    queuedClicks_.clear();
}

bool HtmlDialogWindow::Waiting() const {
    return (runner_ && runner_->Depth() > 0) || UserInterfaceWaitDepth() > 0;
}

void HtmlDialogWindow::QueueOrDispatchClick(std::u16string id) {
    queuedClicks_.push_back(std::move(id));
    DispatchQueuedClicks();
}

void HtmlDialogWindow::DispatchQueuedClicks() {
    // A click that arrives while the dialog waits for the page, or for other work, is
    // handled after the wait.
    if (Waiting()) {
        DispatchClicksAnsweredDuringWork();
        if (!idleClicks_) idleClicks_ = g_timeout_add(kClickRetryMilliseconds, OnIdleClicks, this);
        return;
    }
    while (!queuedClicks_.empty() && !ended_) {
        std::u16string id = std::move(queuedClicks_.front());
        queuedClicks_.pop_front();
        dialog_.DispatchClick(id);
        ++handledClicks_;
        if (Waiting()) return DispatchQueuedClicks();
    }
}

void HtmlDialogWindow::DispatchClicksAnsweredDuringWork() {
    // Not while the page itself is busy in a call: only a wait for other work lets them by.
    if (runner_ && runner_->Depth() > 0) return;
    for (auto click = queuedClicks_.begin(); click != queuedClicks_.end() && !ended_;) {
        if (!dialog_.AnswersDuringWork(*click)) {
            ++click;
            continue;
        }
        const std::u16string id = std::move(*click);
        queuedClicks_.erase(click);
        dialog_.DispatchClick(id);
        ++handledClicks_;
        return DispatchClicksAnsweredDuringWork();  // the queue may have changed meanwhile
    }
}

gboolean HtmlDialogWindow::OnIdleClicks(gpointer self) {
    auto* window = static_cast<HtmlDialogWindow*>(self);
    window->idleClicks_ = 0;
    window->DispatchQueuedClicks();
    return G_SOURCE_REMOVE;
}

void HtmlDialogWindow::OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
    auto* window = static_cast<HtmlDialogWindow*>(self);
    if (event == WEBKIT_LOAD_COMMITTED) {
        window->script_ = std::make_shared<PageScript>(window->runner_);
        window->dialog_.OnNavigateComplete(ViewUrl(view));
    } else if (event == WEBKIT_LOAD_FINISHED) {
        OnTitleChanged(view, nullptr, self);
        window->dialog_.OnDocumentComplete(ViewUrl(view));
        StartScreenshotTour(*window, window->dialog_);
    }
}

void HtmlDialogWindow::OnTitleChanged(WebKitWebView* view, GParamSpec*, gpointer self) {
    // The engine may learn the title after the load has finished; the caption follows.
    auto* window = static_cast<HtmlDialogWindow*>(self);
    const char* title = webkit_web_view_get_title(view);
    if (window->dialog_.useHtmlTitle_ && title && *title) {
        gtk_window_set_title(GTK_WINDOW(window->window_), title);
    }
}

gboolean HtmlDialogWindow::OnScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer) {
    if (webkit_script_dialog_get_dialog_type(dialog) != WEBKIT_SCRIPT_DIALOG_ALERT) return FALSE;
    // The box is shown without a nested loop here: the page stays in alert() until the box
    // is answered, but a handler that runs meanwhile (a message from another thread) and
    // calls the page then simply waits for the answer instead of hanging beneath this one.
    webkit_script_dialog_ref(dialog);
    ShowAppMessageBox(FromUtf8(webkit_script_dialog_get_message(dialog)), MB_OK | MB_ICONWARNING,
                      [dialog](int) {
                          webkit_script_dialog_close(dialog);
                          webkit_script_dialog_unref(dialog);
                      });
    return TRUE;
}

gboolean HtmlDialogWindow::OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                          WebKitPolicyDecisionType type, gpointer) {
    // The dialog shows the page it loaded and nothing else: a form submitted by Enter, a
    // link or a reload must not replace it.
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
        WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
            WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        const bool programLoad =
            webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_OTHER;
        if (programLoad && uri && g_str_has_prefix(uri, "res:")) {
            webkit_policy_decision_use(decision);
        } else {
            webkit_policy_decision_ignore(decision);
        }
        return TRUE;
    }
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    return FALSE;
}

void HtmlDialogWindow::OnClickMessage(WebKitUserContentManager*, WebKitJavascriptResult* result,
                                      gpointer self) {
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    if (!jsc_value_is_string(value)) return;
    char* id = jsc_value_to_string(value);
    static_cast<HtmlDialogWindow*>(self)->QueueOrDispatchClick(FromUtf8(id ? id : ""));
    g_free(id);
}

gboolean HtmlDialogWindow::OnKeyPress(GtkWidget*, GdkEventKey* event, gpointer self) {
    auto* window = static_cast<HtmlDialogWindow*>(self);
    switch (event->keyval) {
        case GDK_KEY_Escape:
            window->dialog_.OnCancel();
            return TRUE;
        case GDK_KEY_Return:
        case GDK_KEY_KP_Enter:
        case GDK_KEY_ISO_Enter:
            window->dialog_.OnOK();
            return FALSE;
        default:
            return FALSE;
    }
}

gboolean HtmlDialogWindow::OnDeleteEvent(GtkWidget*, GdkEvent*, gpointer self) {
    static_cast<HtmlDialogWindow*>(self)->dialog_.OnCancel();
    return TRUE;
}

}  // namespace platform
