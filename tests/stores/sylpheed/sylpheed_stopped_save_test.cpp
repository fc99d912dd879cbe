// A save into Sylpheed's or Claws Mail's files stopped (SIGKILL) just before each of its
// fsync and rename calls in turn (tests/support/save_stops.h); then the next start (the store
// opened again). Whatever the step: the new account is there whole with
// its password (Claws Mail: in passwordstorerc, under clawsrc's salt), or not there at all;
// the other account's lines, its password and the salt keep their bytes; no temporary file is
// left.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/text/text.h"
#include "stores/claws_mail/claws_mail_account_manager.h"
#include "stores/claws_mail/claws_password_cipher.h"
#include "stores/claws_mail/claws_password_store_file.h"
#include "stores/store_results.h"
#include "stores/sylpheed/sylpheed_account_manager.h"
#include "stores/sylpheed/sylpheed_rc_file.h"
#include "tests/support/process_wait.h"
#include "tests/support/save_stops.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using stores::sylpheed::SylpheedRcFile;

constexpr const char* kSalt =
    "q83vEjRWeJCrze8SNFZ4kKvN7xI0VniQq83vEjRWeJCrze8SNFZ4kKvN7xI0VniQq83vEjRWeJCrze8SNFZ4kA==";

// jiro's account, not the default, so that a new default leaves its lines as they are.
const std::string kJiro =
    "[Account: 1]\n"
    "account_name=じろうのメール\n"
    "is_default=0\n"
    "address=jiro@kelmail.example\n"
    "protocol=0\n"
    "receive_server=pop.kelmail.example\n"
    "user_id=jiro\n"
    "password=Jiro-2025\n"
    "\n";
const std::string kClawsrc = std::string("[Common]\nmaster_passphrase_salt=") + kSalt +
                             "\nmaster_passphrase_pbkdf2_rounds=1000\n";
const std::string kJiroPasswords = "[account:1]\nrecv {AES-256-CBC,1000}jiro-kept\n";
// Two accounts of the address on the old server, which the customer chose to replace: the
// save overwrites the first in place and takes the second out.
const std::string kOldKill =
    "[Account: 2]\n"
    "account_name=old-1\n"
    "address=kill@tk.kelnet.test\n"
    "protocol=0\n"
    "receive_server=pop.old-isp.jp\n"
    "user_id=kill\n"
    "password=old-kill\n"
    "\n"
    "[Account: 3]\n"
    "account_name=old-2\n"
    "address=kill@tk.kelnet.test\n"
    "protocol=0\n"
    "receive_server=pop.old-isp.jp\n"
    "user_id=kill2\n"
    "password=old-kill2\n"
    "\n";
const std::string kOldKillPasswords =
    "[account:2]\nrecv {AES-256-CBC,1000}old-kill\n[account:3]\nrecv {AES-256-CBC,1000}old-kill2\n";

struct StoppedSaveCase {
    const char* what;
    const char* program;   // the save child's argument
    const char* settings;  // the settings folder in the home
    bool claws;
    bool withOtherAccount;
    bool overwrite = false;  // the two old accounts named like the address are there too
};

std::unique_ptr<SylpheedFamilyAccountManager> StoreOf(const StoppedSaveCase& c,
                                                      const fs::path& home) {
    const SylpheedStoreLocation location{home, home / c.settings, home / "socket"};
    if (c.claws) return std::make_unique<CClawsMailAccountManager>(location);
    return std::make_unique<CSylpheedAccountManager>(location);
}

// The home as the case has it before the save.
void Prepare(const StoppedSaveCase& c, const fs::path& home) {
    fs::create_directories(home);
    if (!c.withOtherAccount) return;
    const fs::path settings = home / c.settings;
    fs::create_directories(settings);
    WriteFile(settings / "accountrc", kJiro + (c.overwrite ? kOldKill : ""));
    WriteFile(settings / "folderlist.xml", "<folderlist />\n");
    if (c.claws) {
        WriteFile(settings / "clawsrc", kClawsrc);
        WriteFile(settings / "passwordstorerc", "[config_version:4]\n\n" + kJiroPasswords +
                                                    (c.overwrite ? kOldKillPasswords : ""));
    }
}

// The save in a process of its own, stopped just before call `stopAt` (none for 0), its
// calls counted into `countFile` when one is named.
pid_t StartSave(const StoppedSaveCase& c, const fs::path& home, long stopAt,
                const fs::path& countFile = {}) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        testing_support::UseSaveStops(stopAt, countFile);
        ::execl(KELMORA_SYLPHEED_SAVE_CHILD, KELMORA_SYLPHEED_SAVE_CHILD, c.program, home.c_str(),
                "old-1", "old-2", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return pid;
}

// The value of a key of an accountrc section; nothing when missing.
std::optional<std::string> ValueOf(const SylpheedRcFile& file, const std::string& section,
                                   const std::string& key) {
    const auto values = file.Values(section);
    if (!values || !values->contains(key)) return std::nullopt;
    return values->at(key);
}

// The password saved for the account of that section, where the program keeps it.
std::optional<std::string> SavedPassword(const StoppedSaveCase& c, const fs::path& settings,
                                         const SylpheedRcFile& accountrc,
                                         const std::string& section) {
    if (!c.claws) return ValueOf(accountrc, section, "password");
    const auto clawsrc = SylpheedRcFile::Parse(ReadFile(settings / "clawsrc")).Values("Common");
    if (!clawsrc || !clawsrc->contains("master_passphrase_salt")) return std::nullopt;
    const auto passwords =
        stores::claws_mail::ClawsPasswordStoreFile::Parse(ReadFile(settings / "passwordstorerc"));
    const std::string id = section.substr(section.find(' ') + 1);
    const auto stored = passwords.Get("account:" + id, "recv");
    if (!stored) return std::nullopt;
    return stores::claws_mail::DecryptClawsPassword(*stored, clawsrc->at("master_passphrase_salt"));
}

// Whether a password is saved for the account of that section at all.
bool HasPassword(const StoppedSaveCase& c, const fs::path& settings,
                 const SylpheedRcFile& accountrc, const std::string& section) {
    if (!c.claws) return ValueOf(accountrc, section, "password").has_value();
    const std::string id = section.substr(section.find(' ') + 1);
    return stores::claws_mail::ClawsPasswordStoreFile::Parse(ReadFile(settings / "passwordstorerc"))
        .Get("account:" + id, "recv")
        .has_value();
}

// Every file below the folder whose name says it is a save's leftover.
std::vector<std::string> Litter(const fs::path& folder) {
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.path().filename().string().ends_with(".tmp")) {
            found.push_back(entry.path().lexically_relative(folder).string());
        }
    }
    return found;
}

struct Outcome {
    bool accountThere = false;
    std::string problem;  // empty when the home is sound
};

// The next start: the store opened again; then what the home holds.
Outcome NextStart(const StoppedSaveCase& c, const fs::path& home) {
    Outcome outcome;
    const auto store = StoreOf(c, home);
    if (store->Open() != STORE_OK) {
        outcome.problem = "the store does not open: " + platform::ToUtf8(store->FailureText());
        return outcome;
    }
    for (const std::string& left : Litter(home)) outcome.problem += "left behind: " + left + "; ";
    CSmtpAccountList accounts;
    store->EnumAccounts(accounts);
    store->Close();
    const fs::path settings = home / c.settings;
    const std::string text = ReadFile(settings / "accountrc");
    const SylpheedRcFile accountrc = SylpheedRcFile::Parse(text);
    int oldAccounts = 0;
    for (const std::string& section : accountrc.SectionNames()) {
        if (ValueOf(accountrc, section, "address") != "kill@tk.kelnet.test") continue;
        if (ValueOf(accountrc, section, "receive_server") == "pop.old-isp.jp") {
            ++oldAccounts;
            if (!HasPassword(c, settings, accountrc, section)) {
                outcome.problem += "the old account " + section + " has no password; ";
            }
            continue;
        }
        outcome.accountThere = true;
        if (SavedPassword(c, settings, accountrc, section) != "pw-kill") {
            outcome.problem += "the new account has no password; ";
        }
        if (ValueOf(accountrc, section, "receive_server") != "pop.tk.kelnet.test" ||
            ValueOf(accountrc, section, "user_id") != "kill" ||
            ValueOf(accountrc, section, "smtp_port") != "587") {
            outcome.problem += "the new account is not whole; ";
        }
    }
    // Both old accounts, or the new one in the place of the first.
    if (c.overwrite && oldAccounts != (outcome.accountThere ? 0 : 2)) {
        outcome.problem += std::to_string(oldAccounts) + " old accounts are left; ";
    }
    if (outcome.accountThere != (accounts.size() == (c.withOtherAccount ? 2u : 1u))) {
        outcome.problem += "the store lists " + std::to_string(accounts.size()) + " accounts; ";
    }
    if (outcome.accountThere && !fs::exists(settings / "folderlist.xml")) {
        outcome.problem += "the account is there without the first start's folder list; ";
    }
    if (c.withOtherAccount) {
        if (!text.starts_with(kJiro)) outcome.problem += "jiro's lines changed; ";
        if (c.claws && ReadFile(settings / "clawsrc") != kClawsrc) {
            outcome.problem += "clawsrc changed; ";
        }
        if (c.claws &&
            ReadFile(settings / "passwordstorerc").find(kJiroPasswords) == std::string::npos) {
            outcome.problem += "jiro's password changed; ";
        }
    }
    return outcome;
}

void PrintTo(const StoppedSaveCase& c, std::ostream* out) { *out << c.what; }

class SylpheedStoppedSave : public testing::TestWithParam<StoppedSaveCase> {};

TEST_P(SylpheedStoppedSave, LeavesNoAccountWithoutItsPasswordAndNoLitter) {
    const StoppedSaveCase& c = GetParam();
    // One whole save tells how many steps a save has.
    TempFolder whole;
    Prepare(c, whole.Path());
    TempFolder counts;
    const pid_t first = StartSave(c, whole.Path(), 0, counts / "calls");
    const std::optional<int> status = testing_support::WaitForExit(first, 60s);
    ASSERT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0)
        << "the save alone does not succeed";
    const long calls = testing_support::CountedCalls(counts / "calls");
    ASSERT_GT(calls, 0) << "the save made no fsync or rename";
    const Outcome saved = NextStart(c, whole.Path());
    EXPECT_TRUE(saved.accountThere);
    EXPECT_EQ("", saved.problem);
    if (c.claws && c.overwrite) {
        // The account taken out took its password with it (a stop may leave that one).
        const std::string passwords = ReadFile(whole / c.settings / "passwordstorerc");
        EXPECT_EQ(std::string::npos, passwords.find("[account:3]")) << passwords;
    }

    int there = 0, notThere = 0;
    for (const long stopAt : testing_support::StopPoints(calls, 64)) {
        TempFolder home;
        Prepare(c, home.Path());
        const std::optional<int> stopped =
            testing_support::WaitForExit(StartSave(c, home.Path(), stopAt), 60s);
        ASSERT_TRUE(stopped && WIFSIGNALED(*stopped) && WTERMSIG(*stopped) == SIGKILL)
            << "the save was not stopped before call " << stopAt << " of " << calls;
        const Outcome outcome = NextStart(c, home.Path());
        EXPECT_EQ("", outcome.problem) << "stopped before call " << stopAt << " of " << calls;
        (outcome.accountThere ? there : notThere)++;
    }
    std::printf("%s: %d stops left the account saved, %d left it unsaved (%ld calls)\n", c.what,
                there, notThere, calls);
}

INSTANTIATE_TEST_SUITE_P(
    Homes, SylpheedStoppedSave,
    testing::Values(
        StoppedSaveCase{"SylpheedBesideAnotherAccount", "sylpheed", ".sylpheed-2.0", false, true},
        StoppedSaveCase{"SylpheedNeverStarted", "sylpheed", ".sylpheed-2.0", false, false},
        StoppedSaveCase{"ClawsMailBesideAnotherAccount", "claws-mail", ".claws-mail", true, true},
        StoppedSaveCase{"ClawsMailNeverStarted", "claws-mail", ".claws-mail", true, false},
        StoppedSaveCase{"SylpheedOverTwoOldAccounts", "sylpheed", ".sylpheed-2.0", false, true,
                        true},
        StoppedSaveCase{"ClawsMailOverTwoOldAccounts", "claws-mail", ".claws-mail", true, true,
                        true}),
    [](const auto& info) { return std::string(info.param.what); });

}  // namespace
