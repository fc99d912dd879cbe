#include "platform/windows/single_instance.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/base/win32_errors.h"
#include "platform/text/text.h"

namespace platform {
namespace {

// Empty when there is no folder fit to hold the lock.
std::filesystem::path RuntimeFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/') return runtime;
    const std::string folder = "/tmp/kelmora-" + std::to_string(::getuid());
    ::mkdir(folder.c_str(), 0700);
    // Another user could have made the folder first, to hold the lock or to watch it.
    struct stat info;
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        info.st_uid != ::getuid() || ::chmod(folder.c_str(), 0700) != 0) {
        return {};
    }
    return folder;
}

}  // namespace

long AcquireSingleInstance(std::u16string_view name) {
    const std::filesystem::path folder = RuntimeFolder();
    if (folder.empty()) return ERROR_ACCESS_DENIED;
    std::string fileName = ToUtf8(name) + ".lock";
    std::ranges::replace(fileName, '/', '_');
    const int fd = ::open((folder / fileName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return ERROR_ACCESS_DENIED;
    // On success the descriptor stays open, and with it the lock, as long as the process.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return ERROR_SUCCESS;
    const int error = errno;
    ::close(fd);
    return error == EWOULDBLOCK ? ERROR_ALREADY_EXISTS : ERROR_ACCESS_DENIED;
}

}  // namespace platform
