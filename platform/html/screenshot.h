#pragma once

#include <gtk/gtk.h>

namespace platform {

// Saves what the window shows on the screen as a PNG file.
bool SaveWindowScreenshot(GtkWindow* window, const char* path);

// What the window shows on the screen, or nothing; the caller unrefs it.
GdkPixbuf* WindowPicture(GtkWindow* window);
bool SavePicture(GdkPixbuf* picture, const char* path);
// Whether two pictures have the same size and the same pixels.
bool SamePicture(GdkPixbuf* a, GdkPixbuf* b);

}  // namespace platform
