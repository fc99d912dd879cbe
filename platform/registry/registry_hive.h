#pragma once
// A registry hive kept in a file (registry_file.h) that other processes, the stand-in mail
// programs among them, read and change too. Every operation reads the file again when it
// changed, holding a lock on "<file>.lock": shared to read, exclusive to change. A change
// replaces the file in one step (atomic_file.h), so the file is always whole, and the file
// is readable by its owner only, since it holds passwords. A file that is not a correct hive
// is never written over: operations on it fail with ERROR_BADDB, LastError() says which line
// is wrong, and the first time the message also goes to stderr.

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/registry/registry_tree.h"

namespace platform {

// A hive's file holds at most this many bytes; a larger one is refused, as is any change
// that would make it larger.
inline constexpr std::size_t kMaxHiveSize = std::size_t{64} << 20;

class RegistryHive {
  public:
    explicit RegistryHive(std::filesystem::path file);

    // The hive HKEY_CURRENT_USER stands for: the one of WindowsEnvironment::Current(),
    // unless UseFile chose another. Keys opened before UseFile stay in their hive.
    static std::shared_ptr<RegistryHive> Current();
    static void UseFile(std::filesystem::path file);

    const std::filesystem::path& File() const { return file_; }

    // Calls `read` with the hive's keys and returns what it returns; ERROR_BADDB or
    // ERROR_REGISTRY_IO_FAILED without calling it when the file cannot be read.
    long Read(const std::function<long(const RegistryTree&)>& read);
    // Calls `change` with a copy of the hive's keys and, if it returns ERROR_SUCCESS, saves
    // the copy; what `change` returns otherwise, and nothing is saved.
    long Change(const std::function<long(RegistryTree&)>& change);

    // Why the last operation failed with ERROR_BADDB or ERROR_REGISTRY_IO_FAILED; empty
    // after one that did not.
    std::string LastError() const;

    // Removes what a save that was stopped midway left beside the file (a whole hive, with
    // its passwords). The first Read or Change of each hive object does it too.
    void RemoveUnfinishedSave();

    // Runs when a change is on the disk but has not yet replaced the hive; tests stop there
    // as a crash would.
    void SetBeforeReplaceHook(std::function<void()> hook);

  private:
    void RemoveUnfinishedSaveLocked();
    long Load();
    long Fail(long code, std::string error);

    const std::filesystem::path file_;
    mutable std::mutex mutex_;
    std::optional<RegistryTree> tree_;  // nothing until the file was read
    std::string text_;                  // the file's content when tree_ was read or saved
    std::string error_;
    std::string reported_;
    std::function<void()> beforeReplace_;
    bool unfinishedSaveRemoved_ = false;
};

}  // namespace platform
