// The message boxes as the customer sees them: caption, Japanese buttons, default button.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "platform/windows/message_box.h"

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
    GList* windows = gtk_window_list_toplevels();
    for (GList* item = windows; item; item = item->next) {
        if (!GTK_IS_MESSAGE_DIALOG(item->data) || !gtk_widget_get_visible(GTK_WIDGET(item->data))) {
            continue;
        }
        GtkWindow* box = GTK_WINDOW(item->data);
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
    g_list_free(windows);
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
