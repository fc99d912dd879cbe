// A save of Evolution's sources stopped with SIGKILL just before each of its fsync and rename
// calls in turn (tests/support/save_stops.h), in a private session with the real keyring and
// evolution-data-server's registry running. After each stop the next start (the store's Open) must
// leave no account without its passwords, no half account (an identity or transport without its
// account, a new account left disabled), no temporary file and no record of the save, and the
// customer's other sources as they were.

#include <glib.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "stores/evolution/evolution_account_manager.h"
#include "stores/evolution/evolution_secrets.h"
#include "stores/store_results.h"
#include "tests/support/key_file_value.h"
#include "tests/support/private_eds_session.h"
#include "tests/support/process_wait.h"
#include "tests/support/pump_until.h"
#include "tests/support/save_stops.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using testing_support::KeyFileValue;
using namespace std::chrono_literals;
using testing_support::PrivateEdsSession;

using Folder = std::map<std::string, std::string>;  // file name, content

const Folder kCustomerSources = {
    {"cust-account.source",
     "[Data Source]\nDisplayName=taro@old-isp.jp\nEnabled=true\nParent=\n\n"
     "[Mail Account]\nBackendName=pop\nIdentityUid=cust-identity\n\n"
     "[Authentication]\nHost=pop.old-isp.jp\nPort=110\nUser=taro\nMethod=none\n"},
    {"cust-identity.source",
     "[Data Source]\nDisplayName=taro@old-isp.jp\nEnabled=true\nParent=cust-account\n\n"
     "[Mail Identity]\nAddress=taro@old-isp.jp\nName=山田 太郎\n\n"
     "[Mail Submission]\nTransportUid=cust-transport\n"},
    {"cust-transport.source",
     "[Data Source]\nDisplayName=taro@old-isp.jp\nEnabled=true\nParent=cust-account\n\n"
     "[Mail Transport]\nBackendName=smtp\n\n"
     "[Authentication]\nHost=smtp.old-isp.jp\nPort=587\nUser=taro\nMethod=PLAIN\n"},
    {"work-calendar.source", "[Data Source]\nDisplayName=Work\n\n[Calendar]\nBackendName=local\n"},
};
const std::set<std::string> kOverwritten = {"cust-account.source", "cust-identity.source",
                                            "cust-transport.source"};

class EvolutionStoppedSave : public testing::Test {
  protected:
    void SetUp() override {
        session_.emplace();
        ASSERT_EQ(session_->Failure(), "");
        Reset();
        for (const char* uid : {"cust-account", "cust-transport"}) {
            ASSERT_EQ(SaveEvolutionPassword(uid, "Evolution Data Source", "Taro-2025").result,
                      SecretSaveResult::Saved);
        }
        ASSERT_TRUE(session_->StartRegistry()) << session_->Failure();
        // The registry completes the files it loads (work-calendar.source gets the keys it
        // lacks) and adds its own (system-proxy.source): the folder as it then stands is the
        // customer's.
        ASSERT_TRUE(testing_support::WaitUntil(
            [&] {
                return fs::exists(Sources() / "system-proxy.source") &&
                       ReadFile(Sources() / "work-calendar.source").find("Enabled=") !=
                           std::string::npos;
            },
            20s));
        customer_ = Read();
    }

    fs::path Sources() const { return session_->SourcesFolder(); }

    // The customer's sources as they were, and nothing else.
    void Reset() {
        // The folder stays: the registry watches it.
        fs::create_directories(Sources());
        for (const auto& entry : fs::directory_iterator(Sources())) fs::remove(entry.path());
        fs::remove(Sources().parent_path() / "kelmora-unfinished-save.json");
        const Folder& files = customer_.empty() ? kCustomerSources : customer_;
        for (const auto& [name, content] : files) WriteFile(Sources() / name, content);
    }

    Folder Read() const {
        Folder files;
        for (const auto& entry : fs::directory_iterator(Sources())) {
            files[entry.path().filename().string()] = ReadFile(entry.path());
        }
        return files;
    }

    bool HasPassword(const std::string& uid) const {
        return !session_->Run({"/usr/bin/secret-tool", "lookup", "e-source-uid", uid}).out.empty();
    }

    // The save in a process of its own, stopped just before call `stopAt` (none for 0), its
    // calls counted into `countFile` when one is named; its id.
    pid_t StartSave(const char* what, long stopAt, const fs::path& countFile = {}) const {
        const pid_t child = fork();
        if (child == 0) {
            testing_support::UseSaveStops(stopAt, countFile);
            freopen("/dev/null", "w", stdout);
            freopen("/dev/null", "w", stderr);
            execl(KELMORA_EVOLUTION_SAVE, KELMORA_EVOLUTION_SAVE, session_->ConfigHome().c_str(),
                  what, nullptr);
            _exit(127);
        }
        return child;
    }

    // What the next start leaves; true when it holds the new account. `whole`: the
    // overwritten account's files after a whole save.
    bool ExpectSettled(bool overwrite, const Folder& whole) {
        if (fs::exists(Sources().parent_path() / "kelmora-unfinished-save.json")) ++inside_;
        CEvolutionAccountManager store(session_->ConfigHome());
        EXPECT_EQ(store.Open(), STORE_OK);
        const Folder after = Read();
        std::string names;  // for the messages
        for (const auto& [name, content] : after) names += name + "\n" + content + "\n";
        for (const auto& [name, content] : after) {
            EXPECT_FALSE(name.ends_with(".tmp")) << name;
        }
        for (const char* litter :
             {"kelmora-unfinished-save.json", "kelmora-unfinished-save.json.tmp"}) {
            EXPECT_FALSE(fs::exists(Sources().parent_path() / litter)) << litter;
        }
        // The customer's other sources are as they were; the overwritten account is all old or
        // all new.
        bool allOld = true, allNew = true;
        for (const auto& [name, content] : customer_) {
            EXPECT_EQ(after.count(name), 1u) << name;
            if (!after.count(name)) continue;
            if (!kOverwritten.count(name)) {
                EXPECT_EQ(after.at(name), content) << name;
                continue;
            }
            allOld = allOld && after.at(name) == content;
            allNew = allNew && whole.count(name) && after.at(name) == whole.at(name);
        }
        if (overwrite && !whole.empty()) EXPECT_TRUE(allOld || allNew) << names;
        std::size_t added = 0;
        for (const auto& [name, content] : after) {
            const fs::path file = Sources() / name;
            const std::string uid = name.substr(0, name.size() - std::string(".source").size());
            if (!customer_.count(name)) ++added;
            // No half account: every identity and transport has its account.
            const std::string parent = KeyFileValue(file, "Data Source", "Parent");
            if (parent != "<missing>" && !parent.empty()) {
                EXPECT_TRUE(fs::exists(Sources() / (parent + ".source"))) << name;
            }
            if (KeyFileValue(file, "Mail Account", "BackendName") != "pop") continue;
            // A new account stays only enabled and whole, with both its passwords.
            EXPECT_EQ(KeyFileValue(file, "Data Source", "Enabled"), "true") << name;
            const std::string identity = KeyFileValue(file, "Mail Account", "IdentityUid");
            const std::string transport =
                KeyFileValue(Sources() / (identity + ".source"), "Mail Submission", "TransportUid");
            EXPECT_TRUE(fs::exists(Sources() / (transport + ".source"))) << name;
            EXPECT_TRUE(HasPassword(uid)) << name;
            EXPECT_TRUE(HasPassword(transport)) << name;
        }
        // The new account (or the companion of the overwritten one) whole, or nothing.
        if (overwrite) {
            EXPECT_EQ(added, allOld && !allNew ? 0u : 3u) << names;
        } else {
            EXPECT_TRUE(added == 0 || added == 3) << added << " new files\n" << names;
        }
        return added == 3;
    }

    std::optional<PrivateEdsSession> session_;
    Folder customer_;
    int inside_ = 0;  // stops that left a record of the save in progress
};

TEST_F(EvolutionStoppedSave, AStopAtAnyMomentLeavesNoAccountWithoutItsPasswordsAndNoLitter) {
    struct Case {
        const char* what;
        bool overwrite;
    };
    for (const Case c : {Case{"new", false}, Case{"overwrite", true}}) {
        SCOPED_TRACE(c.what);
        // One whole save tells how many steps a save has.
        Reset();
        TempFolder counts;
        const pid_t first = StartSave(c.what, 0, counts / "calls");
        const std::optional<int> status = testing_support::WaitForExit(first, 60s);
        ASSERT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
        const long calls = testing_support::CountedCalls(counts / "calls");
        ASSERT_GT(calls, 0) << "the save made no fsync or rename";
        EXPECT_TRUE(ExpectSettled(c.overwrite, {}));
        Folder renewed;
        for (const std::string& name : kOverwritten) renewed[name] = ReadFile(Sources() / name);

        int whole_saves = 0;
        for (const long stopAt : testing_support::StopPoints(calls, 64)) {
            SCOPED_TRACE("stopped before call " + std::to_string(stopAt) + " of " +
                         std::to_string(calls));
            Reset();
            const std::optional<int> stopped =
                testing_support::WaitForExit(StartSave(c.what, stopAt), 60s);
            ASSERT_TRUE(stopped && WIFSIGNALED(*stopped) && WTERMSIG(*stopped) == SIGKILL);
            if (ExpectSettled(c.overwrite, renewed)) ++whole_saves;
        }
        // Seen, not required: how many stops came inside the save, and how many left the
        // new account.
        RecordProperty(std::string(c.what) + "_stops_inside", inside_);
        RecordProperty(std::string(c.what) + "_whole_saves", whole_saves);
        inside_ = 0;
    }
}

}  // namespace
