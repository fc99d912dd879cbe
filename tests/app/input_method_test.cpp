// The wizard and the input method: which fields the engine tells the input method about as
// what, and Esc pressed while the input method converts text. A stand-in input method of
// the test's own takes the place of the system's in the web view, so the test sees exactly
// what the engine passes to it, and can start a conversion as a Japanese input method does.

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>

#include "platform/files/windows_environment.h"
#include "platform/windows/owner_window.h"
#include "tests/support/dialog_driver.h"
#include "tests/support/wizard_under_test.h"

using testing_support::Click;
using testing_support::PumpUntil;

namespace {

using namespace std::chrono_literals;

// An input method that converts while `composing`: it then takes every key, and Esc ends
// the conversion, as a Japanese input method undoes one.
struct TestInputMethod {
    WebKitInputMethodContext parent;
    gboolean composing;
    gboolean focused;
};

struct TestInputMethodClass {
    WebKitInputMethodContextClass parent;
};

G_DEFINE_TYPE(TestInputMethod, test_input_method, WEBKIT_TYPE_INPUT_METHOD_CONTEXT)

TestInputMethod* Cast(WebKitInputMethodContext* context) {
    return reinterpret_cast<TestInputMethod*>(context);
}

gboolean FilterKeyEvent(WebKitInputMethodContext* context, GdkEventKey* key) {
    TestInputMethod* im = Cast(context);
    if (!im->composing) return FALSE;
    if (key->type == GDK_KEY_PRESS && key->keyval == GDK_KEY_Escape) {
        im->composing = FALSE;
        g_signal_emit_by_name(context, "preedit-changed");
        g_signal_emit_by_name(context, "preedit-finished");
    }
    return TRUE;
}

void GetPreedit(WebKitInputMethodContext* context, gchar** text, GList** underlines,
                guint* cursor) {
    const bool composing = Cast(context)->composing;
    if (text) *text = g_strdup(composing ? "やまだ" : "");
    if (underlines) *underlines = nullptr;
    if (cursor) *cursor = composing ? 3 : 0;
}

void FocusIn(WebKitInputMethodContext* context) { Cast(context)->focused = TRUE; }
void FocusOut(WebKitInputMethodContext* context) { Cast(context)->focused = FALSE; }

void test_input_method_class_init(TestInputMethodClass* klass) {
    auto* base = WEBKIT_INPUT_METHOD_CONTEXT_CLASS(klass);
    base->filter_key_event = FilterKeyEvent;
    base->get_preedit = GetPreedit;
    base->notify_focus_in = FocusIn;
    base->notify_focus_out = FocusOut;
}

void test_input_method_init(TestInputMethod*) {}

WebKitWebView* View() {
    return WEBKIT_WEB_VIEW(gtk_bin_get_child(GTK_BIN(platform::CurrentOwnerWindow())));
}

// Puts a new test input method into the wizard's web view; the view keeps it.
TestInputMethod* UseTestInputMethod() {
    auto* im = static_cast<TestInputMethod*>(g_object_new(test_input_method_get_type(), nullptr));
    webkit_web_view_set_input_method_context(View(), WEBKIT_INPUT_METHOD_CONTEXT(im));
    g_object_unref(im);
    gtk_widget_grab_focus(GTK_WIDGET(View()));
    return im;
}

void SendKey(guint keyval) {
    GtkWidget* window = GTK_WIDGET(platform::CurrentOwnerWindow());
    GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
    event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(window)));
    event->key.keyval = keyval;
    event->key.time = GDK_CURRENT_TIME;
    gdk_event_set_device(
        event, gdk_seat_get_keyboard(gdk_display_get_default_seat(gtk_widget_get_display(window))));
    gtk_main_do_event(event);
    gdk_event_free(event);
}

WebKitInputMethodContext* Context(TestInputMethod* im) { return WEBKIT_INPUT_METHOD_CONTEXT(im); }

class InputMethod : public testing::Test {
  protected:
    void SetUp() override { platform::WindowsEnvironment::Current().SetVersion({6, 1}); }

    static void ShowInputScreen(WizardUnderTest& w) {
        w.Do("changePage('input');");
        ASSERT_TRUE(PumpUntil([&] { return w.Screen() == "page3"; }));
    }
};

}  // namespace

// The address field is an e-mail field to the input method and both password fields, the
// hidden one and the one shown in plain text, are passwords, which input methods type
// without converting; the name field is text in which the input method converts as usual,
// whichever field the focus comes from.
TEST_F(InputMethod, TheFieldsTellTheInputMethodWhatTheyHold) {
    WizardUnderTest wizard([&](WizardUnderTest& w) {
        TestInputMethod* im = UseTestInputMethod();
        ShowInputScreen(w);
        auto focusGives = [&](const char* field, const char* script, WebKitInputPurpose expected) {
            w.Do(script);
            ASSERT_EQ(field, w.Page("document.activeElement.id")) << script;
            const bool reached = PumpUntil([&] {
                return im->focused &&
                       webkit_input_method_context_get_input_purpose(Context(im)) == expected;
            });
            EXPECT_TRUE(reached) << script << ": purpose "
                                 << webkit_input_method_context_get_input_purpose(Context(im));
            // A purpose given a moment too late would be missed above; it must also stay.
            EXPECT_FALSE(PumpUntil(
                [&] {
                    return webkit_input_method_context_get_input_purpose(Context(im)) != expected;
                },
                300ms))
                << script;
        };
        const struct {
            const char* field;
            const char* script;
            WebKitInputPurpose purpose;
        } steps[] = {
            {"email", "document.getElementById('email').focus();", WEBKIT_INPUT_PURPOSE_EMAIL},
            {"displayname", "document.getElementById('displayname').focus();",
             WEBKIT_INPUT_PURPOSE_FREE_FORM},
            {"pw_show", "showPass(true); document.getElementById('pw_show').focus();",
             WEBKIT_INPUT_PURPOSE_PASSWORD},
            {"displayname", "document.getElementById('displayname').focus();",
             WEBKIT_INPUT_PURPOSE_FREE_FORM},
            {"pw_show", "document.getElementById('pw_show').focus();",
             WEBKIT_INPUT_PURPOSE_PASSWORD},
            {"email", "document.getElementById('email').focus();", WEBKIT_INPUT_PURPOSE_EMAIL},
            {"pw_show", "document.getElementById('pw_show').focus();",
             WEBKIT_INPUT_PURPOSE_PASSWORD},
            {"pw_hide", "showPass(false); document.getElementById('pw_hide').focus();",
             WEBKIT_INPUT_PURPOSE_PASSWORD},
            {"pw_show", "showPass(true); document.getElementById('pw_show').focus();",
             WEBKIT_INPUT_PURPOSE_PASSWORD},
            {"displayname", "document.getElementById('displayname').focus();",
             WEBKIT_INPUT_PURPOSE_FREE_FORM},
        };
        for (const auto& step : steps) focusGives(step.field, step.script, step.purpose);
    });
    wizard.DoModal();
}

TEST_F(InputMethod, EscEndsAConversionNotTheWizard) {
    WizardUnderTest wizard([&](WizardUnderTest& w) {
        TestInputMethod* im = UseTestInputMethod();
        ShowInputScreen(w);
        w.Do(
            "window.compositions = [];"
            "const name = document.getElementById('displayname');"
            "name.addEventListener('compositionstart', () => compositions.push('start'));"
            "name.addEventListener('compositionend', () => compositions.push('end'));"
            "name.focus();");
        ASSERT_TRUE(PumpUntil([&] { return im->focused; }));
        // The customer types "yamada" and the input method shows it as やまだ, unconverted.
        im->composing = TRUE;
        g_signal_emit_by_name(im, "preedit-started");
        g_signal_emit_by_name(im, "preedit-changed");
        ASSERT_TRUE(PumpUntil([&] { return w.Page("compositions.join()") == "start"; }));

        SendKey(GDK_KEY_Escape);
        EXPECT_TRUE(PumpUntil([&] { return w.Page("compositions.join()") == "start,end"; }));
        EXPECT_FALSE(PumpUntil([&] { return w.Cancelled(); }, 1s)) << "Esc ended the wizard";
        EXPECT_EQ("page3", w.Screen());

        // Without a conversion, Esc cancels the wizard as before.
        SendKey(GDK_KEY_Escape);
        EXPECT_TRUE(PumpUntil([&] { return w.Cancelled(); }));
    });
    EXPECT_EQ(platform::IDCANCEL, wizard.DoModal());
}
