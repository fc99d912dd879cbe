/*
 * Captures what a GTK window shows as a pixbuf, saves pictures as PNG and compares two pictures
 * pixel by pixel. SaveWindowScreenshot combines capture and save and releases the capture itself.
 */
#include "platform/html/screenshot.h"

#include <cstring>

namespace platform {

GdkPixbuf* WindowPicture(GtkWindow* window) {
    GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
    // A window with no GDK window yet has nothing to capture.
    if (!surface) return nullptr;
    return gdk_pixbuf_get_from_window(surface, 0, 0, gdk_window_get_width(surface),
                                      gdk_window_get_height(surface));
}

bool SavePicture(GdkPixbuf* picture, const char* path) {
    return picture && path && gdk_pixbuf_save(picture, path, "png", nullptr, nullptr);
}

bool SaveWindowScreenshot(GtkWindow* window, const char* path) {
    GdkPixbuf* picture = WindowPicture(window);
    const bool saved = SavePicture(picture, path);
    if (picture) g_object_unref(picture);
    return saved;
}

bool SamePicture(GdkPixbuf* a, GdkPixbuf* b) {
    // A null picture on either side counts as different.
    if (!a || !b) return false;
    const int width = gdk_pixbuf_get_width(a), height = gdk_pixbuf_get_height(a);
    const int channels = gdk_pixbuf_get_n_channels(a);
    if (width != gdk_pixbuf_get_width(b) || height != gdk_pixbuf_get_height(b) ||
        channels != gdk_pixbuf_get_n_channels(b) ||
        gdk_pixbuf_get_bits_per_sample(a) != gdk_pixbuf_get_bits_per_sample(b)) {
        return false;
    }
    // Only each row's pixel bytes are compared, not the padding up to the rowstride; 100 pixels of
    // 4 channels at 8 bits give 400 bytes.
    const std::size_t row =
        static_cast<std::size_t>(width) * channels * gdk_pixbuf_get_bits_per_sample(a) / 8;
    for (int y = 0; y < height; ++y) {
        if (std::memcmp(gdk_pixbuf_read_pixels(a) + y * gdk_pixbuf_get_rowstride(a),
                        gdk_pixbuf_read_pixels(b) + y * gdk_pixbuf_get_rowstride(b), row) != 0) {
            return false;
        }
    }
    return true;
}

}  // namespace platform
