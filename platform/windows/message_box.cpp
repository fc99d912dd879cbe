#include "platform/windows/message_box.h"

#include <gtk/gtk.h>

#include "platform/text/text.h"
#include "platform/windows/owner_window.h"

namespace platform {
namespace {

MessageBoxAutomation& Automation() {
    static MessageBoxAutomation automation;
    return automation;
}

const char* IconName(unsigned flags) {
    switch (flags & MB_ICONMASK) {
        case MB_ICONERROR:
            return "dialog-error";
        case MB_ICONQUESTION:
            return "dialog-question";
        case MB_ICONWARNING:
            return "dialog-warning";
        case MB_ICONINFORMATION:
            return "dialog-information";
        default:
            return nullptr;
    }
}

struct ShownBox {
    GtkDialog* dialog;
    MessageBoxInfo info;
};

// Runs once the box is on the screen: asks the automation hook for an answer.
gboolean AnswerByAutomation(gpointer data) {
    auto* shown = static_cast<ShownBox*>(data);
    if (Automation()) {
        if (std::optional<int> answer = Automation()(shown->info)) {
            gtk_dialog_response(shown->dialog, *answer);
        }
    }
    return G_SOURCE_REMOVE;
}

void OnMapped(GtkWidget*, gpointer data) { g_idle_add(AnswerByAutomation, data); }

}  // namespace

void SetMessageBoxAutomation(MessageBoxAutomation automation) {
    Automation() = std::move(automation);
}

namespace {

// Builds a box over the wizard's window; the automation hook is asked once it is shown.
GtkDialog* NewBox(const std::u16string& text, const std::u16string& caption, unsigned flags) {
    const bool yesNo = (flags & 0x0F) == MB_YESNO;
    GtkWidget* widget =
        gtk_message_dialog_new(CurrentOwnerWindow(), GTK_DIALOG_MODAL, GTK_MESSAGE_OTHER,
                               GTK_BUTTONS_NONE, "%s", ToUtf8(text).c_str());
    GtkDialog* dialog = GTK_DIALOG(widget);
    gtk_window_set_title(GTK_WINDOW(widget), ToUtf8(caption).c_str());
    gtk_window_set_resizable(GTK_WINDOW(widget), FALSE);
    if (const char* icon = IconName(flags)) {
        GtkWidget* image = gtk_image_new_from_icon_name(icon, GTK_ICON_SIZE_DIALOG);
        gtk_widget_show(image);
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        gtk_message_dialog_set_image(GTK_MESSAGE_DIALOG(widget), image);
        G_GNUC_END_IGNORE_DEPRECATIONS
    }
    if (yesNo) {
        gtk_dialog_add_button(dialog, "はい", IDYES);
        gtk_dialog_add_button(dialog, "いいえ", IDNO);
        gtk_dialog_set_default_response(dialog, (flags & MB_DEFBUTTON2) ? IDNO : IDYES);
        gtk_window_set_deletable(GTK_WINDOW(widget), FALSE);
    } else {
        gtk_dialog_add_button(dialog, "OK", IDOK);
        gtk_dialog_set_default_response(dialog, IDOK);
    }
    return dialog;
}

// The button a response stands for; 0 for a response that does not close the box.
int ButtonOf(int response, unsigned flags) {
    if (response == IDOK || response == IDYES || response == IDNO) return response;
    if ((flags & 0x0F) != MB_YESNO) return IDOK;  // Esc or the close box answer OK
    // Esc on a Yes/No box answers No, as this desktop's boxes do.
    return response == GTK_RESPONSE_DELETE_EVENT ? IDNO : 0;
}

// A box that nobody waits for: it answers through a function and then goes away.
struct OpenBox {
    ShownBox shown;
    std::function<void(int)> answered;
    bool done = false;
};

void OnOpenBoxResponse(GtkDialog* dialog, int response, gpointer data) {
    auto* box = static_cast<OpenBox*>(data);
    const int button = ButtonOf(response, box->shown.info.flags);
    if (button == 0 || box->done) return;
    box->done = true;
    std::function<void(int)> answered = std::move(box->answered);
    gtk_widget_destroy(GTK_WIDGET(dialog));  // frees the box
    if (answered) answered(button);
}

void OnOpenBoxDestroyed(GtkWidget*, gpointer data) {
    auto* box = static_cast<OpenBox*>(data);
    while (g_idle_remove_by_data(&box->shown)) {
    }
    // Destroyed with its owner before anyone answered: that counts as OK (or No).
    if (!box->done && box->answered) {
        box->done = true;
        box->answered((box->shown.info.flags & 0x0F) == MB_YESNO ? IDNO : IDOK);
    }
    delete box;
}

}  // namespace

int MessageBox(const std::u16string& text, const std::u16string& caption, unsigned flags) {
    GtkDialog* dialog = NewBox(text, caption, flags);
    GtkWidget* widget = GTK_WIDGET(dialog);
    ShownBox shown{dialog, {text, caption, flags}};
    g_signal_connect(widget, "map", G_CALLBACK(OnMapped), &shown);
    int answer;
    do {
        answer = ButtonOf(gtk_dialog_run(dialog), flags);
    } while (answer == 0);
    gtk_widget_destroy(widget);
    // Let the idle answer callback, if still queued, see no stale box.
    while (g_idle_remove_by_data(&shown)) {
    }
    return answer;
}

void ShowMessageBox(const std::u16string& text, const std::u16string& caption, unsigned flags,
                    std::function<void(int)> answered) {
    GtkDialog* dialog = NewBox(text, caption, flags);
    auto* box = new OpenBox{{dialog, {text, caption, flags}}, std::move(answered)};
    GtkWidget* widget = GTK_WIDGET(dialog);
    gtk_window_set_destroy_with_parent(GTK_WINDOW(widget), TRUE);
    g_signal_connect(widget, "map", G_CALLBACK(OnMapped), &box->shown);
    g_signal_connect(widget, "response", G_CALLBACK(OnOpenBoxResponse), box);
    g_signal_connect(widget, "destroy", G_CALLBACK(OnOpenBoxDestroyed), box);
    gtk_widget_show(widget);
}

}  // namespace platform
