/*
 * Starts Debian's Thunderbird launcher by fork and execve with an environment built from this
 * process's own, in a process group of its own, with its output in a file in the home.
 * RunUntilLogin then polls in a fixed order: Dovecot's log, which is opened just before the fork,
 * then whether the child still runs, then once a second the window titles. Stop ends the whole
 * group and records how the child ended in endStatus_. Both the result's evidence and Report read
 * endStatus_. It is set only while empty, so the first recorded end is the one kept.
 */
#include "tests/support/real_thunderbird.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <sstream>
#include <thread>
#include <vector>

#include "tests/support/process_wait.h"
#include "tests/support/temp_folder.h"

extern char** environ;

namespace testing_support {

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Each turn of RunUntilLogin sleeps kPollEvery, while the xdotool look, which starts a process,
// runs only once per kPromptLookEvery; kTermLimit and kKillLimit bound Stop's two waits, at most
// 25 s in all.
constexpr auto kPollEvery = 100ms;
constexpr auto kPromptLookEvery = 1s;
constexpr auto kTermLimit = 15s;
constexpr auto kKillLimit = 10s;
constexpr std::size_t kReportedOutput = 3000;

constexpr const char* kOutputFile = "thunderbird-output.txt";
// A session bus address where no bus listens.
constexpr const char* kNoSessionBus = "no-session-bus";

// The environment of this process with `changes` ("NAME=value") put in place of the same
// names, and the names of `removed` taken out.
std::vector<std::string> Environment(const std::vector<std::string>& changes,
                                     const std::vector<std::string>& removed) {
    // The name is the text before the first '='; an entry with no '=' is all name, since find
    // gives npos and substr then takes the rest.
    auto nameOf = [](std::string_view entry) { return entry.substr(0, entry.find('=')); };
    std::vector<std::string> result;
    for (char** entry = environ; *entry; ++entry) {
        const std::string_view name = nameOf(*entry);
        // For example, with changes {"HOME=/t"}, the inherited HOME entry is skipped here and
        // "HOME=/t" is appended after the loop, so each changed name appears exactly once, whether
        // it was set before or not.
        const bool replaced = std::any_of(changes.begin(), changes.end(),
                                          [&](const auto& c) { return nameOf(c) == name; });
        const bool dropped = std::find(removed.begin(), removed.end(), name) != removed.end();
        if (!replaced && !dropped) result.emplace_back(*entry);
    }
    result.insert(result.end(), changes.begin(), changes.end());
    return result;
}

// The pointers point into the strings' own buffers, so `texts` must outlive them and stay
// unchanged; the closing nullptr is the terminator that execve needs.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

std::string Lowercase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The status comes from waitpid; for example, a child that could not exec ends with _exit(127) and
// reads "exited with status 127".
std::string DescribeStatus(int status) {
    if (WIFEXITED(status)) return "exited with status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return "ended by signal " + std::to_string(WTERMSIG(status));
    return "ended";
}

const char* OutcomeName(ThunderbirdLoginOutcome outcome) {
    switch (outcome) {
        case ThunderbirdLoginOutcome::kLoggedIn:
            return "logged in";
        case ThunderbirdLoginOutcome::kAuthFailed:
            return "Dovecot logged an authentication failure";
        case ThunderbirdLoginOutcome::kAskedForPassword:
            return "Thunderbird asks for a password or says its login failed";
        case ThunderbirdLoginOutcome::kEnded:
            return "Thunderbird ended";
        case ThunderbirdLoginOutcome::kTimedOut:
            return "no login before the deadline";
    }
    return "";
}

}  // namespace

// This only checks that the file at kLauncher may be executed; it does not run it.
bool RealThunderbird::Installed() { return ::access(kLauncher, X_OK) == 0; }

RealThunderbird::RealThunderbird(fs::path home, std::optional<fs::path> profile)
    : home_(std::move(home)), profile_(std::move(profile)) {}

RealThunderbird::~RealThunderbird() { Stop(); }

bool RealThunderbird::Start() {
    const fs::path home = home_;
    std::vector<std::string> arguments{kLauncher, "--no-remote"};
    if (profile_) {
        arguments.push_back("-profile");
        arguments.push_back(profile_->string());
    }
    std::vector<std::string> environment =
        Environment({"HOME=" + home.string(), "XDG_CONFIG_HOME=" + (home / ".config").string(),
                     "XDG_CACHE_HOME=" + (home / ".cache").string(),
                     "XDG_DATA_HOME=" + (home / ".local/share").string(), "MOZ_NO_REMOTE=1",
                     "NO_AT_BRIDGE=1", "GNOME_ACCESSIBILITY=0",
                     "DBUS_SESSION_BUS_ADDRESS=unix:path=" + (home / kNoSessionBus).string()},
                    {"MOZ_PROFILE", "MOZ_HEADLESS", "XDG_RUNTIME_DIR"});
    // Both vectors are built before the fork, so the child only has to pass them to execve without
    // allocating anything.
    std::vector<char*> argv = Pointers(arguments);
    std::vector<char*> envp = Pointers(environment);

    // With O_CLOEXEC, the descriptors beyond 0, 1 and 2 are not passed to the launcher; dup2
    // clears that flag on its copies, so stdin, stdout and stderr stay open.
    const int output =
        ::open((home / kOutputFile).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int input = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (output < 0 || input < 0) {
        endStatus_ = "could not open its output file or /dev/null";
        if (output >= 0) ::close(output);
        if (input >= 0) ::close(input);
        return false;
    }
    // The log is opened here, before the fork, so that a login line written by this start counts
    // as new.
    log_.emplace();
    pid_ = ::fork();
    if (pid_ == 0) {
        // Only async-signal-safe calls from here on.
        ::setpgid(0, 0);
        ::dup2(input, 0);
        ::dup2(output, 1);
        ::dup2(output, 2);
        // Status 126 tells a failed chdir apart from a failed exec, which gives 127.
        if (::chdir(home.c_str()) != 0) ::_exit(126);
        ::execve(kLauncher, argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(output);
    ::close(input);
    if (pid_ < 0) {
        endStatus_ = "fork failed";
        return false;
    }
    ::setpgid(pid_, pid_);  // as the child does, whichever of both runs first
    return true;
}

// A zero-length wait looks exactly once. Once the child has ended, it is reaped, its status is
// kept, and whatever is left of its group is killed.
bool RealThunderbird::Running() {
    if (pid_ <= 0) return false;
    const std::optional<int> status = WaitForExit(pid_, 0ms);
    if (!status) return true;
    endStatus_ = DescribeStatus(*status);
    ::kill(-pid_, SIGKILL);  // what it started, if anything is left
    pid_ = -1;
    return false;
}

std::string RealThunderbird::PromptTitle() const {
    // `--name .` matches any window with a non-empty title among the visible windows of the
    // child's pid; the command prints one title per line, and if xdotool cannot be run the result
    // is simply no title.
    const std::string command = "xdotool search --all --onlyvisible --pid " + std::to_string(pid_) +
                                " --name . getwindowname %@ 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return "";
    std::string titles;
    char buffer[512];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) titles.append(buffer, n);
    ::pclose(pipe);
    std::istringstream lines(titles);
    for (std::string title; std::getline(lines, title);) {
        const std::string lower = Lowercase(title);
        const bool loginFailed = lower.find("login to account") != std::string::npos &&
                                 lower.find("failed") != std::string::npos;
        // The first title that contains "password", or that contains both "login to account" and
        // "failed", wins; matching ignores case.
        if (lower.find("password") != std::string::npos || loginFailed) return title;
    }
    return "";
}

ThunderbirdLoginResult RealThunderbird::RunUntilLogin(std::string_view user,
                                                      std::chrono::milliseconds limit) {
    ThunderbirdLoginResult result;
    // When the start fails, `after` stays 0 and the evidence says why it failed.
    if (!Start()) {
        result.outcome = ThunderbirdLoginOutcome::kEnded;
        result.evidence = endStatus_;
        return result;
    }
    const auto start = std::chrono::steady_clock::now();
    auto lastPromptLook = start;
    auto conclude = [&](ThunderbirdLoginOutcome outcome, std::string evidence) {
        result.outcome = outcome;
        result.evidence = std::move(evidence);
        result.after = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - start);
    };
    for (;;) {
        // The log is read before Running, so a login or failure that Dovecot logged just before
        // Thunderbird ended still counts as such.
        if (std::string line = log_->LoginLine(user); !line.empty()) {
            conclude(ThunderbirdLoginOutcome::kLoggedIn, line);
            break;
        }
        if (std::string line = log_->AuthFailureLine(user); !line.empty()) {
            conclude(ThunderbirdLoginOutcome::kAuthFailed, line);
            break;
        }
        if (!Running()) {
            conclude(ThunderbirdLoginOutcome::kEnded, endStatus_);
            break;
        }
        const auto now = std::chrono::steady_clock::now();
        // lastPromptLook begins at start, so the first look at the windows comes about one second
        // in.
        if (now - lastPromptLook >= kPromptLookEvery) {
            lastPromptLook = now;
            if (std::string title = PromptTitle(); !title.empty()) {
                conclude(ThunderbirdLoginOutcome::kAskedForPassword, title);
                break;
            }
        }
        if (now - start >= limit) {
            conclude(ThunderbirdLoginOutcome::kTimedOut, "");
            break;
        }
        std::this_thread::sleep_for(kPollEvery);
    }
    // Stop also runs after a login, so the program never outlives the run.
    Stop();
    return result;
}

void RealThunderbird::Stop() {
    if (pid_ <= 0) return;
    ::kill(-pid_, SIGTERM);
    std::optional<int> status = WaitForExit(pid_, kTermLimit);
    if (!status) {
        ::kill(-pid_, SIGKILL);
        status = WaitForExit(pid_, kKillLimit);
    }
    // Whatever of its group outlived it ends now.
    ::kill(-pid_, SIGKILL);
    // A child reaped by Running already has pid_ -1, so Stop returned early for it; here the
    // status is kept only when neither the SIGTERM nor the SIGKILL wait timed out and no end was
    // recorded before.
    if (status && endStatus_.empty()) endStatus_ = DescribeStatus(*status);
    pid_ = -1;
}

std::string RealThunderbird::Report(const ThunderbirdLoginResult& result) const {
    std::ostringstream report;
    report << OutcomeName(result.outcome) << " after " << result.after.count() << " ms";
    if (!result.evidence.empty()) report << ": " << result.evidence;
    report << "\n--- Dovecot's log since the start (" << (log_ ? log_->File().string() : "")
           << "):\n"
           << (log_ ? log_->NewText() : "");
    std::string output = ReadFile(home_ / kOutputFile);
    // For example, 5000 characters of output keep the last 3000, from offset 2000 on.
    if (output.size() > kReportedOutput) output = output.substr(output.size() - kReportedOutput);
    report << "\n--- the end of Thunderbird's output:\n" << output;
    return report.str();
}

}  // namespace testing_support
