#pragma once
// A private desktop session for one test of Evolution's store, in this very process: a home
// of its own (HOME and XDG_* in a temporary folder), a session bus of its own, the Secret
// Service (gnome-keyring-daemon) with an unlocked default keyring, and evolution-data-server's
// source registry. The real home's Evolution and keyring are never seen.
//
// How, as tried with Debian's evolution-data-server 3.46 and gnome-keyring 42:
// - The environment of this process is changed (and restored at the end), so that the store
//   code under test talks to this session in-process: HOME, XDG_CONFIG_HOME, XDG_DATA_HOME,
//   XDG_CACHE_HOME, XDG_RUNTIME_DIR (mode 0700), DBUS_SESSION_BUS_ADDRESS, and
//   GSETTINGS_BACKEND=keyfile, so that a GSettings value written here (the default mail
//   account) is seen by the checker's process too; its file is
//   $XDG_CONFIG_HOME/glib-2.0/settings/keyfile. Services started afterwards inherit it.
// - dbus-daemon on a configuration of our own: a socket in the home, and no activation, so
//   that nothing starts behind the test's back (no keyring where the test wants none).
// - `gnome-keyring-daemon --foreground --unlock --components=secrets` with a non-empty password
//   on its input: it makes and unlocks the "login" keyring, the default one. (With an empty
//   password it makes none, and storing would have to ask.)
// - /usr/libexec/evolution-source-registry, waited for by its bus name
//   org.gnome.evolution.dataserver.Sources5; it reads $XDG_CONFIG_HOME/evolution/sources.
// Every wait has a deadline; every process started is ended (SIGTERM, then SIGKILL) and
// reaped at the end, the bus last.
//
// GLib picks the GSettings backend once per process: one session per test process (ctest
// runs each test in a process of its own).

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/temp_folder.h"

namespace testing_support {

struct CommandResult {
    int status = -1;  // the exit status; -1 when it did not end by itself in time
    std::string out;
    std::string err;
};

class PrivateEdsSession {
  public:
    enum class Keyring {
        kUnlocked,   // the default keyring made and unlocked
        kNoDefault,  // the daemon runs, but no keyring was ever made
        kNone,       // no Secret Service on the bus
    };

    // Sets up the home and the environment, starts the bus and the keyring as asked. Check
    // Failure() afterwards.
    explicit PrivateEdsSession(Keyring keyring = Keyring::kUnlocked);
    // Ends what it started and restores the environment.
    ~PrivateEdsSession();
    PrivateEdsSession(const PrivateEdsSession&) = delete;
    PrivateEdsSession& operator=(const PrivateEdsSession&) = delete;

    // Why the session could not be set up; empty when it runs.
    const std::string& Failure() const { return failure_; }

    const std::filesystem::path& Home() const { return home_.Path(); }
    std::filesystem::path ConfigHome() const { return home_ / "config"; }
    // Where the registry reads the sources from.
    std::filesystem::path SourcesFolder() const { return ConfigHome() / "evolution/sources"; }

    // Starts the source registry and waits until it owns its bus name; false (and Failure())
    // when it does not in time.
    bool StartRegistry(std::chrono::milliseconds limit = std::chrono::seconds(20));

    // Locks the default keyring through the Secret Service (locking never asks).
    bool LockKeyring();

    // Runs `argv` (an absolute program path first) in this session.
    CommandResult Run(const std::vector<std::string>& argv,
                      std::chrono::milliseconds limit = std::chrono::seconds(60)) const;

    // Runs tests/support/eds_check.py with `arguments` in this session.
    CommandResult Check(const std::vector<std::string>& arguments,
                        std::chrono::milliseconds limit = std::chrono::seconds(60)) const;

    // Whether `name` has an owner on the session's bus.
    bool NameHasOwner(const std::string& name) const;

  private:
    void SetEnvironment(const std::string& name, const std::string& value);
    bool StartBus();
    bool StartKeyring(bool unlock);
    bool WaitForName(const std::string& name, std::chrono::milliseconds limit) const;

    TempFolder home_;
    std::string failure_;
    std::string busAddress_;
    // The variables changed, with their values before (none: unset).
    std::vector<std::pair<std::string, std::optional<std::string>>> savedEnvironment_;
    pid_t bus_ = -1;
    pid_t keyring_ = -1;
    pid_t registry_ = -1;
};

}  // namespace testing_support
