// Replacing accounts with the customer's new one: a refusal or a failure changes nothing, a
// stop at any moment leaves the old accounts or the whole new state, never a part of it.

#include "stores/account_replacement.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <thread>

#include "platform/registry/registry_hive.h"
#include "platform/text/text.h"
#include "standins/windows_mail/accounts/mail_account_keys.h"
#include "stores/store_results.h"
#include "tests/stores/outlook_express/oe_store_test.h"

namespace {

namespace fs = std::filesystem;

NewAccountSettings Account(std::u16string name, std::u16string password) {
    NewAccountSettings s = Settings();
    s.accountName = std::move(name);
    s.password = std::move(password);
    return s;
}

// The accounts "Main" (the default) and "Other", and the overwrite of "Main" with its
// companion that the wizard's "上書き" asks for.
class Replacement : public OEStore {
  protected:
    void SetUp() override {
        OEStore::SetUp();
        ASSERT_EQ(store_.CreateAccount(Account(u"Main", u"pw-old"), true), STORE_OK);
        ASSERT_EQ(store_.CreateAccount(Account(u"Other", u"pw-other"), false), STORE_OK);
    }

    static AccountReplacement Overwrite() {
        return {{u"Main"}, Account(u"Main", u"pw-new"), true, true};
    }

    // The accounts' names and passwords, sorted, and the default account's name, as a file
    // read afresh shows them; "unreadable" when the file is not a correct hive.
    std::string State() {
        platform::RegistryHive hive(hive_);
        std::vector<std::string> accounts;
        std::string marked;
        const long error = hive.Read([&](const platform::RegistryTree& tree) {
            for (const platform::RegistryKey* key : platform::AccountKeys(tree)) {
                const auto name = key->FindValue(u"Account Name");
                const auto password = key->FindValue(u"POP3 Password");
                accounts.push_back(platform::ToUtf8(name ? name->text : u"-") + ":" +
                                   platform::ToUtf8(password ? password->text : u"-"));
            }
            const platform::RegistryKey* manager = tree.Find(kManager);
            const auto id = manager ? manager->FindValue(u"Default Mail Account") : std::nullopt;
            const platform::RegistryKey* account =
                id ? tree.Find(platform::AccountKeyPath(id->text)) : nullptr;
            const auto name = account ? account->FindValue(u"Account Name") : std::nullopt;
            marked = name ? platform::ToUtf8(name->text) : id ? "<dangling>" : "";
            return platform::ERROR_SUCCESS;
        });
        if (error != platform::ERROR_SUCCESS) return "unreadable";
        std::ranges::sort(accounts);
        std::string state;
        for (const std::string& account : accounts) state += account + ",";
        return state + " default " + marked;
    }

    static constexpr const char* kOld = "Main:pw-old,Other:pw-other, default Main";
    static constexpr const char* kNew = "Main:pw-new,Other:pw-other,oldMain:pw-new, default Main";
};

TEST_F(Replacement, TheWholeReplacementReachesTheHiveInOneWrite) {
    ASSERT_EQ(State(), kOld);
    int writes = 0;
    platform::RegistryHive::Current()->SetBeforeReplaceHook([&] { ++writes; });
    EXPECT_EQ(ReplaceAccounts(store_, Overwrite()), STORE_OK);
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(State(), kNew);
}

struct Refusal {
    const char* what;
    std::function<void(AccountReplacement&, const fs::path& hive)> arrange;
    int result;
};

void PrintTo(const Refusal& r, std::ostream* out) { *out << r.what; }

class RefusedReplacement : public Replacement, public testing::WithParamInterface<Refusal> {};

// Whatever stops the replacement, the hive keeps every byte it had.
TEST_P(RefusedReplacement, ChangesNothing) {
    AccountReplacement r = Overwrite();
    GetParam().arrange(r, hive_);
    const std::string before = ReadFile(hive_);
    const std::string state = State();
    ASSERT_NE(state.find("Main:pw-old"), std::string::npos);
    EXPECT_EQ(ReplaceAccounts(store_, r), GetParam().result);
    fs::remove(hive_.string() + ".tmp");
    EXPECT_EQ(ReadFile(hive_), before);
    EXPECT_EQ(State(), state);
}

const std::u16string k128(128, u'x');

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedReplacement,
    testing::Values(
        Refusal{"PasswordOf130Bytes",
                [](auto& r, auto&) { r.settings.password = std::u16string(130, u'p'); },
                STORE_UNSTORABLE_SETTINGS},
        Refusal{"PopServerOf128Bytes", [](auto& r, auto&) { r.settings.popServer = k128; },
                STORE_UNSTORABLE_SETTINGS},
        Refusal{"PopServerTooLongOnlyForTheCompanion",
                [](auto& r, auto&) { r.settings.popServer = std::u16string(125, u'p'); },
                STORE_UNSTORABLE_SETTINGS},
        Refusal{"UserNameOf128Bytes", [](auto& r, auto&) { r.settings.userName = k128; },
                STORE_UNSTORABLE_SETTINGS},
        Refusal{"SmtpServerOf128Bytes", [](auto& r, auto&) { r.settings.smtpServer = k128; },
                STORE_UNSTORABLE_SETTINGS},
        Refusal{"EmailOf128Bytes", [](auto& r, auto&) { r.settings.email = k128; },
                STORE_UNSTORABLE_SETTINGS},
        Refusal{"EmailWithYenSign",
                [](auto& r, auto&) { r.settings.email = u"ta\u00a5ro@example.jp"; },
                STORE_UNSTORABLE_SETTINGS},
        Refusal{"PasswordOutsideTheCodePage",
                [](auto& r, auto&) { r.settings.password = u"pa€ss"; }, STORE_UNSTORABLE_SETTINGS},
        Refusal{"UserNameWithOverline", [](auto& r, auto&) { r.settings.userName = u"a\u203e"; },
                STORE_UNSTORABLE_SETTINGS},
        Refusal{"DisplayNameWithMinusSign",
                [](auto& r, auto&) { r.settings.displayName = u"A\u2212B"; },
                STORE_UNSTORABLE_SETTINGS},
        Refusal{"SubmissionPortOutOfRange",
                [](auto& r, auto&) { r.settings.smtpSubmissionPort = 0; },
                STORE_UNSTORABLE_SETTINGS},
        // The account manager refuses the companion's name: a failure after the deletion
        // and the creation.
        Refusal{"CompanionNameTaken",
                [](auto&, auto&) {
                    COEAccountManager().CreateAccount(Account(u"OLDMAIN", u"x"), false);
                },
                STORE_FAILED},
        // The hive cannot be written: its temporary file cannot be made.
        Refusal{"StoreFailsOnTheWrite",
                [](auto&, const fs::path& hive) { fs::create_directory(hive.string() + ".tmp"); },
                STORE_FAILED}),
    [](const auto& info) { return info.param.what; });

// A test program over the store, stopped with SIGKILL at random moments of the overwrite:
// the hive always parses and holds the old accounts or the whole new state.
TEST_F(Replacement, AStopAtAnyMomentLeavesTheOldOrTheWholeNewState) {
    const std::string old = ReadFile(hive_);
    auto runInChild = [&] {
        const pid_t child = fork();
        if (child == 0) {
            COEAccountManager store;
            _exit(ReplaceAccounts(store, Overwrite()) == STORE_OK ? 0 : 1);
        }
        return child;
    };
    // How long one whole run takes here, from the fork on.
    const auto start = std::chrono::steady_clock::now();
    const pid_t first = runInChild();
    int status = 0;
    ASSERT_EQ(waitpid(first, &status, 0), first);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - start);
    ASSERT_EQ(State(), kNew);

    std::mt19937 random(20261212);
    std::uniform_int_distribution<long> moment(0, whole.count() * 5 / 4);
    int olds = 0, news = 0;
    for (int run = 0; run < 200; ++run) {
        WriteFile(hive_, old);
        const pid_t child = runInChild();
        std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
        kill(child, SIGKILL);
        ASSERT_EQ(waitpid(child, &status, 0), child);
        const std::string state = State();
        if (state == kOld) {
            ++olds;
        } else if (state == kNew) {
            ++news;
        } else {
            FAIL() << "run " << run << " left " << state;
        }
    }
    // Both ends were reached, so the stops fell before, during and after the write.
    EXPECT_GT(olds, 0);
    EXPECT_GT(news, 0);
    std::printf("%d stops left the old state, %d the new (a whole run takes %ld us)\n", olds, news,
                static_cast<long>(whole.count()));
}

// The account is saved; only the default mark failed, and the result says just that.
TEST_F(OEStore, AFailedDefaultMarkAfterTheSaveIsNotAFailedCreation) {
    const fs::path lock = hive_.string() + ".lock";
    bool blocked = false;
    platform::RegistryHive::Current()->SetBeforeReplaceHook([&] {
        if (blocked) return;
        // From now on the hive cannot be locked, so it cannot be changed.
        blocked = true;
        fs::remove(lock);
        fs::create_directory(lock);
    });
    EXPECT_EQ(store_.CreateAccount(Account(u"Main", u"pw"), true), STORE_NOT_MADE_DEFAULT);
    fs::remove(lock);
    EXPECT_EQ(Accounts().size(), 1u);
    EXPECT_EQ(DefaultAccount(), std::nullopt);
}

}  // namespace
