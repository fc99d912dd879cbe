#include "platform/html/screenshot.h"

namespace platform {

bool SaveWindowScreenshot(GtkWindow* window, const char* path) {
    GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
    if (!surface || !path) return false;
    GdkPixbuf* picture = gdk_pixbuf_get_from_window(surface, 0, 0, gdk_window_get_width(surface),
                                                    gdk_window_get_height(surface));
    if (!picture) return false;
    bool saved = gdk_pixbuf_save(picture, path, "png", nullptr, nullptr);
    g_object_unref(picture);
    return saved;
}

}  // namespace platform
