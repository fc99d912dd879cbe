#pragma once
// Debian's real Sylpheed or Claws Mail, started for a test on a home folder of the test's
// own with --receive-all, until it logs in to the local provider's Dovecot: the proof that an
// account written into its files works in the program itself. On the display of the
// environment (scripts/test's Xvfb), in a process group of its own that is ended with it,
// with HOME, TMPDIR and XDG_RUNTIME_DIR in the test's home (each program allows one instance
// per user and finds the running one through a socket there), no session bus to autolaunch
// and no accessibility bridge. A program that opens its own setup assistant, or asks for a
// password, logs in to nothing: the wait then ends at its deadline. Its output goes to
// "program-output.txt" in the home, which the result quotes.

#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/dovecot_log.h"
#include "tests/support/process_wait.h"
#include "tests/support/pump_until.h"
#include "tests/support/temp_folder.h"

namespace testing_support {

struct ReceiveAllResult {
    std::string loginLine;  // Dovecot's line of the user's login; empty when none came
    std::string report;     // Dovecot's new lines and the program's output
};

// Whether the program is installed (on the PATH).
inline bool MailProgramInstalled(const std::string& command) {
    return std::system(("command -v '" + command + "' >/dev/null 2>&1").c_str()) == 0;
}

inline ReceiveAllResult ReceiveAllUntilLogin(
    const std::string& command, const std::filesystem::path& home, const std::string& user,
    std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    namespace fs = std::filesystem;
    DovecotLog dovecot;
    const fs::path output = home / "program-output.txt";
    fs::create_directories(home / "tmp");
    fs::create_directories(home / "run");
    fs::permissions(home / "run", fs::perms::owner_all);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setpgid(0, 0);
        if (std::freopen(output.c_str(), "w", stdout)) ::dup2(::fileno(stdout), 2);
        ::setenv("HOME", home.c_str(), 1);
        ::setenv("TMPDIR", (home / "tmp").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (home / "run").c_str(), 1);
        ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (home / "no-bus").string()).c_str(),
                 1);
        ::setenv("NO_AT_BRIDGE", "1", 1);
        ::execlp(command.c_str(), command.c_str(), "--receive-all", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ReceiveAllResult result;
    WaitUntil([&] { return !dovecot.LoginLine(user).empty(); }, limit);
    result.loginLine = dovecot.LoginLine(user);
    ::kill(-pid, SIGTERM);
    if (!WaitForExit(pid, std::chrono::seconds(10))) {
        ::kill(-pid, SIGKILL);
        WaitForExit(pid, std::chrono::seconds(5));
    }
    result.report = "Dovecot:\n" + dovecot.NewText() + "\n" + command + ":\n" + ReadFile(output);
    return result;
}

}  // namespace testing_support
