#pragma once
// Who holds a POSIX (fcntl) lock on a file, asked without taking one.

#include <sys/types.h>

#include <filesystem>

namespace platform {

enum class FileLockAnswer {
    kHeld,     // another process holds a lock that a write lock on the whole file would meet
    kFree,     // no such lock, or no such file
    kUnknown,  // the file cannot be opened or the question cannot be asked
};

// F_GETLK on the whole file, opened read-only and non-blocking (a FIFO does not hang the
// question), so that nothing is created and no lock is taken. This process's own locks never
// count. `holder` is the holding process's id where the answer is kHeld.
FileLockAnswer AskFileLock(const std::filesystem::path& file, pid_t& holder);

}  // namespace platform
