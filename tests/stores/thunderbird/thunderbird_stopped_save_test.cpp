// A save into a Thunderbird profile stopped (SIGKILL) just before each of its fsync and
// rename calls in turn (tests/support/save_stops.h); then the next start (the store opened
// again). Whatever the step: the new account is there with its password, or
// not there at all with logins.json as it was; the other account and its password stay; no
// temporary file, record or half-made profile is left.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/text/text.h"
#include "stores/store_results.h"
#include "stores/thunderbird/thunderbird_account_manager.h"
#include "stores/thunderbird/thunderbird_logins.h"
#include "tests/support/process_wait.h"
#include "tests/support/save_stops.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kHash = "FDC34C9F024745EB";

const std::string kProfilesIni =
    "[General]\nStartWithLastProfile=1\nVersion=2\n\n"
    "[Profile0]\nName=default-release\nIsRelative=1\nPath=abcd1234.default-release\nDefault=1\n\n"
    "[InstallFDC34C9F024745EB]\nDefault=abcd1234.default-release\nLocked=1\n";

const std::string kPrefs =
    "// Mozilla User Preferences\n\n"
    "user_pref(\"mail.account.account1.identities\", \"id1\");\n"
    "user_pref(\"mail.account.account1.server\", \"server1\");\n"
    "user_pref(\"mail.account.lastKey\", 1);\n"
    "user_pref(\"mail.accountmanager.accounts\", \"account1\");\n"
    "user_pref(\"mail.accountmanager.defaultaccount\", \"account1\");\n"
    "user_pref(\"mail.identity.id1.fullName\", \"山田 太郎\");\n"
    "user_pref(\"mail.identity.id1.useremail\", \"taro@old-isp.jp\");\n"
    "user_pref(\"mail.server.server1.hostname\", \"pop.old-isp.jp\");\n"
    "user_pref(\"mail.server.server1.name\", \"taro@old-isp.jp\");\n"
    "user_pref(\"mail.server.server1.type\", \"pop3\");\n"
    "user_pref(\"mail.server.server1.userName\", \"taro\");\n";

CThunderbirdAccountManager StoreOf(const fs::path& home) {
    return CThunderbirdAccountManager(ThunderbirdStoreLocation{
        home, thunderbird::ThunderbirdInstallation{"/usr/lib/thunderbird", kHash}});
}

// A home whose profile holds one account and its saved password.
void MakeHomeWithProfile(const fs::path& home) {
    const fs::path profile = home / ".thunderbird/abcd1234.default-release";
    fs::create_directories(profile);
    WriteFile(home / ".thunderbird/profiles.ini", kProfilesIni);
    WriteFile(profile / "prefs.js", kPrefs);
    WriteFile(profile / "times.json", "{\"created\":1765600000000}");
    ASSERT_EQ(
        LoginsSaveResult::Saved,
        SaveThunderbirdLogins(profile, {{"mailbox://pop.old-isp.jp", "taro", "pw-taro"}}).result);
}

// Every file and folder below the folder whose name says it is a save's leftover.
std::vector<std::string> Litter(const fs::path& folder) {
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.ends_with(".tmp") || name == "kelmora-save.json") {
            found.push_back(entry.path().lexically_relative(folder).string());
        }
    }
    return found;
}

// The profile folders in Thunderbird's folder that profiles.ini does not name.
std::vector<std::string> UnnamedProfiles(const fs::path& home) {
    const std::string ini = ReadFile(home / ".thunderbird/profiles.ini");
    std::vector<std::string> unnamed;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(home / ".thunderbird", error)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_directory() && ini.find("Path=" + name + "\n") == std::string::npos) {
            unnamed.push_back(name);
        }
    }
    return unnamed;
}

// The save in a process of its own, stopped just before call `stopAt` (none for 0), its
// calls counted into `countFile` when one is named.
pid_t StartSave(const fs::path& home, long stopAt, const fs::path& countFile = {}) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        testing_support::UseSaveStops(stopAt, countFile);
        ::execl(KELMORA_THUNDERBIRD_SAVE_CHILD, KELMORA_THUNDERBIRD_SAVE_CHILD, home.c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return pid;
}

struct Outcome {
    bool accountThere = false;
    std::string problem;  // empty when the home is sound
};

// The next start: the store opened again; then what the home holds.
Outcome NextStart(const fs::path& home, bool hadProfile, const std::string& loginsBefore) {
    Outcome outcome;
    CThunderbirdAccountManager store = StoreOf(home);
    if (store.Open() != STORE_OK) {
        outcome.problem = "the store does not open: " + platform::ToUtf8(store.FailureText());
        return outcome;
    }
    for (const std::string& left : Litter(home)) outcome.problem += "left behind: " + left + "; ";
    for (const std::string& folder : UnnamedProfiles(home)) {
        outcome.problem += "a profile folder no one names: " + folder + "; ";
    }
    CSmtpAccountList accounts;
    store.EnumAccounts(accounts);
    bool other = false;
    for (const auto& account : accounts) {
        outcome.accountThere |= account->email == u"kill@tk.kelnet.test";
        other |= account->email == u"taro@old-isp.jp";
    }
    const fs::path profile = store.ProfileFolder();
    store.Close();
    if (hadProfile && !other) outcome.problem += "the other account is gone; ";
    if (hadProfile && SavedThunderbirdPassword(profile, "mailbox://pop.old-isp.jp", "taro") !=
                          std::optional<std::string>("pw-taro")) {
        outcome.problem += "the other account's password is gone; ";
    }
    if (outcome.accountThere) {
        if (SavedThunderbirdPassword(profile, "mailbox://pop.tk.kelnet.test", "kill") !=
            std::optional<std::string>("pw-kill")) {
            outcome.problem += "the new account has no password; ";
        }
    } else if (!profile.empty() && ReadFile(profile / "logins.json") != loginsBefore) {
        outcome.problem += "logins.json changed although the account is not there; ";
    }
    return outcome;
}

struct StoppedSaveCase {
    const char* what;
    bool withProfile;
};

class ThunderbirdStoppedSave : public testing::TestWithParam<StoppedSaveCase> {};

TEST_P(ThunderbirdStoppedSave, LeavesNoAccountWithoutItsPasswordAndNoLitter) {
    const bool withProfile = GetParam().withProfile;
    // Makes the home; logins.json as it then is (its passwords are encrypted with the home's
    // own key, so each home's differs).
    const auto prepare = [&](const fs::path& home) {
        fs::create_directories(home);
        if (!withProfile) return std::string();
        MakeHomeWithProfile(home);
        return ReadFile(home / ".thunderbird/abcd1234.default-release/logins.json");
    };
    // One whole save tells how many steps a save has.
    TempFolder whole;
    const std::string loginsBefore = prepare(whole.Path());
    TempFolder counts;
    const fs::path countFile = counts / "calls";
    const pid_t first = StartSave(whole.Path(), 0, countFile);
    const std::optional<int> status = testing_support::WaitForExit(first, 60s);
    ASSERT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0)
        << "the save alone does not succeed";
    const long calls = testing_support::CountedCalls(countFile);
    ASSERT_GT(calls, 0) << "the save made no fsync or rename";
    const Outcome saved = NextStart(whole.Path(), withProfile, loginsBefore);
    EXPECT_TRUE(saved.accountThere);
    EXPECT_EQ("", saved.problem);

    int there = 0, notThere = 0;
    for (const long stopAt : testing_support::StopPoints(calls, 64)) {
        TempFolder home;
        const std::string loginsOfHome = prepare(home.Path());
        const std::optional<int> stopped =
            testing_support::WaitForExit(StartSave(home.Path(), stopAt), 60s);
        ASSERT_TRUE(stopped && WIFSIGNALED(*stopped) && WTERMSIG(*stopped) == SIGKILL)
            << "the save was not stopped before call " << stopAt << " of " << calls;
        const Outcome outcome = NextStart(home.Path(), withProfile, loginsOfHome);
        EXPECT_EQ("", outcome.problem) << "stopped before call " << stopAt << " of " << calls;
        (outcome.accountThere ? there : notThere)++;
    }
    std::printf("%s: %d stops left the account saved, %d left it unsaved (%ld calls)\n",
                GetParam().what, there, notThere, calls);
}

INSTANTIATE_TEST_SUITE_P(Homes, ThunderbirdStoppedSave,
                         testing::Values(StoppedSaveCase{"IntoTheProfile", true},
                                         StoppedSaveCase{"IntoANewProfile", false}),
                         [](const auto& info) { return std::string(info.param.what); });

}  // namespace
