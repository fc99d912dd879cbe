// The test mail in Debian's real Thunderbird: the command line of the Thunderbird mail
// program, started detached as the wizard starts it, opens Thunderbird on the user's default
// profile with a new message whose subject is the test mail's.

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/thunderbird_mailer.h"
#include "platform/shell/start_detached.h"
#include "platform/text/text.h"
#include "platform/windows/top_level_windows.h"
#include "stores/thunderbird/thunderbird_install.h"
#include "stores/thunderbird/thunderbird_lock.h"
#include "stores/thunderbird/thunderbird_profile_creation.h"
#include "tests/support/pump_until.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// One POP3 account with its identity, the default, and Local Folders; Thunderbird opens a
// new message only where there is a default account.
constexpr const char* kPrefs = R"(user_pref("mail.accountmanager.accounts", "account1,account2");
user_pref("mail.accountmanager.defaultaccount", "account1");
user_pref("mail.accountmanager.localfoldersserver", "server2");
user_pref("mail.account.account1.identities", "id1");
user_pref("mail.account.account1.server", "server1");
user_pref("mail.account.account2.server", "server2");
user_pref("mail.identity.id1.fullName", "Taro");
user_pref("mail.identity.id1.useremail", "taro@example.jp");
user_pref("mail.identity.id1.valid", true);
user_pref("mail.server.server1.hostname", "pop.example.invalid");
user_pref("mail.server.server1.type", "pop3");
user_pref("mail.server.server1.userName", "taro");
user_pref("mail.server.server1.login_at_startup", false);
user_pref("mail.server.server2.hostname", "Local Folders");
user_pref("mail.server.server2.type", "none");
user_pref("mail.server.server2.userName", "nobody");
)";

// Puts the named environment variables back as they were when it was made.
class EnvironmentKept {
  public:
    explicit EnvironmentKept(std::vector<std::string> names) {
        for (std::string& name : names) {
            const char* value = getenv(name.c_str());
            saved_.emplace_back(std::move(name),
                                value ? std::optional<std::string>(value) : std::nullopt);
        }
    }
    ~EnvironmentKept() {
        for (const auto& [name, value] : saved_) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }

  private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(ThunderbirdMailerTestMail, OpensANewMessageInTheRealThunderbird) {
    const auto installation = thunderbird::FindInstalledThunderbird();
    if (!installation) GTEST_SKIP() << "Thunderbird is not installed";
    TempFolder home;
    const thunderbird::ProfileLookup made =
        thunderbird::CreateDefaultProfile(home / ".thunderbird", installation->hash);
    ASSERT_EQ("", made.error);
    const fs::path profile = made.profile->folder;
    WriteFile(profile / "prefs.js", kPrefs);

    // The test is the user whose home this is, as the started program sees it; the
    // variables are put back when the test ends.
    const EnvironmentKept kept(
        {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "MOZ_PROFILE"});
    setenv("HOME", home.Path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home / ".cache").c_str(), 1);
    setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
    unsetenv("MOZ_PROFILE");

    const ThunderbirdMailer mailer(home.Path(), installation);
    const std::vector<std::string> command = mailer.TestMailCommand(u"o'brien@example.jp");
    ASSERT_TRUE(platform::StartDetached(command));

    std::vector<std::u16string> titles;
    pid_t pid = 0;
    const bool composing = testing_support::PumpUntil(
        [&] {
            pid = thunderbird::ThunderbirdUse(profile).pid;
            titles.clear();
            for (platform::TopLevelWindow window : platform::WindowsOfProcess(pid))
                titles.push_back(platform::GetWindowTextW(window));
            return std::find(titles.begin(), titles.end(),
                             u"Write: メールスタート・テスト - Thunderbird") != titles.end();
        },
        90s);
    if (pid > 0) kill(-pid, SIGKILL);  // its own process group, as it was started
    std::string shown;
    for (const std::u16string& title : titles) shown += " [" + platform::ToUtf8(title) + "]";
    EXPECT_TRUE(composing) << "windows:" << shown;
}

}  // namespace
