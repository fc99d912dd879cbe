#pragma once

#include <gtk/gtk.h>

namespace platform {

// Saves what the window shows on the screen as a PNG file.
bool SaveWindowScreenshot(GtkWindow* window, const char* path);

}  // namespace platform
