// Transactions of the registry hive: the changes of one thread saved in one replacement of
// the file, or dropped.

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>

#include "platform/base/win32_errors.h"
#include "platform/registry/registry_hive.h"
#include "tests/support/temp_folder.h"

namespace platform {
namespace {

// Runs one change that creates Software\Kelmora if it is missing and sets a DWORD under the given
// name. It returns the callback's ERROR_SUCCESS or whatever error Change reports.
long Set(RegistryHive& hive, std::u16string name, std::uint32_t number) {
    return hive.Change([&](RegistryTree& tree) {
        tree.Create(u"Software\\Kelmora").SetValue(name, RegistryValue::Dword(number));
        return ERROR_SUCCESS;
    });
}

// Gives nothing when either the key or the value is missing. A value that is present is read
// through its dword field. Read's own result is not checked.
std::optional<std::uint32_t> Get(RegistryHive& hive, std::u16string_view name) {
    std::optional<std::uint32_t> number;
    hive.Read([&](const RegistryTree& tree) {
        const RegistryKey* key = tree.Find(u"Software\\Kelmora");
        const auto value = key ? key->FindValue(name) : std::nullopt;
        if (value) number = value->dword;
        return ERROR_SUCCESS;
    });
    return number;
}

class HiveTransaction : public testing::Test {
  protected:
    // Each test starts with A=1 already saved. That makes the file exist, so the `before`
    // snapshots and the abandoned-transaction check have something to compare against.
    void SetUp() override { ASSERT_EQ(ERROR_SUCCESS, Set(hive_, u"A", 1)); }

    // Declaration order matters: temp_ is built before file_, and file_ before hive_, which is
    // constructed from it.
    const TempFolder temp_;
    const std::filesystem::path file_ = temp_ / "HKEY_CURRENT_USER.reg";
    RegistryHive hive_{file_};
};

TEST_F(HiveTransaction, OthersSeeNothingUntilTheCommitWhichWritesOnce) {
    int writes = 0;
    // Counts each replacement of the file. This is how the test shows that two changes inside one
    // transaction cost exactly one write.
    hive_.SetBeforeReplaceHook([&] { ++writes; });
    const std::string before = ReadFile(file_);
    ASSERT_EQ(ERROR_SUCCESS, hive_.BeginTransaction());
    EXPECT_EQ(ERROR_INVALID_PARAMETER, hive_.BeginTransaction()) << "one at a time";
    ASSERT_EQ(ERROR_SUCCESS, Set(hive_, u"A", 2));
    ASSERT_EQ(ERROR_SUCCESS, Set(hive_, u"B", 3));
    EXPECT_EQ(2u, Get(hive_, u"A")) << "the transaction's own thread sees its changes";
    EXPECT_EQ(before, ReadFile(file_)) << "nothing reached the file yet";
    EXPECT_EQ(0, writes);
    ASSERT_EQ(ERROR_SUCCESS, hive_.CommitTransaction());
    EXPECT_EQ(1, writes);
    // A second hive loaded from disk can only see what was committed to the file.
    RegistryHive other(file_);
    EXPECT_EQ(2u, Get(other, u"A"));
    EXPECT_EQ(3u, Get(other, u"B"));
    EXPECT_EQ(ERROR_INVALID_PARAMETER, hive_.CommitTransaction()) << "none is open";
}

TEST_F(HiveTransaction, AnAbandonedOneLeavesTheFileAsItWas) {
    const std::string before = ReadFile(file_);
    ASSERT_EQ(ERROR_SUCCESS, hive_.BeginTransaction());
    ASSERT_EQ(ERROR_SUCCESS, Set(hive_, u"A", 2));
    hive_.AbandonTransaction();
    EXPECT_EQ(before, ReadFile(file_));
    // Abandoning also drops the in-memory change, not just the pending write.
    EXPECT_EQ(1u, Get(hive_, u"A"));
}

// Another thread's change waits for the end and then builds on the committed state.
TEST_F(HiveTransaction, AnotherThreadWaitsForTheEnd) {
    ASSERT_EQ(ERROR_SUCCESS, hive_.BeginTransaction());
    ASSERT_EQ(ERROR_SUCCESS, Set(hive_, u"A", 2));
    std::atomic<bool> done = false;
    std::thread other([&] {
        Set(hive_, u"B", 5);
        done = true;
    });
    // The other thread is given 100 ms. If its Set were not held back by the open transaction, it
    // would have finished by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(done) << "the other thread changed the hive inside the transaction";
    ASSERT_EQ(ERROR_SUCCESS, hive_.CommitTransaction());
    other.join();
    // B=5 arriving alongside A=2 shows that the waiting change was applied after the commit, on
    // top of it.
    RegistryHive fresh(file_);
    EXPECT_EQ(2u, Get(fresh, u"A"));
    EXPECT_EQ(5u, Get(fresh, u"B"));
}

}  // namespace
}  // namespace platform
