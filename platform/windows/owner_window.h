#pragma once
// The window that modal boxes belong to: the innermost open dialog of the program.

#include <gtk/gtk.h>

namespace platform {

void PushOwnerWindow(GtkWindow* window);
void PopOwnerWindow(GtkWindow* window);
GtkWindow* CurrentOwnerWindow();  // nullptr when no dialog is open

}  // namespace platform
