#pragma once
// Debian's real Sylpheed or Claws Mail, started for a test on a home folder of the test's
// own: on the display of the environment (scripts/test's Xvfb), in a process group of its
// own that is ended with it, with HOME, TMPDIR and XDG_RUNTIME_DIR in the test's home (each
// program allows one instance per user and finds the running one through a socket there),
// no session bus to autolaunch and no accessibility bridge. Its output goes to
// "program-output.txt" in the home.
//
// ReceiveAllUntilLogin starts it with --receive-all and waits until it logs in to the local
// provider's Dovecot: the proof that an account written into its files works in the program
// itself. A program that opens its own setup assistant, or asks for a password, logs in to
// nothing: the wait then ends at its deadline.

#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/dovecot_log.h"
#include "tests/support/process_wait.h"
#include "tests/support/pump_until.h"
#include "tests/support/temp_folder.h"

namespace testing_support {

// Whether the program is installed (on the PATH).
inline bool MailProgramInstalled(const std::string& command) {
    return std::system(("command -v '" + command + "' >/dev/null 2>&1").c_str()) == 0;
}

class RealMailProgram {
  public:
    RealMailProgram(std::string command, std::filesystem::path home)
        : command_(std::move(command)), home_(std::move(home)) {}
    ~RealMailProgram() { Stop(); }
    RealMailProgram(const RealMailProgram&) = delete;
    RealMailProgram& operator=(const RealMailProgram&) = delete;

    pid_t Start(const std::vector<std::string>& arguments = {}) {
        namespace fs = std::filesystem;
        fs::create_directories(home_ / "tmp");
        fs::create_directories(home_ / "run");
        fs::permissions(home_ / "run", fs::perms::owner_all);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::setpgid(0, 0);
            if (std::freopen(Output().c_str(), "w", stdout)) ::dup2(::fileno(stdout), 2);
            ::setenv("HOME", home_.c_str(), 1);
            ::setenv("TMPDIR", (home_ / "tmp").c_str(), 1);
            ::setenv("XDG_RUNTIME_DIR", (home_ / "run").c_str(), 1);
            ::setenv("DBUS_SESSION_BUS_ADDRESS",
                     ("unix:path=" + (home_ / "no-bus").string()).c_str(), 1);
            ::setenv("NO_AT_BRIDGE", "1", 1);
            std::vector<char*> argv{command_.data()};
            std::vector<std::string> copies = arguments;
            for (std::string& argument : copies) argv.push_back(argument.data());
            argv.push_back(nullptr);
            ::execvp(command_.c_str(), argv.data());
            ::_exit(127);
        }
        return pid_;
    }

    // Whether it has ended (collected then).
    bool Ended(std::chrono::milliseconds limit = std::chrono::milliseconds(0)) {
        if (pid_ <= 0) return true;
        if (!WaitForExit(pid_, limit)) return false;
        pid_ = -1;
        return true;
    }

    // SIGTERM to its group, then SIGKILL after a bound.
    void Stop() {
        if (pid_ <= 0) return;
        ::kill(-pid_, SIGTERM);
        if (!WaitForExit(pid_, std::chrono::seconds(10))) {
            ::kill(-pid_, SIGKILL);
            WaitForExit(pid_, std::chrono::seconds(5));
        }
        pid_ = -1;
    }

    std::filesystem::path Output() const { return home_ / "program-output.txt"; }

  private:
    std::string command_;
    std::filesystem::path home_;
    pid_t pid_ = -1;
};

struct ReceiveAllResult {
    std::string loginLine;  // Dovecot's line of the user's login; empty when none came
    std::string report;     // Dovecot's new lines and the program's output
};

// Waits for the login line that `loginLineOf` finds in the log.
inline ReceiveAllResult ReceiveAllUntil(
    const std::string& command, const std::filesystem::path& home,
    const std::function<std::string(const DovecotLog&)>& loginLineOf,
    std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    DovecotLog dovecot;
    RealMailProgram program(command, home);
    program.Start({"--receive-all"});
    ReceiveAllResult result;
    WaitUntil([&] { return !loginLineOf(dovecot).empty(); }, limit);
    result.loginLine = loginLineOf(dovecot);
    program.Stop();
    result.report =
        "Dovecot:\n" + dovecot.NewText() + "\n" + command + ":\n" + ReadFile(program.Output());
    return result;
}

inline ReceiveAllResult ReceiveAllUntilLogin(
    const std::string& command, const std::filesystem::path& home, const std::string& user,
    std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    return ReceiveAllUntil(
        command, home, [&](const DovecotLog& log) { return log.LoginLine(user); }, limit);
}

// Until the user logs in by that service ("imap-login") on that local address.
inline ReceiveAllResult ReceiveAllUntilLoginOn(const std::string& command,
                                               const std::filesystem::path& home,
                                               const std::string& user, const std::string& service,
                                               const std::string& address) {
    return ReceiveAllUntil(command, home, [&](const DovecotLog& log) {
        return log.LoginLineOn(user, service, address);
    });
}

}  // namespace testing_support
