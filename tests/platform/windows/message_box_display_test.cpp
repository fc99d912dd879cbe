// The message boxes as the customer sees them: caption, Japanese buttons, default button.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "platform/windows/message_box.h"
#include "tests/support/dialog_driver.h"

namespace {

struct SeenBox {
    std::string title;
    std::vector<std::string> buttons;
    std::string defaultButton;
    bool hasIcon = false;
};

// What the box on the screen shows, read from its widgets.
SeenBox Inspect() {
    SeenBox seen;
    for (GtkWindow* box : testing_support::ShownMessageBoxes()) {
        seen.title = gtk_window_get_title(box);
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        GtkWidget* area = gtk_dialog_get_action_area(GTK_DIALOG(box));
        seen.hasIcon = gtk_message_dialog_get_image(GTK_MESSAGE_DIALOG(box)) != nullptr;
        G_GNUC_END_IGNORE_DEPRECATIONS
        GList* children = gtk_container_get_children(GTK_CONTAINER(area));
        for (GList* child = children; child; child = child->next) {
            if (GTK_IS_BUTTON(child->data)) {
                seen.buttons.push_back(gtk_button_get_label(GTK_BUTTON(child->data)));
            }
        }
        g_list_free(children);
        GtkWidget* focus = gtk_window_get_default_widget(box);
        if (focus && GTK_IS_BUTTON(focus))
            seen.defaultButton = gtk_button_get_label(GTK_BUTTON(focus));
    }
    return seen;
}

}  // namespace

TEST(MessageBoxes, JapaneseButtonsWithTheWindowsDefaultAndTheChosenAnswer) {
    struct Case {
        unsigned flags;
        int answer;
        std::vector<std::string> buttons;
        std::string defaultButton;
        bool icon;
        int result;
    };
    const Case cases[] = {
        {platform::MB_YESNO | platform::MB_ICONINFORMATION,
         platform::IDNO,
         {"はい", "いいえ"},
         "はい",
         true,
         platform::IDNO},
        {platform::MB_YESNO | platform::MB_DEFBUTTON2,
         platform::IDYES,
         {"はい", "いいえ"},
         "いいえ",
         false,
         platform::IDYES},
        {platform::MB_OK | platform::MB_ICONERROR,
         platform::IDOK,
         {"OK"},
         "OK",
         true,
         platform::IDOK},
        // Esc or the close box on a box with only OK answers OK.
        {platform::MB_OK, GTK_RESPONSE_DELETE_EVENT, {"OK"}, "OK", false, platform::IDOK},
    };
    for (const Case& c : cases) {
        SeenBox seen;
        platform::SetMessageBoxAutomation([&](const platform::MessageBoxInfo&) {
            seen = Inspect();
            return std::optional<int>(c.answer);
        });
        EXPECT_EQ(c.result, platform::MessageBox(u"よろしいですか？", u"ケルモラ", c.flags));
        EXPECT_EQ("ケルモラ", seen.title);
        EXPECT_EQ(c.buttons, seen.buttons);
        EXPECT_EQ(c.defaultButton, seen.defaultButton);
        EXPECT_EQ(c.icon, seen.hasIcon);
    }
    platform::SetMessageBoxAutomation(nullptr);
}

namespace {

// Presses a key on the message box on the screen, the way GTK receives it from the X server.
void PressKeyOnBox(guint keyval) {
    for (GtkWindow* box : testing_support::ShownMessageBoxes()) {
        GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(box));
        GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
        event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(GTK_WIDGET(box))));
        event->key.time = GDK_CURRENT_TIME;
        event->key.keyval = keyval;
        GdkKeymapKey* keys = nullptr;
        gint count = 0;
        if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &keys,
                                              &count) &&
            count > 0) {
            event->key.hardware_keycode = keys[0].keycode;
        }
        g_free(keys);
        gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
        gtk_main_do_event(event);
        gdk_event_free(event);
    }
}

// A box still on the screen after the key gets Yes, so that a box that ignores Esc ends the
// test with a wrong answer instead of waiting for ever.
gboolean AnswerYesIfStillShown(gpointer) {
    testing_support::AnswerShownMessageBoxes(platform::IDYES);
    return G_SOURCE_REMOVE;
}

}  // namespace

TEST(MessageBoxes, EscAnswersNoOnAYesNoBox) {
    for (unsigned flags : {platform::MB_YESNO | platform::MB_ICONINFORMATION,
                           platform::MB_YESNO | platform::MB_DEFBUTTON2}) {
        int shown = 0;
        platform::SetMessageBoxAutomation([&](const platform::MessageBoxInfo&) {
            ++shown;
            PressKeyOnBox(GDK_KEY_Escape);
            return std::optional<int>();
        });
        const guint deadline = g_timeout_add(2000, AnswerYesIfStillShown, nullptr);
        EXPECT_EQ(platform::IDNO,
                  platform::MessageBox(u"ケルモラを終了しますか？", u"ケルモラ", flags));
        g_source_remove(deadline);
        EXPECT_EQ(1, shown) << "one box, answered by the key alone";
    }
    platform::SetMessageBoxAutomation(nullptr);
}
