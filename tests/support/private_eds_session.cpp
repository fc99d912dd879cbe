/*
 * Sets up a private desktop session for tests: a temporary home with XDG folders, a private
 * dbus-daemon, optionally a gnome-keyring daemon, and on request the Evolution source registry.
 * Each service runs in its own process group, with its output in a log inside the home. The
 * constructor points this process's environment at the session, saving every earlier value, then
 * starts the bus and then the keyring; StartRegistry is called separately. Readiness is judged by
 * polling the bus for each service's name, and a failed start leaves a message with that service's
 * log in failure_.
 */
#include "tests/support/private_eds_session.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "tests/support/process_wait.h"
#include "tests/support/pump_until.h"

namespace testing_support {

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kRegistry = "/usr/libexec/evolution-source-registry";
constexpr const char* kRegistryName = "org.gnome.evolution.dataserver.Sources5";
constexpr const char* kSecretsName = "org.freedesktop.secrets";
constexpr const char* kChecker = KELMORA_TESTS_DIR "/support/eds_check.py";
constexpr const char* kKeyringPassword = "kelmora-test-keyring";

// How long to wait for a service to appear on the bus.
constexpr auto kStartLimit = 15s;
// The grace period Stop allows after SIGTERM, and again after SIGKILL.
constexpr auto kTermLimit = 5s;

// A bus of the session's own: its socket in the home, no activation of services.
std::string BusConfiguration(const fs::path& socket) {
    // The default policy lets any connection send anywhere, eavesdrop and own any name.
    return "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig>\n"
           "  <type>session</type>\n"
           "  <listen>unix:path=" +
           socket.string() +
           "</listen>\n"
           "  <auth>EXTERNAL</auth>\n"
           "  <policy context=\"default\">\n"
           "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
           "    <allow eavesdrop=\"true\"/>\n"
           "    <allow own=\"*\"/>\n"
           "  </policy>\n"
           "</busconfig>\n";
}

// Starts `argv` in a process group of its own, with its standard input from `input` (none:
// /dev/null) and its output and errors into `log`; -1 when it could not be started.
pid_t Spawn(const std::vector<std::string>& argv, const fs::path& log,
            const std::string* input = nullptr, const fs::path& out = {}) {
    int inputPipe[2] = {-1, -1};
    // A pipe is made only when there is input to feed.
    if (input && ::pipe(inputPipe) != 0) return -1;
    const pid_t pid = ::fork();
    // In the child, setpgid makes it a group leader, so Stop can signal it and its own children
    // together through -pid.
    if (pid == 0) {
        ::setpgid(0, 0);
        // A test that crashes takes its session with it.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        int in = input ? inputPipe[0] : ::open("/dev/null", O_RDONLY);
        ::dup2(in, 0);
        // The log is appended to, so repeated runs keep all their output; a separate `out` file is
        // truncated each time.
        const int errFd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        const int outFd =
            out.empty() ? errFd : ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(outFd, 1);
        ::dup2(errFd, 2);
        // Both pipe ends are closed once stdin holds the read end, so the child sees end of file
        // when the parent closes its write end.
        if (input) {
            ::close(inputPipe[0]);
            ::close(inputPipe[1]);
        }
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    // The whole input is written at once and the write end is then closed. The write completes
    // without the child reading only while the input fits the pipe's buffer, as a short password
    // does.
    if (input) {
        ::close(inputPipe[0]);
        if (pid > 0) {
            [[maybe_unused]] auto written = ::write(inputPipe[1], input->data(), input->size());
        }
        ::close(inputPipe[1]);
    }
    return pid;
}

// SIGTERM to the process's group, then SIGKILL after a bound; reaps it.
void Stop(pid_t& pid) {
    // A pid of 0 or below means nothing was started or it was already stopped, so Stop can be
    // called again safely.
    if (pid <= 0) return;
    ::kill(-pid, SIGTERM);
    ::kill(pid, SIGTERM);
    if (!WaitForExit(pid, kTermLimit)) {
        ::kill(-pid, SIGKILL);
        ::kill(pid, SIGKILL);
        WaitForExit(pid, kTermLimit);
    }
    // Resetting to -1 makes a later Stop on the same variable, such as the destructor's, do
    // nothing.
    pid = -1;
}

GDBusConnection* Connect(const std::string& address) {
    GError* error = nullptr;
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    // The error is only cleared; a null connection is the whole failure report.
    g_clear_error(&error);
    // Exit-on-close is turned off so that a private bus that ends never takes the test process
    // with it.
    if (connection) g_dbus_connection_set_exit_on_close(connection, FALSE);
    return connection;
}

}  // namespace

PrivateEdsSession::PrivateEdsSession(Keyring keyring) {
    for (const char* folder : {"config", "data", "cache", "runtime"}) {
        fs::create_directories(home_ / folder);
    }
    // The runtime folder gets mode 0700, as the XDG base directory rules require of
    // XDG_RUNTIME_DIR.
    fs::permissions(home_ / "runtime", fs::perms::owner_all, fs::perm_options::replace);
    SetEnvironment("HOME", home_.Path());
    SetEnvironment("XDG_CONFIG_HOME", home_ / "config");
    SetEnvironment("XDG_DATA_HOME", home_ / "data");
    SetEnvironment("XDG_CACHE_HOME", home_ / "cache");
    SetEnvironment("XDG_RUNTIME_DIR", home_ / "runtime");
    // GSettings then keeps its values in key files under the private config home.
    SetEnvironment("GSETTINGS_BACKEND", "keyfile");
    busAddress_ = "unix:path=" + (home_ / "runtime/bus").string();
    SetEnvironment("DBUS_SESSION_BUS_ADDRESS", busAddress_);
    // With no bus the keyring has nowhere to register, so the constructor stops here; failure_
    // says why.
    if (!StartBus()) return;
    if (keyring != Keyring::kNone) StartKeyring(keyring == Keyring::kUnlocked);
}

// Children are stopped registry first and bus last. The environment is then restored in reverse
// order, so a name set twice gets back the value it had before the first set.
PrivateEdsSession::~PrivateEdsSession() {
    Stop(registry_);
    Stop(keyring_);
    Stop(bus_);
    for (auto it = savedEnvironment_.rbegin(); it != savedEnvironment_.rend(); ++it) {
        if (it->second) {
            ::setenv(it->first.c_str(), it->second->c_str(), 1);
        } else {
            ::unsetenv(it->first.c_str());
        }
    }
}

void PrivateEdsSession::SetEnvironment(const std::string& name, const std::string& value) {
    const char* before = ::getenv(name.c_str());
    savedEnvironment_.emplace_back(name,
                                   before ? std::optional<std::string>(before) : std::nullopt);
    ::setenv(name.c_str(), value.c_str(), 1);
}

bool PrivateEdsSession::StartBus() {
    const fs::path config = home_ / "bus.conf";
    std::ofstream(config) << BusConfiguration(home_ / "runtime/bus");
    bus_ = Spawn({"/usr/bin/dbus-daemon", "--nofork", "--config-file=" + config.string()},
                 home_ / "bus.log");
    // connected tells a bus that answered from one that exited, because the predicate returns true
    // in both cases.
    bool connected = false;
    WaitUntil(
        [&] {
            if (GDBusConnection* connection = Connect(busAddress_)) {
                // The probe connection is dropped at once; later calls each open their own.
                g_object_unref(connection);
                connected = true;
                return true;
            }
            return WaitForExit(bus_, 0ms).has_value();  // it ended: no use waiting
        },
        kStartLimit);
    if (connected) return true;
    failure_ = "the session bus did not start: " + ReadFile(home_ / "bus.log");
    return false;
}

bool PrivateEdsSession::StartKeyring(bool unlock) {
    std::vector<std::string> argv = {"/usr/bin/gnome-keyring-daemon", "--foreground",
                                     "--components=secrets"};
    // With --unlock the daemon reads the password from its standard input, which is why Spawn is
    // given it.
    const std::string password = kKeyringPassword;
    if (unlock) argv.push_back("--unlock");
    keyring_ = Spawn(argv, home_ / "keyring.log", unlock ? &password : nullptr);
    // Ready once some process owns the Secret Service name on the private bus.
    if (WaitForName(kSecretsName, kStartLimit)) return true;
    failure_ = "the keyring daemon did not start: " + ReadFile(home_ / "keyring.log");
    return false;
}

bool PrivateEdsSession::StartRegistry(std::chrono::milliseconds limit) {
    registry_ = Spawn({kRegistry}, home_ / "registry.log");
    if (WaitForName(kRegistryName, limit)) return true;
    failure_ = "the source registry did not start: " + ReadFile(home_ / "registry.log");
    return false;
}

bool PrivateEdsSession::NameHasOwner(const std::string& name) const {
    GDBusConnection* connection = Connect(busAddress_);
    if (!connection) return false;
    // A reply that fails or takes longer than two seconds counts as no owner.
    GVariant* reply = g_dbus_connection_call_sync(
        connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "NameHasOwner", g_variant_new("(s)", name.c_str()), G_VARIANT_TYPE("(b)"),
        G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
    gboolean owned = FALSE;
    if (reply) {
        g_variant_get(reply, "(b)", &owned);
        g_variant_unref(reply);
    }
    g_object_unref(connection);
    return owned;
}

bool PrivateEdsSession::WaitForName(const std::string& name,
                                    std::chrono::milliseconds limit) const {
    // Each poll opens a fresh connection through NameHasOwner.
    return WaitUntil([&] { return NameHasOwner(name); }, limit);
}

bool PrivateEdsSession::LockKeyring() {
    GDBusConnection* connection = Connect(busAddress_);
    if (!connection) return false;
    // The default collection is found through the Secret Service's "default" alias and then
    // locked. Any reply to Lock counts as locked, whatever objects it lists.
    GVariant* alias = g_dbus_connection_call_sync(
        connection, kSecretsName, "/org/freedesktop/secrets", "org.freedesktop.Secret.Service",
        "ReadAlias", g_variant_new("(s)", "default"), G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE,
        5000, nullptr, nullptr);
    bool locked = false;
    if (alias) {
        const gchar* path = nullptr;
        // &o borrows the path from `alias`, so alias is released only after the Lock call.
        g_variant_get(alias, "(&o)", &path);
        const gchar* paths[] = {path, nullptr};
        GVariant* reply = g_dbus_connection_call_sync(
            connection, kSecretsName, "/org/freedesktop/secrets", "org.freedesktop.Secret.Service",
            "Lock", g_variant_new("(^ao)", paths), G_VARIANT_TYPE("(aoo)"), G_DBUS_CALL_FLAGS_NONE,
            5000, nullptr, nullptr);
        if (reply) {
            locked = true;
            g_variant_unref(reply);
        }
        g_variant_unref(alias);
    }
    g_object_unref(connection);
    return locked;
}

CommandResult PrivateEdsSession::Check(const std::vector<std::string>& arguments,
                                       std::chrono::milliseconds limit) const {
    // Runs the Python checker from the tests folder with the given arguments, with the same time
    // limit and output capture as Run.
    std::vector<std::string> argv = {"/usr/bin/python3", kChecker};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return Run(argv, limit);
}

CommandResult PrivateEdsSession::Run(const std::vector<std::string>& argv,
                                     std::chrono::milliseconds limit) const {
    // Both files are shared by every call. err is removed first because Spawn appends to the log,
    // while Spawn truncates out itself.
    const fs::path out = home_ / "check.out";
    const fs::path err = home_ / "check.err";
    fs::remove(err);
    pid_t pid = Spawn(argv, err, nullptr, out);
    CommandResult result;
    if (const auto status = WaitForExit(pid, limit)) {
        // A child ended by a signal gives status -1.
        result.status = WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
    } else {
        // On timeout the child's group is stopped and reaped, and status keeps the value
        // CommandResult starts with.
        Stop(pid);
    }
    // Both outputs are read after the child has ended, whatever the outcome.
    result.out = ReadFile(out);
    result.err = ReadFile(err);
    return result;
}

}  // namespace testing_support
