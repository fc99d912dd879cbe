// Closing the Thunderbird that runs on the profile: Debian's real Thunderbird on a profile
// of a home folder of the test's own is asked through its windows and ends within the
// limit; a process that holds the profile's lock with no window to ask is left running and
// the answer comes at once; one that is asked but does not end is waited for no longer than
// the limit. The wizard's main loop turns meanwhile.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>

#include "app/thunderbird_mailer.h"
#include "platform/windows/top_level_windows.h"
#include "stores/thunderbird/thunderbird_lock.h"
#include "tests/support/lock_holding_child.h"
#include "tests/support/pump_until.h"
#include "tests/support/temp_folder.h"

// After gtest: Xlib defines macros such as Bool and Status.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* kLauncher = "/usr/bin/thunderbird";

// A child process of the test in a process group of its own, ended with its group. It is
// collected as soon as it ends, as the customer's Thunderbird, which is no child of the
// wizard, is: a child left as a zombie would still be seen as the live Thunderbird named by
// the profile's lock link.
class Child {
  public:
    ~Child() { Stop(); }

    // Forks; the child runs `body` and never returns.
    template <typename Body>
    void Start(Body body) {
        pid_ = fork();
        if (pid_ == 0) {
            setpgid(0, 0);
            body();
            _exit(127);
        }
        setpgid(pid_, pid_);
        reaper_ = std::thread([this] {
            int status = 0;
            while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
            status_ = status;
            ended_ = true;
        });
    }

    pid_t Pid() const { return pid_; }

    // Its wait status once it has ended within `limit`.
    std::optional<int> WaitForEnd(std::chrono::milliseconds limit) {
        if (!testing_support::WaitUntil([&] { return ended_.load(); }, limit)) return {};
        return status_.load();
    }

    void Stop() {
        if (!reaper_.joinable()) return;
        kill(-pid_, SIGTERM);
        if (!WaitForEnd(20s)) kill(-pid_, SIGKILL);
        reaper_.join();
        kill(-pid_, SIGKILL);  // what it started, if anything is left
    }

  private:
    pid_t pid_ = -1;
    std::thread reaper_;
    std::atomic<bool> ended_{false};
    std::atomic<int> status_{0};
};

TEST(ThunderbirdMailerClose, EndsTheRealThunderbirdThroughItsWindows) {
    if (access(kLauncher, X_OK) != 0) GTEST_SKIP() << "Debian's thunderbird is not installed";
    TempFolder home;
    const fs::path profile = home / "profile";
    fs::create_directories(profile);

    Child thunderbird;
    thunderbird.Start([&] {
        setenv("HOME", home.Path().c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
        setenv("XDG_CACHE_HOME", (home / ".cache").c_str(), 1);
        setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
        unsetenv("MOZ_PROFILE");
        execl(kLauncher, kLauncher, "--no-remote", "-profile", profile.c_str(),
              static_cast<char*>(nullptr));
    });

    // Until it runs on the profile and has shown its window.
    ASSERT_TRUE(testing_support::PumpUntil(
        [&] {
            const thunderbird::ProfileUse use = thunderbird::ThunderbirdUse(profile);
            return use.running && !platform::WindowsOfProcess(use.pid).empty();
        },
        90s))
        << "Thunderbird showed no window on " << profile;
    EXPECT_EQ(thunderbird::ThunderbirdUse(profile).pid, thunderbird.Pid());

    const auto asked = Clock::now();
    EXPECT_TRUE(CloseThunderbird(profile, 30s));
    EXPECT_LT(Clock::now() - asked, 31s);
    EXPECT_FALSE(ThunderbirdRunsOn(profile));
    const std::optional<int> status = thunderbird.WaitForEnd(30s);
    ASSERT_TRUE(status) << "Thunderbird let go of the profile but did not end";
    EXPECT_TRUE(WIFEXITED(*status)) << "it was ended by a signal, not closed";
}

TEST(ThunderbirdMailerClose, GivesUpAtOnceWithoutAWindowAndAfterTheLimitWhenAskedInVain) {
    TempFolder profile;
    testing_support::LockHolder holder(profile / ".parentlock");
    ASSERT_TRUE(holder.Locked());
    ASSERT_TRUE(ThunderbirdRunsOn(profile.Path()));

    auto started = Clock::now();
    EXPECT_FALSE(CloseThunderbird(profile.Path(), 30s));
    EXPECT_LT(Clock::now() - started, 2s) << "no window: one look, no wait";
    EXPECT_TRUE(ThunderbirdRunsOn(profile.Path()));

    // A window of that process that takes the close request, which the process ignores.
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const Window window =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 100, 80, 0, 0, 0);
    XClassHint hint{const_cast<char*>("holder"), const_cast<char*>("Kelmora Lock Holder")};
    XSetClassHint(display, window, &hint);
    Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(display, window, &deleteWindow, 1);
    const long pid = holder.Pid();
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
    XMapWindow(display, window);
    XSync(display, False);

    // The main loop turns while it waits: a timer of the wizard's keeps firing.
    int ticks = 0;
    const guint timer = g_timeout_add(
        50,
        [](gpointer count) -> gboolean {
            ++*static_cast<int*>(count);
            return G_SOURCE_CONTINUE;
        },
        &ticks);
    started = Clock::now();
    EXPECT_FALSE(CloseThunderbird(profile.Path(), 1s));
    g_source_remove(timer);
    EXPECT_GE(ticks, 10);
    const auto waited = Clock::now() - started;
    EXPECT_GE(waited, 1s);
    EXPECT_LT(waited, 5s);
    EXPECT_TRUE(ThunderbirdRunsOn(profile.Path()));
    XCloseDisplay(display);
}

}  // namespace
