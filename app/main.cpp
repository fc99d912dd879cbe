#include <gtk/gtk.h>

#include "app/kelmora_app.h"
#include "platform/files/private_folder.h"

int main(int argc, char** argv) {
    // Before anything is made: the display's and the engine's caches as much as the hive.
    platform::KeepNewFilesPrivate();
    gtk_init(&argc, &argv);
    CKelmoraApp app(argc, argv);
    app.InitInstance();
    return app.ExitStatus();
}
