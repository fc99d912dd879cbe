/*
 * Takes a picture of the first message box shown after PictureNextMessageBox is called, but only
 * when KELMORA_SCREENSHOT names a path. The automation hook starts LookAtBox on a timer. LookAtBox
 * takes a picture of the mapped box and compares it with the previous look. It saves the picture
 * once two looks agree or the deadline passes, then answers the box.
 */
#include "platform/html/message_box_picture.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/html/screenshot.h"
#include "platform/windows/message_box.h"

namespace platform {
namespace {

// How often the box is looked at until two looks agree, and the longest wait for that.
constexpr guint kLookMilliseconds = 50;
// After thirty seconds the latest look is saved, even if it is still changing.
constexpr gint64 kShowDeadlineMicroseconds = 30 * G_USEC_PER_SEC;

// Owned by the timer. LookAtBox deletes it, and unrefs lastLook, whenever it removes its source.
struct BoxPicture {
    std::string path;
    unsigned flags = 0;
    gint64 deadline = 0;
    GdkPixbuf* lastLook = nullptr;
};

// Puts "-box" before the extension, in the same directory: "/tmp/shots/dialog.png" gives
// "/tmp/shots/dialog-box.png".
std::string BoxPicturePath(const char* first) {
    const std::filesystem::path path(first);
    return (path.parent_path() / (path.stem().string() + "-box" + path.extension().string()))
        .string();
}

// The message box on the screen: the one visible message dialog.
GtkWindow* ShownBox() {
    GtkWindow* box = nullptr;
    GList* windows = gtk_window_list_toplevels();
    // When several message dialogs are mapped, the last one in the toplevel list wins.
    for (GList* item = windows; item; item = item->next) {
        if (GTK_IS_MESSAGE_DIALOG(item->data) && gtk_widget_get_mapped(GTK_WIDGET(item->data))) {
            box = GTK_WINDOW(item->data);
        }
    }
    g_list_free(windows);
    return box;
}

// Saves the box's picture once it stays the same from one look to the next, then answers it.
gboolean LookAtBox(gpointer data) {
    auto* picture = static_cast<BoxPicture*>(data);
    GtkWindow* box = ShownBox();
    // No box is mapped at this look, so nothing is saved or answered.
    if (!box) {
        if (picture->lastLook) g_object_unref(picture->lastLook);
        delete picture;
        return G_SOURCE_REMOVE;
    }
    GdkPixbuf* look = WindowPicture(box);
    const bool settled = look && SamePicture(look, picture->lastLook);
    if (picture->lastLook) g_object_unref(picture->lastLook);
    picture->lastLook = look;
    if (!settled && g_get_monotonic_time() < picture->deadline) return G_SOURCE_CONTINUE;
    if (SavePicture(look, picture->path.c_str())) {
        std::printf("Screenshot of the message box saved to %s\n", picture->path.c_str());
    } else {
        std::fprintf(stderr, "Could not save a screenshot to %s\n", picture->path.c_str());
    }
    std::fflush(stdout);
    // The low four bits hold the button set: MB_YESNO is answered No, and every other set is
    // answered OK.
    gtk_dialog_response(GTK_DIALOG(box), (picture->flags & 0x0F) == MB_YESNO ? IDNO : IDOK);
    if (picture->lastLook) g_object_unref(picture->lastLook);
    delete picture;
    return G_SOURCE_REMOVE;
}

}  // namespace

void PictureNextMessageBox() {
    const char* first = std::getenv("KELMORA_SCREENSHOT");
    if (!first || !*first) return;
    const std::string path = BoxPicturePath(first);
    SetMessageBoxAutomation(
        [path, done = false](const MessageBoxInfo& info) mutable -> std::optional<int> {
            if (done) return std::nullopt;
            done = true;
            g_timeout_add(kLookMilliseconds, LookAtBox,
                          new BoxPicture{path, info.flags,
                                         g_get_monotonic_time() + kShowDeadlineMicroseconds});
            return std::nullopt;
        });
}

}  // namespace platform
