#include "platform/registry/registry_hive.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/base/win32_errors.h"
#include "platform/files/atomic_file.h"
#include "platform/files/system_error_text.h"
#include "platform/files/windows_environment.h"
#include "platform/registry/registry_file.h"

namespace platform {

// flock on a file of its own, held while the object lives. The file is opened anew for
// each lock, so that the lock belongs to this operation alone and not to a forked copy.
class HiveFileLock {
  public:
    HiveFileLock(const std::filesystem::path& file, int operation)
        : fd_(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
        while (fd_ >= 0 && ::flock(fd_, operation) != 0) {
            if (errno == EINTR) continue;
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~HiveFileLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    HiveFileLock(const HiveFileLock&) = delete;
    HiveFileLock& operator=(const HiveFileLock&) = delete;

    bool Held() const { return fd_ >= 0; }

  private:
    int fd_;
};

namespace {

// Reads the hive's file; a missing file reads as empty. Only a regular file is read, and
// only up to kMaxHiveSize: a FIFO or a device in its place is refused without waiting on it
// or reading it. A symbolic link is refused too: a save replaces the file, so it would put a
// file of its own in the link's place and the two copies would part. When `known` is given
// and the file holds exactly that text, the file is only compared with it: `text` stays
// empty and `unchanged` is set, so that a large hive is not held twice. Returns why the file
// cannot be read, or nothing.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& file, std::string& text,
                                         const std::string* known = nullptr,
                                         bool* unchanged = nullptr) {
    text.clear();
    if (unchanged) *unchanged = false;
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW);
    if (fd < 0 && errno == ENOENT) {
        if (known && known->empty()) *unchanged = true;
        return std::nullopt;
    }
    if (fd < 0 && errno == ELOOP) return "シンボリックリンクのため読みません";
    if (fd < 0) return "開けません: " + SystemErrorText(errno);
    struct stat facts {};
    std::optional<std::string> why;
    if (::fstat(fd, &facts) != 0) {
        why = "状態を調べられません: " + SystemErrorText(errno);
    } else if (!S_ISREG(facts.st_mode)) {
        why = "通常のファイルではありません";
    } else if (facts.st_size > static_cast<off_t>(kMaxHiveSize)) {
        why = "64 MiB を超える大きさです";
    }
    // While the file matches `known`, its bytes are only compared; `matched` of them so far.
    std::size_t matched = 0;
    bool comparing = !why && known && known->size() == static_cast<std::size_t>(facts.st_size);
    if (!why && !comparing) text.reserve(facts.st_size);
    char buffer[65536];
    while (!why) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            why = "読み取れません: " + SystemErrorText(errno);
        } else if (comparing && known->size() - matched >= static_cast<std::size_t>(n) &&
                   std::memcmp(known->data() + matched, buffer, n) == 0) {
            matched += n;
        } else {
            if (comparing) {
                // The file differs from here on: what matched is taken from `known`.
                comparing = false;
                text.reserve(std::max<std::size_t>(facts.st_size, matched + n));
                text.assign(*known, 0, matched);
            }
            if (text.size() + n > kMaxHiveSize) {
                why = "64 MiB を超える大きさです";  // it grew while being read
            } else {
                text.append(buffer, n);
            }
        }
    }
    ::close(fd);
    if (why) {
        text.clear();
    } else if (comparing && matched == known->size()) {
        *unchanged = true;
    } else if (comparing) {
        text.assign(*known, 0, matched);  // the file shrank while being read
    }
    return why;
}

std::filesystem::path LockFileOf(const std::filesystem::path& file) {
    return file.string() + ".lock";
}

std::mutex currentMutex;
std::shared_ptr<RegistryHive> current;

}  // namespace

RegistryHive::RegistryHive(std::filesystem::path file) : file_(std::move(file)) {}

RegistryHive::~RegistryHive() {
    if (preloader_.joinable()) preloader_.join();
}

void RegistryHive::Preload() {
    std::lock_guard guard(mutex_);
    if (tree_ || preloader_.joinable()) return;
    preloader_ = std::thread([this] {
        const HiveFileLock lock(LockFileOf(file_), LOCK_SH);
        std::string text;
        if (ReadWholeFile(file_, text)) return;
        std::string error;
        std::optional<RegistryTree> tree = ReadRegistryFile(text, error);
        if (tree) preloaded_.emplace(std::move(text), std::move(*tree));
    });
}

void RegistryHive::TakePreloaded() {
    // The thread touches nothing else, and only the holder of mutex_ joins it.
    if (!preloader_.joinable()) return;
    preloader_.join();
    if (preloaded_ && !tree_) {
        text_ = std::move(preloaded_->first);
        tree_ = std::make_shared<const RegistryTree>(std::move(preloaded_->second));
    }
    preloaded_.reset();
}

std::shared_ptr<RegistryHive> RegistryHive::Current() {
    std::lock_guard guard(currentMutex);
    if (!current) {
        current = std::make_shared<RegistryHive>(WindowsEnvironment::Current().RegistryHive());
    }
    return current;
}

void RegistryHive::UseFile(std::filesystem::path file) {
    std::lock_guard guard(currentMutex);
    current = std::make_shared<RegistryHive>(std::move(file));
}

void RegistryHive::RemoveUnfinishedSave() {
    std::unique_lock guard(mutex_);
    // An open transaction of this thread holds the file's lock: nobody is in a save.
    if (InOwnTransaction(guard)) return;
    unfinishedSaveRemoved_ = false;
    RemoveUnfinishedSaveLocked();
}

void RegistryHive::RemoveUnfinishedSaveLocked() {
    if (unfinishedSaveRemoved_) return;
    // Under the exclusive lock no other process is in the middle of a save.
    const HiveFileLock lock(LockFileOf(file_), LOCK_EX);
    if (!lock.Held()) return;
    RemoveUnfinishedReplacement(file_);
    unfinishedSaveRemoved_ = true;
}

long RegistryHive::Read(const std::function<long(const RegistryTree&)>& read) {
    std::unique_lock guard(mutex_);
    error_.clear();
    if (InOwnTransaction(guard)) return read(*pending_);
    RemoveUnfinishedSaveLocked();
    // Where no lock file can be made (a read-only folder) nobody can change the hive either.
    const HiveFileLock lock(LockFileOf(file_), LOCK_SH);
    if (const long result = Load()) return result;
    return read(*tree_);
}

long RegistryHive::Snapshot(std::shared_ptr<const RegistryTree>& snapshot) {
    std::unique_lock guard(mutex_);
    error_.clear();
    snapshot.reset();
    if (InOwnTransaction(guard)) {
        snapshot = std::make_shared<const RegistryTree>(*pending_);
        return ERROR_SUCCESS;
    }
    RemoveUnfinishedSaveLocked();
    const HiveFileLock lock(LockFileOf(file_), LOCK_SH);
    if (const long result = Load()) return result;
    snapshot = tree_;
    return ERROR_SUCCESS;
}

long RegistryHive::Change(const std::function<long(RegistryTree&)>& change) {
    std::unique_lock guard(mutex_);
    error_.clear();
    if (InOwnTransaction(guard)) {
        RegistryTree changed = *pending_;
        if (const long result = change(changed)) return result;
        pending_ = std::move(changed);
        return ERROR_SUCCESS;
    }
    RemoveUnfinishedSaveLocked();
    const HiveFileLock lock(LockFileOf(file_), LOCK_EX);
    if (!lock.Held()) {
        return Fail(ERROR_REGISTRY_IO_FAILED,
                    LockFileOf(file_).string() + ": ロックできません: " + SystemErrorText(errno));
    }
    if (const long result = Load()) return result;
    RegistryTree changed = *tree_;
    if (const long result = change(changed)) return result;
    return Save(std::move(changed));
}

long RegistryHive::BeginTransaction() {
    std::unique_lock guard(mutex_);
    error_.clear();
    if (InOwnTransaction(guard)) return ERROR_INVALID_PARAMETER;
    RemoveUnfinishedSaveLocked();
    auto lock = std::make_unique<HiveFileLock>(LockFileOf(file_), LOCK_EX);
    if (!lock->Held()) {
        return Fail(ERROR_REGISTRY_IO_FAILED,
                    LockFileOf(file_).string() + ": ロックできません: " + SystemErrorText(errno));
    }
    if (const long result = Load()) return result;
    transactionLock_ = std::move(lock);
    transactionThread_ = std::this_thread::get_id();
    pending_ = *tree_;
    return ERROR_SUCCESS;
}

long RegistryHive::CommitTransaction() {
    std::unique_lock guard(mutex_);
    error_.clear();
    if (!InOwnTransaction(guard)) return ERROR_INVALID_PARAMETER;
    const long result = Save(std::move(*pending_));
    EndTransaction();
    return result;
}

void RegistryHive::AbandonTransaction() {
    std::unique_lock guard(mutex_);
    if (InOwnTransaction(guard)) EndTransaction();
}

bool RegistryHive::InOwnTransaction(std::unique_lock<std::mutex>& guard) {
    const auto self = std::this_thread::get_id();
    transactionEnded_.wait(guard, [&] { return !transactionLock_ || transactionThread_ == self; });
    return transactionLock_ != nullptr;
}

long RegistryHive::Save(RegistryTree changed) {
    std::string text = WriteRegistryFile(changed);
    if (text == text_) return ERROR_SUCCESS;
    if (text.size() > kMaxHiveSize) {
        return Fail(ERROR_REGISTRY_IO_FAILED,
                    file_.string() + ": 変更すると 64 MiB を超えてしまいます");
    }
    std::string error;
    if (!ReplaceFileContent(file_, text, 0600, error, beforeReplace_)) {
        return Fail(ERROR_REGISTRY_IO_FAILED, std::move(error));
    }
    tree_ = std::make_shared<const RegistryTree>(std::move(changed));
    text_ = std::move(text);
    return ERROR_SUCCESS;
}

void RegistryHive::EndTransaction() {
    pending_.reset();
    transactionLock_.reset();
    transactionThread_ = {};
    transactionEnded_.notify_all();
}

std::string RegistryHive::LastError() const {
    std::lock_guard guard(mutex_);
    return error_;
}

void RegistryHive::SetBeforeReplaceHook(std::function<void()> hook) {
    std::lock_guard guard(mutex_);
    beforeReplace_ = std::move(hook);
}

long RegistryHive::Load() {
    TakePreloaded();
    std::string text;
    bool unchanged = false;
    if (const auto why = ReadWholeFile(file_, text, tree_ ? &text_ : nullptr, &unchanged)) {
        return Fail(ERROR_REGISTRY_IO_FAILED,
                    file_.string() + ": " + *why + "（ファイルは変更していません）");
    }
    if (unchanged) return ERROR_SUCCESS;
    std::string error;
    std::optional<RegistryTree> tree = ReadRegistryFile(text, error);
    if (!tree) {
        tree_.reset();
        return Fail(ERROR_BADDB, file_.string() + ": " + error + "（ファイルは変更していません）");
    }
    tree_ = std::make_shared<const RegistryTree>(std::move(*tree));
    text_ = std::move(text);
    return ERROR_SUCCESS;
}

long RegistryHive::Fail(long code, std::string error) {
    error_ = std::move(error);
    if (error_ != reported_) {
        std::fprintf(stderr, "kelmora: registry: %s\n", error_.c_str());
        reported_ = error_;
    }
    return code;
}

}  // namespace platform
