#pragma once
// Debian's real Thunderbird, started for a test on a home folder of the test's own and
// watched until it logs in to the local provider's Dovecot: the proof that an account
// written into a profile works in the program itself.
//
// How it is started, as tried with Debian's Thunderbird 153 ESR as root, under Xvfb, inside
// the local provider's namespace (scripts/provider):
// - /usr/bin/thunderbird, Debian's launcher script, which execs /usr/lib/thunderbird's
//   program: the process started is Thunderbird itself. It runs in a process group of its
//   own, so that stopping it ends the processes it started too.
// - HOME, XDG_CONFIG_HOME, XDG_CACHE_HOME and XDG_DATA_HOME in the test's home, so that the
//   real home's profiles are never seen; `--no-remote` and MOZ_NO_REMOTE=1, so that it never
//   hands its start over to another Thunderbird of the machine.
// - `-profile DIR` when a profile is given; without it, Thunderbird opens the default
//   profile that profiles.ini and installs.ini of the home name, as for the customer.
// - DBUS_SESSION_BUS_ADDRESS naming a socket in the home where no bus listens, and no
//   XDG_RUNTIME_DIR: without a session bus GLib would start one through dbus-launch's X11
//   autolaunch, which outlives Thunderbird for as long as the display lives. Thunderbird
//   needs no bus to fetch mail. NO_AT_BRIDGE=1 and GNOME_ACCESSIBILITY=0 keep the
//   accessibility bridge off; GTK still warns once that it found no accessibility bus.
// - On the display of the environment (DISPLAY, which scripts/test's xvfb-run sets): with
//   `--headless` Thunderbird does not fetch mail at start-up, on a real display it does.
// - As root it needs no sandbox variable: the content processes start, and the mail check
//   runs in the main process anyway. No first-run dialog stands in the way of the mail check
//   (a notification bar only), and Debian's package has no updater, so the harness adds no
//   preference of its own: the profile holds only what the test wrote into it.
// - Its standard output and error go to "thunderbird-output.txt" in the home, which a
//   failure message quotes.
//
// A login is proven by Dovecot's log: a line "Login: user=<LOGIN>" written after the start.
// A failure shows first in Thunderbird's windows, which it finds through xdotool among the
// windows of Thunderbird's process: where it has no password for the server, it asks for one
// in a window titled "Enter your password for <host>" and Dovecot logs nothing but an
// unfinished authentication; where the password is wrong, it shows a box titled
// 'Login to account "<account>" failed' and keeps the connection open meanwhile, so that
// Dovecot logs the failure ("auth failed ... user=<LOGIN>") only when the connection ends.
// The harness reports each of them at once, so a test fails fast with a clear message.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "tests/support/dovecot_log.h"

namespace testing_support {

enum class ThunderbirdLoginOutcome {
    kLoggedIn,          // Dovecot logged the user's login
    kAuthFailed,        // Dovecot logged an authentication failure of the user
    kAskedForPassword,  // Thunderbird asks for a password, or says that its login failed
    kEnded,             // Thunderbird ended by itself, or could not be started
    kTimedOut,          // none of these before the deadline
};

struct ThunderbirdLoginResult {
    ThunderbirdLoginOutcome outcome = ThunderbirdLoginOutcome::kTimedOut;
    std::string evidence;                // Dovecot's line, the prompt's title, or how it ended
    std::chrono::milliseconds after{0};  // from the start

    bool LoggedIn() const { return outcome == ThunderbirdLoginOutcome::kLoggedIn; }
};

class RealThunderbird {
  public:
    // Debian's launcher, by its absolute path: a thunderbird elsewhere on the PATH is not it.
    static constexpr const char* kLauncher = "/usr/bin/thunderbird";

    // Whether Debian's package is installed.
    static bool Installed();

    // Nothing starts yet. `profile`: the folder for `-profile`; none for the default one.
    explicit RealThunderbird(std::filesystem::path home,
                             std::optional<std::filesystem::path> profile = std::nullopt);
    // Stops it when it still runs.
    ~RealThunderbird();
    RealThunderbird(const RealThunderbird&) = delete;
    RealThunderbird& operator=(const RealThunderbird&) = delete;

    // Starts it, waits until Dovecot's log shows the user's login, an authentication failure
    // of the user, Thunderbird asks for a password or says its login failed, Thunderbird
    // ends, or the deadline comes, and then stops it. One run per object.
    ThunderbirdLoginResult RunUntilLogin(
        std::string_view user, std::chrono::milliseconds limit = std::chrono::seconds(60));

    // A text for a failed test: the outcome, Dovecot's new lines and the end of
    // Thunderbird's output.
    std::string Report(const ThunderbirdLoginResult& result) const;

    // Starts it and returns at once; false when it could not be started.
    bool Start();
    // Whether it still runs; collects it once it has ended, so that no zombie of it is left
    // to look like a Thunderbird that still runs on its profile.
    bool Running();

  private:
    // The title of Thunderbird's password prompt or login failure box when it shows one;
    // "" otherwise.
    std::string PromptTitle() const;
    // SIGTERM to the whole group, then SIGKILL after a bound; reaps it.
    void Stop();

    std::filesystem::path home_;
    std::optional<std::filesystem::path> profile_;
    std::optional<DovecotLog> log_;
    pid_t pid_ = -1;
    std::string endStatus_;
};

}  // namespace testing_support
