/*
 * Tests RegistryHive, which keeps the HKEY_CURRENT_USER tree in one .reg file. Read hands a
 * callback the current tree, and Change hands it a tree to modify and then saves it; both return a
 * Windows error code, and LastError describes the latest failure. Processes made with fork share
 * the file. The tests check that each operation sees the file as it is now, that concurrent
 * changes are all kept, and that a save goes through a .tmp file while the hive file and its .lock
 * file stay private. They also check that malformed files and symbolic links are refused and left
 * as they are, that Preload reads ahead without going stale, and that Snapshot trees are never
 * altered by later reads.
 */
#include "platform/registry/registry_hive.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "platform/registry/registry.h"
#include "tests/support/temp_folder.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

long SetNumber(RegistryHive& hive, std::uint32_t number) {
    // Returns what Change returns, so a refused or unsaved change shows in the code.
    return hive.Change([&](RegistryTree& tree) {
        tree.Create(u"Software\\Kelmora").SetValue(u"Number", RegistryValue::Dword(number));
        return ERROR_SUCCESS;
    });
}

std::optional<std::uint32_t> Number(RegistryHive& hive) {
    // Stays empty when the key or the value is missing, and also when Read fails, which the
    // symlink test relies on.
    std::optional<std::uint32_t> number;
    hive.Read([&](const RegistryTree& tree) {
        const RegistryKey* key = tree.Find(u"Software\\Kelmora");
        const auto value = key ? key->FindValue(u"Number") : std::nullopt;
        if (value) number = value->dword;
        return ERROR_SUCCESS;
    });
    return number;
}

long AddOne(RegistryHive& hive) {
    // The read and the write happen inside one Change, which the concurrent test relies on to keep
    // every increment. Number must be set first, because FindValue's result is used without a
    // check.
    return hive.Change([](RegistryTree& tree) {
        RegistryKey& key = tree.Create(u"Software\\Kelmora");
        key.SetValue(u"Number", RegistryValue::Dword(key.FindValue(u"Number")->dword + 1));
        return ERROR_SUCCESS;
    });
}

// Runs `child` in a forked process and returns its exit status.
int InChild(const std::function<int()>& child) {
    const pid_t pid = ::fork();
    // _exit skips destructors and atexit handlers, so the child leaves the fixture's temporary
    // folder for the parent to remove; the child's return value becomes its exit status.
    if (pid == 0) ::_exit(child());
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child stopped by a signal gives -1, which no test expects.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class RegistryHiveFile : public testing::Test {
  protected:
    // Declared before file_ so it is built first, because file_ is computed from it.
    const TempFolder temp_;
    const fs::path file_ = temp_ / "HKEY_CURRENT_USER.reg";
};

TEST_F(RegistryHiveFile, HivesOnOneFileSeeEachOthersChanges) {
    RegistryHive first(file_), second(file_);
    ASSERT_EQ(SetNumber(first, 1), ERROR_SUCCESS);
    // Two objects on one file share nothing in memory, so this passes only if each operation reads
    // the file anew.
    EXPECT_EQ(Number(second), 1u);
    ASSERT_EQ(SetNumber(second, 2), ERROR_SUCCESS);
    EXPECT_EQ(Number(first), 2u);
    // The child changes the file through its copy of first. The parent's first must then see 3, so
    // it cannot answer from what it read earlier.
    EXPECT_EQ(InChild([&] { return SetNumber(first, 3); }), 0);
    EXPECT_EQ(Number(first), 3u);
}

TEST_F(RegistryHiveFile, ChangesFromProcessesAtTheSameTimeAreAllKept) {
    RegistryHive hive(file_);
    ASSERT_EQ(SetNumber(hive, 0), ERROR_SUCCESS);
    std::vector<pid_t> children;
    // Four children each add one 25 times, starting from 0; a lost update between processes would
    // leave fewer than 100.
    for (int i = 0; i < 4; ++i) {
        children.push_back(::fork());
        // The parent only records the pid and forks again. The child falls through, works on its
        // own hive object, and exits without returning to the loop.
        if (children.back() != 0) continue;
        RegistryHive own(file_);
        for (int n = 0; n < 25; ++n) AddOne(own);
        ::_exit(0);
    }
    for (const pid_t child : children) ::waitpid(child, nullptr, 0);
    EXPECT_EQ(Number(hive), 100u);
}

TEST_F(RegistryHiveFile, AStopBeforeTheReplaceLosesNothing) {
    RegistryHive hive(file_);
    ASSERT_EQ(SetNumber(hive, 1), ERROR_SUCCESS);
    const std::string before = ReadFile(file_);
    EXPECT_EQ(InChild([&] {
                  // The hook ends the child just before the new file would replace the old one.
                  // Reaching return 1 would mean the hook never ran, so exit status 0 proves that
                  // it did.
                  hive.SetBeforeReplaceHook([] { ::_exit(0); });
                  SetNumber(hive, 2);
                  return 1;
              }),
              0);
    EXPECT_EQ(ReadFile(file_), before);
    // The interrupted save leaves its .tmp file behind, while the hive file keeps its earlier
    // contents.
    EXPECT_TRUE(fs::exists(file_.string() + ".tmp"));

    RegistryHive after(file_);
    // A fresh hive still reads the value from before the interrupted save.
    EXPECT_EQ(Number(after), 1u);
    // The next save must succeed over the leftover .tmp and leave none behind; the first object
    // then sees the new value.
    EXPECT_EQ(SetNumber(after, 3), ERROR_SUCCESS);
    EXPECT_EQ(Number(hive), 3u);
    EXPECT_FALSE(fs::exists(file_.string() + ".tmp"));
}

TEST_F(RegistryHiveFile, IsReadableByItsOwnerOnly) {
    WriteFile(file_, "Windows Registry Editor Version 5.00\n");
    // The test starts from a file readable by all and clears the umask, so 0600 afterwards can
    // come only from the hive setting it.
    fs::permissions(file_, fs::perms(0644));
    const mode_t mask = ::umask(0);
    RegistryHive hive(file_);
    const long error = SetNumber(hive, 1);
    ::umask(mask);
    // The umask is restored before this assert, which ends the test on failure.
    ASSERT_EQ(error, ERROR_SUCCESS);
    // Both the hive file and its .lock file are checked.
    for (const fs::path& file : {file_, fs::path(file_.string() + ".lock")}) {
        EXPECT_EQ(fs::status(file).permissions(), fs::perms(0600)) << file;
    }
}

TEST_F(RegistryHiveFile, AMalformedHiveIsRefusedAndNeverWrittenOver) {
    const std::string malformed =
        "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER]\n\"A\"=dword:zz\n";
    WriteFile(file_, malformed);
    // UseFile points the hive behind the Reg* functions at this file, and Current returns that
    // same hive, so its LastError reflects their failures.
    RegistryHive::UseFile(file_);
    const std::shared_ptr<RegistryHive> hive = RegistryHive::Current();
    HKEY key = nullptr;
    // Reads, key lookups and every kind of write are each expected to fail with ERROR_BADDB.
    const struct {
        const char* what;
        std::function<long()> call;
    } cases[] = {
        {"read", [&] { return hive->Read([](const RegistryTree&) { return ERROR_SUCCESS; }); }},
        {"open a key", [&] { return RegOpenKeyExW(HKEY_CURRENT_USER, u"", &key); }},
        {"change", [&] { return SetNumber(*hive, 1); }},
        {"create a key", [&] { return RegCreateKeyExW(HKEY_CURRENT_USER, u"A", &key); }},
        {"set a value", [&] { return RegSetValueExW(HKEY_CURRENT_USER, u"A", {}); }},
        {"delete a value", [&] { return RegDeleteValueW(HKEY_CURRENT_USER, u"A"); }},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.call(), ERROR_BADDB) << c.what;
        EXPECT_EQ(hive->LastError(), file_.string() +
                                         ": 4 行目: dword の値が 1～8 桁の 16 進数ではありません"
                                         "（ファイルは変更していません）")
            << c.what;
        // No failed call may rewrite the malformed file.
        EXPECT_EQ(ReadFile(file_), malformed) << c.what;
    }

    WriteFile(file_, "Windows Registry Editor Version 5.00\n");
    // Once the file is valid again, the next change works and LastError is cleared, so the error
    // does not stick to the hive.
    EXPECT_EQ(SetNumber(*hive, 1), ERROR_SUCCESS);
    EXPECT_EQ(hive->LastError(), "");
}

// A save replaces the file, so through a link it would replace the link with a file of its
// own and the two copies would part: a link in the hive's place is neither read nor written.
TEST_F(RegistryHiveFile, ALinkInTheHivesPlaceIsRefusedAndLeftAsItIs) {
    const fs::path target = temp_ / "elsewhere.reg";
    // The target is a real hive holding a value, so the link points at valid content that must
    // still be refused.
    RegistryHive original(target);
    ASSERT_EQ(SetNumber(original, 1), ERROR_SUCCESS);
    const std::string before = ReadFile(target);
    fs::create_symlink(target, file_);

    RegistryHive hive(file_);
    // Reading through the link finds nothing, and the refusal is recorded in LastError.
    EXPECT_EQ(Number(hive), std::nullopt);
    EXPECT_EQ(
        hive.LastError(),
        file_.string() + ": シンボリックリンクのため読みません（ファイルは変更していません）");
    // Writes through the link fail with ERROR_REGISTRY_IO_FAILED, not with the ERROR_BADDB that a
    // malformed file gives.
    EXPECT_EQ(SetNumber(hive, 2), ERROR_REGISTRY_IO_FAILED);
    EXPECT_EQ(hive.BeginTransaction(), ERROR_REGISTRY_IO_FAILED);
    // The link still points at the same target, and the target's contents are unchanged.
    EXPECT_TRUE(fs::is_symlink(file_));
    EXPECT_EQ(fs::read_symlink(file_), target);
    EXPECT_EQ(ReadFile(target), before);
}

TEST_F(RegistryHiveFile, AChangeThatCannotBeSavedFails) {
    // The folder does not exist, so the save cannot create the file.
    RegistryHive hive(temp_ / "missing" / "HKEY_CURRENT_USER.reg");
    EXPECT_EQ(SetNumber(hive, 1), ERROR_REGISTRY_IO_FAILED);
    // LastError names the path that could not be written.
    EXPECT_NE(hive.LastError().find("missing/HKEY_CURRENT_USER.reg"), std::string::npos)
        << hive.LastError();
}

// A hive read ahead on its own thread answers as one that reads at the operation: a file
// changed after the reading, by another process or while the reading ran, is read again,
// and a malformed file is reported by the operation that meets it, not by the reading.
TEST_F(RegistryHiveFile, AHiveReadAheadIsNeverStale) {
    RegistryHive writer(file_);
    ASSERT_EQ(SetNumber(writer, 1), ERROR_SUCCESS);

    RegistryHive ahead(file_);
    ahead.Preload();
    // The file changes in another process after the read-ahead, so the next Number must see 2, not
    // the preloaded 1.
    EXPECT_EQ(InChild([&] { return SetNumber(writer, 2); }), 0);
    EXPECT_EQ(Number(ahead), 2u);
    ahead.Preload();  // the keys are read: nothing to do
    // The increment starts from 2, and another object on the same file sees the result.
    ASSERT_EQ(AddOne(ahead), ERROR_SUCCESS);
    EXPECT_EQ(Number(writer), 3u);

    // Changes while the reading may still run: each is seen.
    for (std::uint32_t n = 10; n < 20; ++n) {
        // A new hive each time, so the save below may land while its read-ahead is still running.
        RegistryHive racing(file_);
        racing.Preload();
        ASSERT_EQ(SetNumber(writer, n), ERROR_SUCCESS);
        EXPECT_EQ(Number(racing), n);
    }

    const std::string malformed =
        "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER]\n\"A\"=dword:zz\n";
    WriteFile(file_, malformed);
    // Stderr is captured to show that the read-ahead prints nothing itself, even when its hive is
    // destroyed before any operation.
    testing::internal::CaptureStderr();
    {
        RegistryHive early(file_);
        early.Preload();
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    RegistryHive reading(file_);
    reading.Preload();
    // The error comes from the first operation after the read-ahead, with the same message that
    // any read of this file gives.
    EXPECT_EQ(reading.Read([](const RegistryTree&) { return ERROR_SUCCESS; }), ERROR_BADDB);
    EXPECT_EQ(reading.LastError(), file_.string() +
                                       ": 4 行目: dword の値が 1～8 桁の 16 進数ではありません"
                                       "（ファイルは変更していません）");
    EXPECT_EQ(ReadFile(file_), malformed);
    WriteFile(file_, "Windows Registry Editor Version 5.00\n");
    // Once the file is fixed, the same object saves again without being recreated.
    EXPECT_EQ(SetNumber(reading, 5), ERROR_SUCCESS);
    EXPECT_EQ(Number(writer), 5u);
}

// The hive compares the file with the text it read last instead of reading it again: every
// change is seen however little differs and wherever it is, and keys taken before the change
// stay as they were.
TEST_F(RegistryHiveFile, EveryChangeOfTheFileIsSeen) {
    const std::string head =
        "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER]\n\"T\"=\"";
    // 200000 bytes, so a change can lie well past the first 64 KiB.
    const std::string value(200000, 'a');
    // Each case changes the text at the start, past the first 64 KiB, at the end, or by one byte
    // of length; a check by size or by a leading block alone would miss some of them.
    const struct {
        const char* what;
        std::string value;
    } cases[] = {
        {"the first byte", "b" + value.substr(1)},
        {"a byte after the first 64 KiB", value.substr(0, 70000) + "b" + value.substr(70001)},
        {"the last byte", value.substr(0, value.size() - 1) + "b"},
        {"one byte more", value + "a"},
        {"one byte less", value.substr(1)},
    };
    // Widens each byte to a char16_t, which is right for these ASCII-only values.
    const auto ascii = [](const std::string& text) {
        return std::u16string(text.begin(), text.end());
    };
    for (const auto& c : cases) {
        // Each case starts from a new file and a new hive, so earlier cases leave nothing behind.
        WriteFile(file_, head + value + "\"\n");
        RegistryHive hive(file_);
        std::shared_ptr<const RegistryTree> before;
        ASSERT_EQ(hive.Snapshot(before), ERROR_SUCCESS);
        WriteFile(file_, head + c.value + "\"\n");
        std::shared_ptr<const RegistryTree> after;
        ASSERT_EQ(hive.Snapshot(after), ERROR_SUCCESS);
        EXPECT_EQ(after->Find(u"")->FindValue(u"T")->text, ascii(c.value)) << c.what;
        // The earlier snapshot still holds the old text after the hive rereads the file.
        EXPECT_EQ(before->Find(u"")->FindValue(u"T")->text, ascii(value)) << c.what;
    }
}

}  // namespace
}  // namespace platform
