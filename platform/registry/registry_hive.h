#pragma once
// A registry hive kept in a file (registry_file.h) that other processes, the stand-in mail
// programs among them, read and change too. Every operation reads the file again when it
// changed, holding a lock on "<file>.lock": shared to read, exclusive to change. A change
// replaces the file in one step (atomic_file.h), so the file is always whole, and the file
// is readable by its owner only, since it holds passwords. A file that is not a correct hive
// is never written over: operations on it fail with ERROR_BADDB, LastError() says which line
// is wrong, and the first time the message also goes to stderr.

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/registry/registry_tree.h"

namespace platform {

class HiveFileLock;

// A hive's file holds at most this many bytes; a larger one is refused, as is any change
// that would make it larger.
inline constexpr std::size_t kMaxHiveSize = std::size_t{64} << 20;

class RegistryHive {
  public:
    explicit RegistryHive(std::filesystem::path file);
    ~RegistryHive();

    // The hive HKEY_CURRENT_USER stands for: the one of WindowsEnvironment::Current(),
    // unless UseFile chose another. Keys opened before UseFile stay in their hive.
    static std::shared_ptr<RegistryHive> Current();
    static void UseFile(std::filesystem::path file);

    const std::filesystem::path& File() const { return file_; }

    // Calls `read` with the hive's keys and returns what it returns; ERROR_BADDB or
    // ERROR_REGISTRY_IO_FAILED without calling it when the file cannot be read.
    long Read(const std::function<long(const RegistryTree&)>& read);
    // The hive's keys as they are now, in `snapshot`, which stays unchanged for as long as
    // it is held, while changes make new keys: a listing takes them without a copy (within a
    // transaction of this thread, a copy of its changed keys). Errors as for Read.
    long Snapshot(std::shared_ptr<const RegistryTree>& snapshot);
    // Calls `change` with a copy of the hive's keys and, if it returns ERROR_SUCCESS, saves
    // the copy; what `change` returns otherwise, and nothing is saved.
    long Change(const std::function<long(RegistryTree&)>& change);

    // A transaction gathers the changes that the calling thread makes from BeginTransaction
    // on into one: Change applies them to a copy that Read on that thread sees too, and
    // CommitTransaction saves the copy in one replacement of the file; AbandonTransaction
    // drops it. The exclusive lock is held from the start to the end, so another process sees
    // the hive as it was before or with all of the changes, never a part of them, also when
    // this one stops in between. Other threads of this process wait for the end. Returns
    // ERROR_SUCCESS, ERROR_INVALID_PARAMETER when a transaction is already open, or why the
    // hive could not be locked, read or saved (then nothing of the transaction is saved).
    long BeginTransaction();
    long CommitTransaction();
    void AbandonTransaction();

    // Why the last operation failed with ERROR_BADDB or ERROR_REGISTRY_IO_FAILED; empty
    // after one that did not.
    std::string LastError() const;

    // Reads the hive's file on a thread of its own and keeps its keys, as Windows keeps a
    // user's hive loaded: the first operation then finds them read, and only compares the
    // file with what was read. Nothing is reported from there: an operation that finds the
    // file unreadable says so. Does nothing once the keys are read.
    void Preload();

    // Removes what a save that was stopped midway left beside the file (a whole hive, with
    // its passwords). The first Read or Change of each hive object does it too.
    void RemoveUnfinishedSave();

    // Runs when a change is on the disk but has not yet replaced the hive; tests stop there
    // as a crash would.
    void SetBeforeReplaceHook(std::function<void()> hook);

  private:
    void RemoveUnfinishedSaveLocked();
    long Load();
    // Takes what Preload read, once its thread has ended.
    void TakePreloaded();
    long Fail(long code, std::string error);
    // Waits while another thread's transaction is open; true when this thread has one.
    bool InOwnTransaction(std::unique_lock<std::mutex>& guard);
    long Save(RegistryTree changed);
    void EndTransaction();

    const std::filesystem::path file_;
    mutable std::mutex mutex_;
    // Nothing until the file was read; replaced, never changed, so snapshots stay as they were.
    std::shared_ptr<const RegistryTree> tree_;
    std::string text_;  // the file's content when tree_ was read or saved
    std::string error_;
    std::string reported_;
    std::function<void()> beforeReplace_;
    std::condition_variable transactionEnded_;
    std::unique_ptr<HiveFileLock> transactionLock_;  // held while a transaction is open
    std::thread::id transactionThread_;
    std::optional<RegistryTree> pending_;  // the transaction's changed copy
    bool unfinishedSaveRemoved_ = false;
    // The thread of Preload, and what it read: the file's text and its keys.
    std::thread preloader_;
    std::optional<std::pair<std::string, RegistryTree>> preloaded_;
};

}  // namespace platform
