/*
 * Asks with F_GETLK whether a write lock over the whole file would conflict with a lock held
 * elsewhere, and reports the holder's process id if so. A missing file counts as free.
 */
#include "platform/files/file_lock_holder.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

FileLockAnswer AskFileLock(const std::filesystem::path& file, pid_t& holder) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return errno == ENOENT ? FileLockAnswer::kFree : FileLockAnswer::kUnknown;
    struct flock query {};
    query.l_type = F_WRLCK;
    query.l_whence = SEEK_SET;
    query.l_start = 0;
    // A length of 0 extends the range from l_start to the end of the file, however large it grows.
    query.l_len = 0;
    const int result = ::fcntl(fd, F_GETLK, &query);
    // Closing drops the locks this process holds on the file: it holds none.
    ::close(fd);
    if (result != 0) return FileLockAnswer::kUnknown;
    // F_GETLK sets l_type to F_UNLCK when no conflicting lock exists; otherwise it describes one
    // conflicting lock and its owner.
    if (query.l_type == F_UNLCK) return FileLockAnswer::kFree;
    holder = query.l_pid;
    return FileLockAnswer::kHeld;
}

}  // namespace platform
