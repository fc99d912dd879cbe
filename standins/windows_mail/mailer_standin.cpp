// kelmora-mailer: stands in for Outlook Express (msimn.exe) and Windows Mail (winmail.exe).
// It is installed under both names as links, and the name it is started by chooses its
// window title. Its window has the class of both programs' main windows, "Outlook Express
// Browser Class", and the program ends when the window is asked to close.
//
// Started with a "/mailurl:" argument, as the wizard does for a test mail, it appends its
// arguments, joined by spaces, as one UTF-8 line to "mailurl.log" in its own folder, then
// shows its window as usual.

#include <gtk/gtk.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace {

namespace fs = std::filesystem;

// Windows names files without regard to case.
const char* TitleFor(const fs::path& program) {
    std::string name = program.filename().string();
    for (char& c : name) c = g_ascii_tolower(c);
    return name == "winmail.exe" ? "Windows メール" : "Outlook Express";
}

void RecordMailUrl(const fs::path& program, int argc, char** argv) {
    bool hasMailUrl = false;
    std::string line;
    for (int i = 1; i < argc; ++i) {
        hasMailUrl = hasMailUrl || std::string_view(argv[i]).starts_with("/mailurl:");
        line += (i > 1 ? " " : "") + std::string(argv[i]);
    }
    if (!hasMailUrl) return;
    const fs::path folder = program.has_parent_path() ? program.parent_path() : fs::path(".");
    std::ofstream(folder / "mailurl.log", std::ios::app | std::ios::binary) << line << '\n';
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path program = argc > 0 ? argv[0] : "msimn.exe";
    RecordMailUrl(program, argc, argv);

    gtk_init(&argc, &argv);
    gdk_set_program_class("Outlook Express Browser Class");

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), TitleFor(program));
    gtk_window_set_default_size(GTK_WINDOW(window), 640, 480);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
