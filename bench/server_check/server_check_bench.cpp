// The server check against the local provider, run inside it:
//
//   bash scripts/provider build/bench/server_check/server_check_bench [--markdown] [runs]
//
// (a) The whole check (two port probes and the POP3 login, its outcome delivered through the
//     window-message path) beside `curl pop3://user:pass@host/` doing the same login, runs
//     alternating in one process; medians and their ratio (goal: at most 2.0).
// (b) The time from the start of a check to its answer when the provider's hosts drop every
//     packet (blackholed), and when a server takes the connection and stays silent
//     (goal: at most 16 s); the same with the secure hosts blackholed or silent too.
// (c) The check with TLS (a customer whose provider has secure hosts: the TLS probes on 995
//     and 465 and the login over TLS) beside `curl pop3s://user:pass@host/` doing the same
//     login, alternating; medians and their ratio (goal: at most 2.0).
// (d) The same for IMAP (in clear, and over TLS beside `curl imaps://`) and for STARTTLS
//     (POP3 and IMAP beside `curl --ssl-reqd pop3://` and `imap://`), and the answer time of
//     an IMAP check with every host blackholed (goal: at most 16 s).

#include <arpa/inet.h>
#include <glib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "bench/report_row.h"
#include "net/server_check_worker.h"

namespace {

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// One check as the wizard runs it: the worker on a thread of its own, its outcome handled on
// this (the user-interface) thread. Returns the outcome code and the time until it arrived.
unsigned RunCheck(ServerCheckRequest request, double& milliseconds, bool* secure = nullptr,
                  CheckOutcome* seen = nullptr) {
    unsigned outcome = 99;
    std::atomic<bool> answered = false;
    request.window = platform::RegisterMessageWindow(
        [&](unsigned message, platform::WPARAM code, platform::LPARAM lParam) {
            if (message == WM_CHECK_RESULT) {
                outcome = static_cast<unsigned>(code);
                const auto* sent = reinterpret_cast<const CheckOutcome*>(lParam);
                if (secure) *secure = sent->secure;
                if (seen) *seen = *sent;
                answered = true;
            }
            return platform::LRESULT{0};
        });
    const auto start = Clock::now();
    StartServerCheckWorker(request);
    while (!answered) g_main_context_iteration(nullptr, TRUE);
    milliseconds = Milliseconds(Clock::now() - start);
    platform::UnregisterMessageWindow(request.window);
    return outcome;
}

// Runs curl for the same login; its exit status. With `sslRequired`, curl upgrades a plain
// connection by STARTTLS or fails (--ssl-reqd).
int RunCurl(const std::string& url, double& milliseconds, bool sslRequired = false) {
    const auto start = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
        if (sslRequired) {
            execlp("curl", "curl", "-s", "--ssl-reqd", "-o", "/dev/null", url.c_str(), nullptr);
        } else {
            execlp("curl", "curl", "-s", "-o", "/dev/null", url.c_str(), nullptr);
        }
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    milliseconds = Milliseconds(Clock::now() - start);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

ServerCheckRequest TaroCheck() {
    ServerCheckRequest request;
    request.popserver = u"pop.tk.kelnet.test";
    request.smtpserver = u"smtp.tk.kelnet.test";
    request.popaccount = u"taro";
    request.password = u"Taro-2026";
    return request;
}

ServerCheckRequest HanakoSecureCheck() {
    ServerCheckRequest request;
    request.popserver = request.popserverSecure = u"mail.biz.kelnet.test";
    request.smtpserver = request.smtpserverSecure = u"smtp.biz.kelnet.test";
    request.popaccount = u"hanako@biz.kelnet.test";
    request.password = u"Hanako-2026";
    return request;
}

// The check beside curl doing the same login, alternating, `runs` times each: one row of the
// report (or one line). False when either did not succeed.
bool Compare(const char* what, const ServerCheckRequest& request, bool startTls,
             const std::string& url, bool sslRequired, int runs, bool markdown) {
    std::vector<double> check, curl;
    for (int i = 0; i < runs; ++i) {
        double ms = 0;
        CheckOutcome seen;
        if (RunCheck(request, ms, nullptr, &seen) != CHECK_OK ||
            seen.incomingStartTls != startTls) {
            std::fprintf(stderr, "%s: the check did not succeed as expected\n", what);
            return false;
        }
        check.push_back(ms);
        if (RunCurl(url, ms, sslRequired) != 0) {
            std::fprintf(stderr, "%s: curl did not log in\n", what);
            return false;
        }
        curl.push_back(ms);
    }
    const double ours = Median(check), theirs = Median(curl);
    const std::string curlCommand =
        std::string("curl ") + (sslRequired ? "--ssl-reqd " : "") + url.substr(0, url.find(':'));
    if (markdown) {
        bench::PrintReportRow("server check", bench::Cell("%s, %d runs", what, runs),
                              bench::Cell("%.1f ms", ours),
                              bench::Cell("%s: %.1f ms", curlCommand.c_str(), theirs),
                              bench::Cell("×%.2f", ours / theirs), "≤ ×2.0");
    } else {
        std::printf(
            "    %s, %d runs: median %.1f ms; %s: median %.1f ms; ratio %.2f (goal <= 2.0)\n", what,
            runs, ours, curlCommand.c_str(), theirs, ours / theirs);
    }
    return true;
}

// A server on loopback that takes connections and never says anything.
std::uint16_t SilentServer() {
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener, 16);
    socklen_t length = sizeof address;
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("KELMORA_PROVIDER_DIR")) {
        std::fprintf(stderr, "run inside the local provider: bash scripts/provider %s\n", argv[0]);
        return 2;
    }
    const bool markdown = bench::TakeMarkdownFlag(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;
    platform::MarkUserInterfaceThread();

    std::vector<double> check, curl;
    for (int i = 0; i < runs; ++i) {
        double ms = 0;
        if (RunCheck(TaroCheck(), ms) != CHECK_OK) {
            std::fprintf(stderr, "the check did not succeed\n");
            return 1;
        }
        check.push_back(ms);
        if (RunCurl("pop3://taro:Taro-2026@pop.tk.kelnet.test/", ms) != 0) {
            std::fprintf(stderr, "curl did not log in\n");
            return 1;
        }
        curl.push_back(ms);
    }
    const double ours = Median(check), theirs = Median(curl);
    if (markdown) {
        bench::PrintReportRow(
            "server check",
            bench::Cell("whole check (two port probes, POP3 and SMTP logins), %d runs", runs),
            bench::Cell("%.1f ms", ours), bench::Cell("curl pop3 login: %.1f ms", theirs),
            bench::Cell("×%.2f", ours / theirs), "≤ ×2.0");
    }
    if (!markdown)
        std::printf(
            "(a) whole check, %d runs: median %.1f ms; curl pop3 login: median %.1f ms; "
            "ratio %.2f (goal <= 2.0)\n",
            runs, ours, theirs, ours / theirs);

    ServerCheckRequest blackholed = TaroCheck();
    blackholed.popserver = blackholed.smtpserver = u"blackhole.kelnet.test";
    double ms = 0;
    unsigned code = RunCheck(blackholed, ms);
    if (markdown) {
        bench::PrintReportRow("server check", "answer with blackholed POP and SMTP hosts",
                              bench::Cell("%.2f s (outcome %u)", ms / 1000, code), "", "",
                              "≤ 16 s");
    }
    if (!markdown)
        std::printf("(b) blackholed POP and SMTP hosts: outcome %u after %.2f s (goal <= 16 s)\n",
                    code, ms / 1000);

    ServerCheckRequest silent = TaroCheck();
    silent.popserver = silent.smtpserver = u"127.0.0.1";
    silent.popPort = silent.smtpPort = SilentServer();
    code = RunCheck(silent, ms);
    // An answer time, as a line or as a row of the report.
    const auto answer = [&](const char* line, const char* row) {
        if (markdown) {
            bench::PrintReportRow("server check", row,
                                  bench::Cell("%.2f s (outcome %u)", ms / 1000, code), "", "",
                                  "≤ 16 s");
        } else {
            std::printf("    %s: outcome %u after %.2f s (goal <= 16 s)\n", line, code, ms / 1000);
        }
    };
    answer("silent POP and SMTP servers", "answer with silent POP and SMTP servers");

    ServerCheckRequest secureBlackholed = blackholed;
    secureBlackholed.popserverSecure = secureBlackholed.smtpserverSecure = u"blackhole.kelnet.test";
    code = RunCheck(secureBlackholed, ms);
    answer("blackholed, secure hosts blackholed too",
           "answer with blackholed hosts, the secure hosts blackholed too");
    ServerCheckRequest secureSilent = silent;
    secureSilent.popserverSecure = secureSilent.smtpserverSecure = u"uss.kelnet.test";
    secureSilent.popSslPort = secureSilent.smtpSslPort = SilentServer();
    code = RunCheck(secureSilent, ms);
    answer("silent, secure hosts silent too",
           "answer with silent servers, the secure servers silent too");
    ServerCheckRequest onlySecureBlackholed = TaroCheck();
    onlySecureBlackholed.popserverSecure = onlySecureBlackholed.smtpserverSecure =
        u"blackhole.kelnet.test";
    code = RunCheck(onlySecureBlackholed, ms);
    answer("plain hosts fine, secure hosts blackholed",
           "answer with the plain hosts fine and the secure hosts blackholed");

    std::vector<double> secureCheck, secureCurl;
    for (int i = 0; i < runs; ++i) {
        bool secure = false;
        if (RunCheck(HanakoSecureCheck(), ms, &secure) != CHECK_OK || !secure) {
            std::fprintf(stderr, "the check did not succeed over TLS\n");
            return 1;
        }
        secureCheck.push_back(ms);
        if (RunCurl("pop3s://hanako%40biz.kelnet.test:Hanako-2026@mail.biz.kelnet.test/", ms) !=
            0) {
            std::fprintf(stderr, "curl did not log in over TLS\n");
            return 1;
        }
        secureCurl.push_back(ms);
    }
    // (d) IMAP and STARTTLS: the check's login beside curl's, which must encrypt as well.
    if (!markdown) std::printf("(d) IMAP and STARTTLS logins beside curl's\n");
    ServerCheckRequest imapSecure = HanakoSecureCheck();
    imapSecure.imap = true;
    ServerCheckRequest imapPlain = TaroCheck();
    imapPlain.imap = true;
    // Both servers offer STARTTLS: a plain SMTP server beside an upgrading incoming one would
    // get no password.
    ServerCheckRequest pop3StartTls = TaroCheck();
    pop3StartTls.popserver = pop3StartTls.smtpserver = u"starttls.kelnet.test";
    ServerCheckRequest imapStartTls = pop3StartTls;
    imapStartTls.imap = true;
    if (!Compare("whole check, IMAP in clear", imapPlain, false,
                 "imap://taro:Taro-2026@pop.tk.kelnet.test/", false, runs, markdown) ||
        !Compare("whole check, IMAP over TLS", imapSecure, false,
                 "imaps://hanako%40biz.kelnet.test:Hanako-2026@mail.biz.kelnet.test/", false, runs,
                 markdown) ||
        !Compare("whole check, POP3 with STARTTLS", pop3StartTls, true,
                 "pop3://taro:Taro-2026@starttls.kelnet.test/", true, runs, markdown) ||
        !Compare("whole check, IMAP with STARTTLS", imapStartTls, true,
                 "imap://taro:Taro-2026@starttls.kelnet.test/", true, runs, markdown)) {
        return 1;
    }
    ServerCheckRequest imapBlackholed = blackholed;
    imapBlackholed.imap = true;
    code = RunCheck(imapBlackholed, ms);
    answer("IMAP, blackholed hosts", "answer with blackholed hosts, IMAP");
    ServerCheckRequest imapSecureBlackholed = secureBlackholed;
    imapSecureBlackholed.imap = true;
    code = RunCheck(imapSecureBlackholed, ms);
    answer("IMAP, blackholed hosts, the secure hosts blackholed too",
           "answer with blackholed hosts, the secure hosts blackholed too, IMAP");

    const double oursSecure = Median(secureCheck), theirsSecure = Median(secureCurl);
    if (markdown) {
        bench::PrintReportRow("server check", bench::Cell("whole check with TLS, %d runs", runs),
                              bench::Cell("%.1f ms", oursSecure),
                              bench::Cell("curl pop3s login: %.1f ms", theirsSecure),
                              bench::Cell("×%.2f", oursSecure / theirsSecure), "≤ ×2.0");
        return 0;
    }
    std::printf(
        "(c) whole check with TLS, %d runs: median %.1f ms; curl pop3s login: median %.1f ms; "
        "ratio %.2f (goal <= 2.0)\n",
        runs, oursSecure, theirsSecure, oursSecure / theirsSecure);
    return 0;
}
