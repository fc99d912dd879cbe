// From "同意する" to the painted account list, for stores of 100, 1,000, 10,000 and 100,000
// accounts written by the program's own registry writer, in its parts:
//   (a) enumeration: COEAccountManager::EnumAccounts over the hive
//   (b) the list text: FormatAccountListText
//   (c) the page: listAccount with the text, until two more frames are drawn with the
//       list's first rows, and until all rows are in; beside it the page's strict reading
//       alone (parseLiteral) and the engine's own JSON.parse of the same data as JSON, the
//       reference floor of reading
//   (d) the whole click on 同意する until the list is painted, and until all its rows are
//       in, in the real wizard dialog, its hive read afresh as at the program's start and
//       clicked as soon as the page is there; the wizard reads the hive while the terms
//       show, and the click waits for what is left of that reading
//   (d') the same with the hive read at the click: a file that changed after the start
// and the peak memory of a newly started wizard that clicks 同意する and shows all the list's
// rows, in the wizard's process and in its page's process, for a hive of about 50 MB, one
// just under the 64 MiB limit, and a few accounts of which one has a name of 10 MB.
//
//   xvfb-run -a build/bench/account_list/account_list_bench [--markdown] [runs] [largest count]
//   xvfb-run -a build/bench/account_list/account_list_bench [--markdown] --memory
//
// Medians of the runs (3 runs at most for 100,000 accounts). The goals: 10,000 accounts
// under 0.5 s end to end, growth from 1,000 to 10,000 at most 12 times, 100,000 under 5 s.

#include <glib.h>
#include <gtk/gtk.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/flows/account_list_text.h"
#include "app/kelmora_dlg.h"
#include "bench/large_sample_hives.h"
#include "bench/report_row.h"
#include "bench/self_run.h"
#include "platform/base/win32_errors.h"
#include "platform/registry/registry_file.h"
#include "platform/registry/registry_hive.h"
#include "platform/text/text.h"
#include "platform/windows/application.h"
#include "standins/windows_mail/accounts/mail_account_keys.h"
#include "standins/windows_mail/accounts/mail_account_properties.h"
#include "standins/windows_mail/accounts/sample_account_store.h"
#include "stores/outlook_express/oe_account_manager.h"
#include "stores/smtp_account.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Resolves once two more frames have been drawn.
constexpr const char* kTwoFrames =
    "await new Promise(done => requestAnimationFrame(() => requestAnimationFrame(done)));"
    "return 'painted';";

// Times the page's strict reading and the engine's JSON reading of the same data.
constexpr const char* kReadingFunctions = R"(
    window.benchRead = function (text, json) {
        const t0 = performance.now();
        const literal = parseLiteral(text);
        const t1 = performance.now();
        const parsed = JSON.parse(json);
        const t2 = performance.now();
        if (literal.items.length != parsed.items.length) throw new Error('different data');
        return (t1 - t0) + ' ' + (t2 - t1);
    };
    return 'defined';
)";

// The same accounts as JSON, for the engine's own reader.
std::u16string JsonOf(const CSmtpAccountList& accounts) {
    const auto quoted = [](const std::u16string& text) {
        std::u16string out = u"\"";
        for (char16_t c : text) {
            if (c == u'"' || c == u'\\') out += u'\\';
            out += c;
        }
        return out + u"\"";
    };
    std::u16string json = u"{\"items\":[";
    for (std::size_t i = 0; i < accounts.size(); ++i) {
        const CSmtpAccount& a = *accounts[i];
        if (i) json += u",";
        json += u"{\"name\":" + quoted(a.name) + u",\"dispname\":" + quoted(a.displayName) +
                u",\"email\":" + quoted(a.email) + u",\"mailer\":" + quoted(u"Windowsメール") +
                u",\"popusername\":" + quoted(a.popUserName) + u",\"pass\":" + quoted(a.password) +
                u",\"popserver\":" + quoted(a.popServer) + u",\"smtpserver\":" +
                quoted(a.smtpServer) + u",\"leaveonserver\":\"" + (a.leaveOnServer ? u"1" : u"0") +
                u"\"}";
    }
    return json + u"]}";
}

// The wizard dialog running the measurement once its page has loaded.
class MeasuredWizard : public CKelmoraDlg {
  public:
    explicit MeasuredWizard(std::function<void(MeasuredWizard&)> steps)
        : steps_(std::move(steps)) {}

    std::string Page(const std::string& expression) {
        return RunScript(("return String(" + expression + ");").c_str()).value_or("<none>");
    }

  protected:
    void OnDocumentComplete(const std::u16string& url) override {
        CKelmoraDlg::OnDocumentComplete(url);
        if (started_) return;
        started_ = true;
        g_idle_add(
            [](gpointer self) -> gboolean {
                auto* wizard = static_cast<MeasuredWizard*>(self);
                wizard->steps_(*wizard);
                wizard->EndDialog(platform::IDOK);
                return G_SOURCE_REMOVE;
            },
            this);
    }

  private:
    std::function<void(MeasuredWizard&)> steps_;
    bool started_ = false;
};

// Turns the main loop until `done` holds, looking every few milliseconds.
void WaitUntil(const std::function<bool()>& done) {
    struct Watch {
        const std::function<bool()>& done;
        GMainLoop* loop;
    } watch{done, g_main_loop_new(nullptr, FALSE)};
    g_timeout_add(
        5,
        [](gpointer data) -> gboolean {
            auto* w = static_cast<Watch*>(data);
            if (!w->done()) return G_SOURCE_CONTINUE;
            g_main_loop_quit(w->loop);
            return G_SOURCE_REMOVE;
        },
        &watch);
    g_main_loop_run(watch.loop);
    g_main_loop_unref(watch.loop);
}

// Clicks 同意する and waits until the list's first rows are painted; returns when it clicked.
Clock::time_point ClickToList(MeasuredWizard& w) {
    const auto clicked = Clock::now();
    w.RunScript("document.getElementById('BtnApprove').click(); return 'clicked';");
    WaitUntil([&] {
        return w.Page(
                   "document.getElementById('iacct_0') != null &&"
                   " getComputedStyle(document.getElementById('page2')).display"
                   " != 'none'") == "true";
    });
    w.RunScript(kTwoFrames);
    return clicked;
}

struct Row {
    std::size_t count = 0;
    double hiveMegabytes = 0, save = 0, parse = 0;
    std::vector<double> enumeration, text, page, pageAll, literal, json, click, clickAll, coldClick;
};

void Measure(Row& row, int runs) {
    const auto start = Clock::now();
    if (platform::WriteSampleAccounts(row.count) != 0) {
        std::fprintf(stderr, "cannot write the store\n");
        std::exit(1);
    }
    row.save = MillisecondsSince(start);
    const fs::path hive = platform::RegistryHive::Current()->File();
    row.hiveMegabytes = fs::file_size(hive) / 1048576.0;
    {
        std::string text(fs::file_size(hive), '\0');
        std::FILE* file = std::fopen(hive.c_str(), "rb");
        text.resize(std::fread(text.data(), 1, text.size(), file));
        std::fclose(file);
        std::string error;
        const auto parseStart = Clock::now();
        platform::ReadRegistryFile(text, error);
        row.parse = MillisecondsSince(parseStart);
    }

    for (int run = 0; run < runs; ++run) {
        CSmtpAccountList accounts;
        COEAccountManager store;
        auto t = Clock::now();
        store.EnumAccounts(accounts);
        row.enumeration.push_back(MillisecondsSince(t));
        if (accounts.size() != row.count) {
            std::fprintf(stderr, "listed %zu of %zu\n", accounts.size(), row.count);
            std::exit(1);
        }
        t = Clock::now();
        const std::u16string text = FormatAccountListText(accounts, u"Windowsメール");
        row.text.push_back(MillisecondsSince(t));
        const std::u16string json = JsonOf(accounts);
        accounts.clear();

        // The wizard reads the hive afresh, as a newly started one does.
        platform::RegistryHive::UseFile(hive);
        MeasuredWizard wizard([&](MeasuredWizard& w) {
            const std::string rows = std::to_string(row.count);
            const auto allRows = [&] {
                return w.Page(
                           "document.querySelectorAll('#acct_list input[name=accounts]')"
                           ".length == " +
                           rows) == "true";
            };
            const auto clicked = ClickToList(w);
            row.click.push_back(MillisecondsSince(clicked));
            WaitUntil(allRows);
            w.RunScript(kTwoFrames);
            row.clickAll.push_back(MillisecondsSince(clicked));

            auto listed = Clock::now();
            w.CallScript(u"listAccount", {text});
            w.RunScript(kTwoFrames);
            row.page.push_back(MillisecondsSince(listed));
            WaitUntil(allRows);
            w.RunScript(kTwoFrames);
            row.pageAll.push_back(MillisecondsSince(listed));

            w.RunScript(kReadingFunctions);
            std::u16string times;
            w.CallScript(u"benchRead", {text, json}, &times);
            double literal = 0, parsed = 0;
            std::sscanf(platform::ToUtf8(times).c_str(), "%lf %lf", &literal, &parsed);
            row.literal.push_back(literal);
            row.json.push_back(parsed);
        });
        wizard.DoModal();

        MeasuredWizard cold([&](MeasuredWizard& w) {
            // A hive object that has read nothing yet: the click reads the file.
            platform::RegistryHive::UseFile(hive);
            row.coldClick.push_back(MillisecondsSince(ClickToList(w)));
        });
        cold.DoModal();
    }
}

// The peak resident memory, in KiB, of the process: VmHWM, which starts afresh with the
// program, unlike getrusage's, which keeps what the forked parent held.
long PeakKilobytes(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmHWM:")) return std::atol(line.c_str() + 6);
    }
    return 0;
}

// The largest peak of the running processes below `pid`: the page's processes.
long DescendantPeakKilobytes(pid_t pid) {
    long peak = 0;
    std::error_code ignored;
    const fs::path tasks = "/proc/" + std::to_string(pid) + "/task";
    for (const auto& task : fs::directory_iterator(tasks, ignored)) {
        std::ifstream children(task.path() / "children");
        for (pid_t child; children >> child;) {
            peak = std::max({peak, PeakKilobytes(child), DescendantPeakKilobytes(child)});
        }
    }
    return peak;
}

// The child's part of a memory measurement: a newly started wizard on the hive clicks
// 同意する and waits until all `count` rows are in; prints its own peak and its page's, in KiB.
int MeasurePeakInChild(const char* hive, const char* count) {
    platform::RegistryHive::UseFile(hive);
    long page = 0;
    MeasuredWizard wizard([&](MeasuredWizard& w) {
        ClickToList(w);
        WaitUntil([&] {
            return w.Page(
                       "document.querySelectorAll('#acct_list input[name=accounts]').length"
                       " == " +
                       std::string(count)) == "true";
        });
        w.RunScript(kTwoFrames);
        page = DescendantPeakKilobytes(::getpid());
    });
    wizard.DoModal();
    std::printf("%ld %ld\n", PeakKilobytes(::getpid()), page);
    return 0;
}

struct PeakRow {
    std::string hive;
    double hiveMegabytes = 0;
    std::size_t count = 0;
    long wizardKilobytes = 0, pageKilobytes = 0;
};

// Starts this program on the current hive in a process of its own and takes its peaks.
void MeasurePeak(const char* self, PeakRow& row) {
    const fs::path hive = platform::RegistryHive::Current()->File();
    row.hiveMegabytes = fs::file_size(hive) / 1048576.0;
    const std::string report =
        bench::OutputOfSelf(self, {"--peak", hive.string(), std::to_string(row.count)});
    if (std::sscanf(report.c_str(), "%ld %ld", &row.wizardKilobytes, &row.pageKilobytes) != 2) {
        std::fprintf(stderr, "the memory of %s was not measured\n", row.hive.c_str());
        std::exit(1);
    }
}

// The stores whose memory is measured: sample accounts filling about 50 MB and just under the
// 64 MiB limit, and three accounts of which the first is named with 10 MB.
std::vector<PeakRow> MeasurePeaks(const char* self) {
    std::vector<PeakRow> rows;
    bench::ForEachLargeSampleHive([&](const char* what, std::size_t accounts) {
        PeakRow row{what};
        row.count = accounts;
        MeasurePeak(self, row);
        rows.push_back(row);
        std::fprintf(stderr, "memory with a hive of %s measured\n", what);
    });
    PeakRow named{"one name of 10 MB"};
    named.count = 3;
    platform::WriteSampleAccounts(named.count);
    platform::RegistryHive::Current()->Change([](platform::RegistryTree& tree) -> long {
        platform::RegistryKey& first =
            *const_cast<platform::RegistryKey*>(platform::AccountKeys(tree).front());
        first.SetValue(*platform::PropertyValueName(platform::AP_ACCOUNT_NAME),
                       platform::RegistryValue::String(std::u16string(10000000, u'n')));
        return platform::ERROR_SUCCESS;
    });
    MeasurePeak(self, named);
    rows.push_back(named);
    return rows;
}

// The rows of the benchmark report (scripts/bench).
void PrintReportRows(const std::vector<Row>& rows, const std::vector<PeakRow>& peaks) {
    for (const Row& r : rows) {
        const std::string accounts =
            bench::Cell("%zu accounts (%.1f MB hive)", r.count, r.hiveMegabytes);
        const std::string goal = r.count == 10000    ? "< 500 ms"
                                 : r.count == 100000 ? "< 5000 ms"
                                                     : "";
        bench::PrintReportRow("account list", accounts + ": 同意する → list painted",
                              bench::Cell("%.0f ms", Median(r.click)),
                              bench::Cell("all rows in: %.0f ms; hive read at the click: %.0f ms",
                                          Median(r.clickAll), Median(r.coldClick)),
                              "", goal);
        const double literal = Median(r.literal), json = Median(r.json);
        bench::PrintReportRow("account list", accounts + ": the page reads the list text",
                              bench::Cell("%.1f ms", literal),
                              bench::Cell("engine's JSON.parse: %.1f ms", json),
                              json > 0 ? bench::Cell("×%.1f", literal / json) : "");
    }
    for (const PeakRow& r : peaks) {
        bench::PrintReportRow(
            "account list",
            bench::Cell("peak memory, %s hive (%.1f MB, %zu accounts), all rows in", r.hive.c_str(),
                        r.hiveMegabytes, r.count),
            bench::Cell("wizard: %.0f MiB", r.wizardKilobytes / 1024.0),
            bench::Cell("its page: %.0f MiB", r.pageKilobytes / 1024.0));
    }
}

void PrintPeaks(const std::vector<PeakRow>& rows) {
    std::printf(
        "\n| hive | accounts | peak memory of the wizard's process | of its page's process |\n"
        "|---|---|---|---|\n");
    for (const PeakRow& r : rows) {
        std::printf("| %s (%.1f MB) | %zu | %.0f MiB | %.0f MiB |\n", r.hive.c_str(),
                    r.hiveMegabytes, r.count, r.wizardKilobytes / 1024.0, r.pageKilobytes / 1024.0);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--peak") == 0) {
        gtk_init(&argc, &argv);
        platform::SetApplicationName(u"ケルモラ");
        return MeasurePeakInChild(argv[2], argv[3]);
    }
    const bool markdown = bench::TakeMarkdownFlag(argc, argv);
    const bool memoryOnly = argc > 1 && std::strcmp(argv[1], "--memory") == 0;
    if (memoryOnly) --argc, ++argv;
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const std::size_t largest = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 100000;

    // A Windows environment of the bench's own, with Windows Mail and no running mailer.
    const std::string self = fs::canonical("/proc/self/exe").string();
    std::string root = (fs::temp_directory_path() / "kelmora-bench-XXXXXX").string();
    if (!::mkdtemp(root.data())) return 1;
    ::setenv("KELMORA_WINDOWS_ENV", root.c_str(), 1);
    gtk_init(&argc, &argv);
    platform::SetApplicationName(u"ケルモラ");

    std::vector<Row> rows;
    for (std::size_t count : {100, 1000, 10000, 100000}) {
        if (count > largest || memoryOnly) break;
        Row row;
        row.count = count;
        Measure(row, count >= 100000 ? std::min(runs, 3) : runs);
        rows.push_back(row);
        std::fprintf(stderr, "%zu accounts measured\n", count);
    }
    const std::vector<PeakRow> peaks = MeasurePeaks(self.c_str());
    std::error_code ignored;
    fs::remove_all(root, ignored);
    if (markdown) {
        PrintReportRows(rows, peaks);
        return 0;
    }

    if (!rows.empty())
        std::printf(
            "| accounts | hive | save | hive parse | (a) enumeration | (b) list text | (c) page: "
            "listAccount, first rows painted | (c) all rows in | reading: parseLiteral | "
            "reference: "
            "JSON.parse | ratio | (d) click → list painted | (d) all rows in | (d') hive read at "
            "the "
            "click |\n"
            "|---|---|---|---|---|---|---|---|---|---|---|---|---|---|\n");
    for (const Row& r : rows) {
        const double literal = Median(r.literal), json = Median(r.json);
        std::printf(
            "| %zu | %.1f MB | %.0f ms | %.0f ms | %.1f ms | %.1f ms | %.0f ms | %.0f ms | %.1f ms "
            "| "
            "%.1f ms | ×%.1f | %.0f ms | %.0f ms | %.0f ms |\n",
            r.count, r.hiveMegabytes, r.save, r.parse, Median(r.enumeration), Median(r.text),
            Median(r.page), Median(r.pageAll), literal, json, json > 0 ? literal / json : 0.0,
            Median(r.click), Median(r.clickAll), Median(r.coldClick));
    }
    const auto click = [&](std::size_t count) {
        for (const Row& r : rows) {
            if (r.count == count) return Median(r.click);
        }
        return 0.0;
    };
    if (click(1000) > 0 && click(10000) > 0) {
        std::printf("\ngrowth 1,000 → 10,000 (d): ×%.1f (goal at most ×12)\n",
                    click(10000) / click(1000));
        std::printf("10,000 end to end: %.0f ms (goal under 500 ms)\n", click(10000));
    }
    if (click(100000) > 0) {
        std::printf("100,000 end to end: %.0f ms (goal under 5000 ms)\n", click(100000));
    }
    PrintPeaks(peaks);
    return 0;
}
