/*
 * Saves a file's new content without leaving it half written. The content goes to a sibling
 * temporary file, which is flushed and then renamed over the original, and the folder is flushed
 * afterwards. Each failure removes the temporary file and reports the errno of the step that
 * failed.
 */
#include "platform/files/atomic_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files/system_error_text.h"

namespace platform {
namespace {

// Loops because write may store only part of the buffer. EINTR retries, and a return of 0 counts
// as failure so the loop cannot spin.
bool WriteAll(int fd, std::string_view content) {
    while (!content.empty()) {
        const ssize_t written = ::write(fd, content.data(), content.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        content.remove_prefix(written);
    }
    return true;
}

// Formats the current errno, so callers must restore the failing step's errno before calling it.
// It returns false so callers can return its result directly.
bool Fail(std::string& error, const char* what, const std::filesystem::path& file) {
    error = AboutFile(file.string(), std::string(what) + ": " + SystemErrorText(errno));
    return false;
}

// Keeping the temporary file in the same folder keeps the rename within one file system, where
// rename replaces the target atomically.
std::filesystem::path TemporaryFileOf(const std::filesystem::path& file) {
    return file.string() + ".tmp";
}

}  // namespace

void RemoveUnfinishedReplacement(const std::filesystem::path& file) {
    ::unlink(TemporaryFileOf(file).c_str());
}

bool ReplaceFileContent(const std::filesystem::path& file, std::string_view content, unsigned mode,
                        std::string& error, const std::function<void()>& beforeRename) {
    const std::filesystem::path temp = TemporaryFileOf(file);
    ::unlink(temp.c_str());
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) return Fail(error, "一時ファイルを作れません", temp);
    // fchmod sets the exact mode, because open's mode is reduced by the umask. fsync puts the
    // content on the disk before any name points to it.
    bool written = ::fchmod(fd, mode) == 0 && WriteAll(fd, content) && ::fsync(fd) == 0;
    int writeError = errno;
    // A close failure is reported only when every earlier step succeeded, and its errno then
    // replaces the saved one.
    if (::close(fd) != 0 && written) {
        written = false;
        writeError = errno;
    }
    if (!written) {
        ::unlink(temp.c_str());
        errno = writeError;
        return Fail(error, "一時ファイルに書き込めません", temp);
    }
    if (beforeRename) beforeRename();
    if (::rename(temp.c_str(), file.c_str()) != 0) {
        const int renameError = errno;
        ::unlink(temp.c_str());
        errno = renameError;
        return Fail(error, "新しい内容に置き換えられません", file);
    }
    // The rename itself reaches the disk with the folder.
    const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : ".";
    // Failing to open or flush the folder is ignored, because the content has already replaced the
    // file.
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        ::fsync(folderFd);
        ::close(folderFd);
    }
    return true;
}

}  // namespace platform
