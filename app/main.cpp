#include <gtk/gtk.h>

#include "app/kelmora_app.h"

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    CKelmoraApp app;
    app.InitInstance();
    return 0;
}
