// The time from "次へ" to the answer on the screen, in the real wizard window, when the
// provider's POP and SMTP hosts drop every packet (goal: at most 16 s). Run inside the local
// provider, under Xvfb:
//
//   bash scripts/provider xvfb-run -a build/bench/server_check/check_window_bench [runs]

#include <glib.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/kelmora_dlg.h"
#include "bench/report_row.h"
#include "platform/windows/application.h"

namespace {

using Clock = std::chrono::steady_clock;

// The wizard window that times its own server check. Once the page has loaded, it fills the input
// screen, clicks the check button and polls until the error screen shows. It repeats this until it
// has `runs` times, then closes itself so that DoModal returns.
class MeasuredWizard : public CKelmoraDlg {
  public:
    explicit MeasuredWizard(int runs) : runs_(runs) {}
    // One entry per finished run: the seconds from the click to the error screen, in run order.
    // main reads it after DoModal returns.
    std::vector<double> seconds;

  protected:
    void OnDocumentComplete(const std::u16string& url) override {
        CKelmoraDlg::OnDocumentComplete(url);
        // started_ stops any later document load from starting a second chain of runs. The first
        // run waits for an idle callback, so it begins after the load handling has returned.
        if (!started_) g_idle_add(StartRun, this);
        started_ = true;
    }

  private:
    static gboolean StartRun(gpointer self) {
        auto* w = static_cast<MeasuredWizard*>(self);
        // The input screen, filled in; the domain table's servers replaced by a blackholed host.
        w->RunScript(
            "document.getElementById('page_error').style.display = 'none'; changePage('input');"
            "if (!window.realTable) window.realTable = getServerParam;"
            "getServerParam = a => Object.assign(realTable(a), {popserver: 'blackhole.kelnet.test',"
            " smtpserver: 'blackhole.kelnet.test'});"
            "document.getElementById('email').value = 'taro@tk.kelnet.test';"
            "document.getElementById('pw_show').value = 'Taro-2026';"
            "document.getElementById('pw_hide').value = 'Taro-2026';"
            "document.getElementById('displayname').value = 'Taro';"
            "return 'ok';");
        // The clock starts after the form is filled, so only the click and what follows it are
        // timed.
        w->start_ = Clock::now();
        w->RunScript("document.getElementById('BtnCheck').click(); return 'ok';");
        // With polling every 5 ms, a time can be late by about one interval plus the script call.
        g_timeout_add(5, Poll, self);
        return G_SOURCE_REMOVE;
    }

    static gboolean Poll(gpointer self) {
        auto* w = static_cast<MeasuredWizard*>(self);
        const auto shown =
            w->RunScript("return getComputedStyle(document.getElementById('page_error')).display;");
        // An empty script answer counts as 'none' and keeps polling. StartRun hides page_error
        // first, so the previous run's error screen cannot end the next run at once.
        if (shown.value_or("none") == "none") return G_SOURCE_CONTINUE;
        w->seconds.push_back(std::chrono::duration<double>(Clock::now() - w->start_).count());
        if (static_cast<int>(w->seconds.size()) < w->runs_) {
            // The next run begins from an idle callback, after this poll's timeout source has been
            // removed.
            g_idle_add(StartRun, self);
        } else {
            w->EndDialog(platform::IDOK);
        }
        return G_SOURCE_REMOVE;
    }

    int runs_;
    bool started_ = false;
    Clock::time_point start_;
};

}  // namespace

int main(int argc, char** argv) {
    // The local provider is expected to supply the blackholed host, so without it the program
    // exits with 2 before opening a window.
    if (!std::getenv("KELMORA_PROVIDER_DIR")) {
        std::fprintf(stderr,
                     "run inside the local provider: bash scripts/provider xvfb-run -a %s\n",
                     argv[0]);
        return 2;
    }
    // --markdown is removed before argv[1] is read as the run count, so that the count keeps its
    // place.
    const bool markdown = bench::TakeMarkdownFlag(argc, argv);
    gtk_init(&argc, &argv);
    platform::SetApplicationName(u"ケルモラ");
    // A count of "0" or one that is not a number becomes 1, and no argument gives 3.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    MeasuredWizard wizard(runs);
    wizard.DoModal();
    std::vector<double> s = wizard.seconds;
    // Returns 1 if the dialog closed before any run finished.
    if (s.empty()) return 1;
    // After sorting, s[size / 2] is the upper middle for an even count: runs of 1, 2, 3 and 4 s
    // report 3 s, not 2.5 s.
    std::sort(s.begin(), s.end());
    if (markdown) {
        bench::PrintReportRow(
            "server check",
            bench::Cell("次へ → error screen in the window, blackholed hosts, %zu runs", s.size()),
            bench::Cell("%.2f s (longest %.2f s)", s[s.size() / 2], s.back()), "", "", "≤ 16 s");
        return 0;
    }
    std::printf(
        "次へ to the error screen, blackholed POP and SMTP hosts, %zu runs: median %.2f s,"
        " longest %.2f s (goal <= 16 s)\n",
        s.size(), s[s.size() / 2], s.back());
    return 0;
}
