// Debian's real Thunderbird on a home folder where we made the profile: it opens ours as the
// default and makes none of its own, and while it runs our lock check sees it. Skipped where
// the package is not installed.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <set>
#include <string>
#include <thread>

#include "stores/thunderbird/thunderbird_install.h"
#include "stores/thunderbird/thunderbird_lock.h"
#include "stores/thunderbird/thunderbird_profile.h"
#include "stores/thunderbird/thunderbird_profile_creation.h"
#include "tests/support/process_wait.h"
#include "tests/support/pump_until.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kLauncher = "/usr/bin/thunderbird";
constexpr auto kStartLimit = 60s;

class ThunderbirdRealProgram : public testing::Test {
  protected:
    void SetUp() override {
        installation_ = thunderbird::FindInstalledThunderbird();
        if (::access(kLauncher, X_OK) != 0 || !installation_) {
            GTEST_SKIP() << "Debian's thunderbird package is not installed";
        }
        const thunderbird::ProfileLookup made =
            thunderbird::CreateDefaultProfile(home_ / ".thunderbird", installation_->hash);
        ASSERT_EQ("", made.error);
        profile_ = made.profile->folder;
    }

    void TearDown() override { Stop(); }

    // Thunderbird headless, as the user whose home is ours, in a process group of its own
    // with the processes it starts.
    void Start() {
        pid_ = ::fork();
        if (pid_ == 0) {
            ::setpgid(0, 0);
            ::setenv("HOME", home_.Path().c_str(), 1);
            ::setenv("XDG_CONFIG_HOME", (home_ / ".config").c_str(), 1);
            ::setenv("XDG_CACHE_HOME", (home_ / ".cache").c_str(), 1);
            ::setenv("XDG_DATA_HOME", (home_ / ".local/share").c_str(), 1);
            ::unsetenv("MOZ_PROFILE");
            ::execl(kLauncher, kLauncher, "--headless", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::setpgid(pid_, pid_);
    }

    void Stop() {
        if (pid_ <= 0) return;
        ::kill(-pid_, SIGTERM);
        if (!testing_support::WaitForExit(pid_, 20s)) {
            ::kill(-pid_, SIGKILL);
            testing_support::WaitForExit(pid_, 10s);
        }
        // The rest of its group (content processes) ends with it or now.
        ::kill(-pid_, SIGKILL);
        pid_ = -1;
    }

    // The profile folders in Thunderbird's folder.
    std::set<std::string> ProfileFolders() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(home_ / ".thunderbird")) {
            const std::string name = entry.path().filename();
            if (entry.is_directory() && name.find(".default") != std::string::npos) {
                names.insert(name);
            }
        }
        return names;
    }

    TempFolder home_;
    std::optional<thunderbird::ThunderbirdInstallation> installation_;
    fs::path profile_;
    pid_t pid_ = -1;
};

TEST_F(ThunderbirdRealProgram, OpensTheProfileWeMade) {
    // Until it has written into ours, or made a profile of its own instead. Headless
    // Thunderbird now and then crashes while it starts on a loaded machine (it leaves a
    // minidump and writes nothing); it gets one more start then.
    const auto wrote = [&] {
        return (fs::exists(profile_ / "prefs.js") && fs::exists(profile_ / "times.json")) ||
               ProfileFolders().size() > 1;
    };
    for (int start = 0; start < 2 && !wrote(); ++start) {
        Start();
        testing_support::WaitUntil(wrote, kStartLimit / 2);
        Stop();
    }
    ASSERT_TRUE(wrote()) << "Thunderbird wrote nothing into " << profile_;
    EXPECT_EQ(std::set<std::string>{profile_.filename()}, ProfileFolders());
    const std::string profiles = ReadFile(home_ / ".thunderbird" / "profiles.ini");
    EXPECT_EQ(std::string::npos, profiles.find("[Profile1]")) << profiles;
    const thunderbird::ProfileLookup found =
        thunderbird::FindDefaultProfile(home_.Path(), installation_->hash);
    ASSERT_TRUE(found.profile) << found.error;
    EXPECT_EQ(profile_, found.profile->folder);
}

TEST_F(ThunderbirdRealProgram, IsSeenRunningUntilItEnds) {
    EXPECT_FALSE(thunderbird::ThunderbirdUse(profile_).running);
    Start();
    thunderbird::ProfileUse use;
    ASSERT_TRUE(testing_support::WaitUntil(
        [&] {
            use = thunderbird::ThunderbirdUse(profile_);
            return use.sign == thunderbird::RunningSign::kParentLock || ProfileFolders().size() > 1;
        },
        kStartLimit))
        << "no fcntl lock on " << profile_ / ".parentlock";
    EXPECT_TRUE(use.running);
    EXPECT_EQ(pid_, use.pid);  // the launcher script execs the program itself
    Stop();
    EXPECT_TRUE(fs::exists(profile_ / ".parentlock"));
    EXPECT_FALSE(thunderbird::ThunderbirdUse(profile_).running);
}

}  // namespace
