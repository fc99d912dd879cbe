// Time from process start to the wizard page's document complete, beside the time a bare
// WebKitGTK view in a plain window needs for the same page: the engine's own floor; and the
// peak memory of each process by then.
//
//   xvfb-run -a build/bench/startup/startup_bench [--markdown] [runs]
//
// Each run starts a fresh process (this program, in one of two modes) and measures from
// just before the start to the moment the child reports the loaded document.

#include <gtk/gtk.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/kelmora_dlg.h"
#include "bench/report_row.h"
#include "platform/html/resource_scheme.h"
#include "platform/windows/application.h"

namespace {

void ReportLoaded() {
    std::puts("loaded");
    std::fflush(stdout);
}

class MeasuredWizard : public CKelmoraDlg {
  protected:
    void OnDocumentComplete(const std::u16string& url) override {
        CKelmoraDlg::OnDocumentComplete(url);
        ReportLoaded();
        EndDialog(platform::IDOK);
    }
};

int RunWizard() {
    platform::SetApplicationName(u"ケルモラ");
    MeasuredWizard wizard;
    wizard.DoModal();
    return 0;
}

void OnBareLoad(WebKitWebView*, WebKitLoadEvent event, gpointer) {
    if (event != WEBKIT_LOAD_FINISHED) return;
    ReportLoaded();
    gtk_main_quit();
}

// The same page and images, served the same way, in a plain window with a plain view.
int RunBareView() {
    platform::RegisterResourceScheme(webkit_web_context_get_default());
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWidget* view = webkit_web_view_new();
    gtk_widget_set_size_request(view, 600, 420);
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(view, "load-changed", G_CALLBACK(OnBareLoad), nullptr);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), platform::ResourceUrl(104).c_str());
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}

// Starts this program in `mode` and returns the seconds until it reported the page loaded;
// `megabytes` is the process's peak memory.
double TimeOneStart(const char* self, const char* mode, double& megabytes) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return -1;
    const auto start = std::chrono::steady_clock::now();
    pid_t child = fork();
    if (child == 0) {
        dup2(pipeEnds[1], 1);
        close(pipeEnds[0]);
        execl(self, self, mode, nullptr);
        _exit(127);
    }
    close(pipeEnds[1]);
    char line[16] = {};
    ssize_t got = read(pipeEnds[0], line, sizeof line - 1);
    const auto loaded = std::chrono::steady_clock::now();
    close(pipeEnds[0]);
    rusage usage{};
    wait4(child, nullptr, 0, &usage);
    megabytes = usage.ru_maxrss / 1024.0;
    if (got <= 0 || std::strncmp(line, "loaded", 6) != 0) return -1;
    return std::chrono::duration<double>(loaded - start).count();
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--wizard") == 0) {
        gtk_init(&argc, &argv);
        return RunWizard();
    }
    if (argc > 1 && std::strcmp(argv[1], "--bare") == 0) {
        gtk_init(&argc, &argv);
        return RunBareView();
    }
    const bool markdown = bench::TakeMarkdownFlag(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    std::vector<double> wizard, bare, wizardMemory, bareMemory;
    for (int i = 0; i < runs; ++i) {
        // Alternate, so that both see the same state of the machine's caches.
        double megabytes = 0;
        bare.push_back(TimeOneStart(argv[0], "--bare", megabytes));
        bareMemory.push_back(megabytes);
        wizard.push_back(TimeOneStart(argv[0], "--wizard", megabytes));
        wizardMemory.push_back(megabytes);
    }
    if (std::ranges::any_of(wizard, [](double s) { return s < 0; }) ||
        std::ranges::any_of(bare, [](double s) { return s < 0; })) {
        std::fprintf(stderr, "a run did not report its page\n");
        return 1;
    }
    if (markdown) {
        bench::PrintReportRow(
            "start-up", bench::Cell("process start → page's document complete, %d runs", runs),
            bench::Cell("%.3f s", Median(wizard)),
            bench::Cell("bare WebKitGTK view: %.3f s", Median(bare)),
            bench::Cell("×%.2f", Median(wizard) / Median(bare)));
        bench::PrintReportRow("start-up", "peak memory of the process by then",
                              bench::Cell("%.0f MiB", Median(wizardMemory)),
                              bench::Cell("bare WebKitGTK view: %.0f MiB", Median(bareMemory)),
                              bench::Cell("×%.2f", Median(wizardMemory) / Median(bareMemory)));
        return 0;
    }
    std::printf("runs: %d\n", runs);
    std::printf("bare WebKitGTK view, median: %.3f s\n", Median(bare));
    std::printf("wizard to document complete, median: %.3f s\n", Median(wizard));
    std::printf("ratio wizard / bare: %.2f\n", Median(wizard) / Median(bare));
    std::printf("peak memory, median: bare %.0f MiB, wizard %.0f MiB\n", Median(bareMemory),
                Median(wizardMemory));
    return 0;
}
