// kelmora-outlook: stands in for Microsoft Outlook (Outlook.exe). Its window is titled
// "受信トレイ - Microsoft Outlook", and the program ends when the window is asked to close.
//
// A Windows program receives its parameters as one command line; ShellExecuteW here hands
// them over as one argument, which this program reads as Outlook would. Every start with
// parameters appends them as one UTF-8 line to "outlook.log" in the program's own folder.
// With "/importprf <file>" (the file's Windows path, quoted or not) it imports the profile
// file into the registry (profile_import.h) before it shows its window; a file it cannot
// import leaves the registry as it was and the reason goes to standard error.
//
// Tests that need Outlook windows of other titles name the title in KELMORA_OUTLOOK_TITLE.

#include <gtk/gtk.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>

#include "platform/files/windows_paths.h"
#include "platform/text/text.h"
#include "standins/outlook/profile_import.h"

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kImportSwitch = "/importprf";

void RecordStart(const fs::path& program, const std::string& parameters) {
    const fs::path folder = program.has_parent_path() ? program.parent_path() : fs::path(".");
    std::ofstream(folder / "outlook.log", std::ios::app | std::ios::binary) << parameters << '\n';
}

// The file named after "/importprf", without surrounding quotes; empty without the switch.
std::string ImportFile(const std::string& parameters) {
    std::string_view rest = parameters;
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    if (!rest.starts_with(kImportSwitch)) return {};
    rest.remove_prefix(kImportSwitch.size());
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    while (!rest.empty() && rest.back() == ' ') rest.remove_suffix(1);
    if (rest.size() >= 2 && rest.front() == '"' && rest.back() == '"') {
        rest = rest.substr(1, rest.size() - 2);
    }
    return std::string(rest);
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path program = argc > 0 ? argv[0] : "Outlook.exe";
    std::string parameters;
    for (int i = 1; i < argc; ++i) parameters += (i > 1 ? " " : "") + std::string(argv[i]);
    if (!parameters.empty()) RecordStart(program, parameters);

    if (const std::string file = ImportFile(parameters); !file.empty()) {
        const fs::path host = platform::HostPath(platform::FromUtf8(file));
        std::string error;
        if (host.empty()) {
            std::cerr << "Outlook: the profile file " << file << " is not on drive C:\n";
        } else if (!platform::ImportProfileFile(host, error)) {
            std::cerr << "Outlook: " << error << '\n';
        }
    }

    gtk_init(&argc, &argv);
    gdk_set_program_class("rctrl_renwnd32");
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    const char* title = std::getenv("KELMORA_OUTLOOK_TITLE");
    gtk_window_set_title(GTK_WINDOW(window),
                         title && *title ? title : "受信トレイ - Microsoft Outlook");
    gtk_window_set_default_size(GTK_WINDOW(window), 640, 480);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
