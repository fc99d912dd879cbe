/*
 * Answers two questions about a process id through the kernel: whether it exists, found by sending
 * a null signal, and its short program name, read from /proc.
 */
#include "platform/files/process_facts.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace platform {

// Signal 0 only tests. EPERM means the process exists but may not be signalled. Ids of zero or
// below are refused, because kill would then address process groups.
bool ProcessLives(pid_t pid) { return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM); }

std::string ProcessProgramName(pid_t pid) {
    if (pid <= 0) return {};
    char name[64] = {};
    const std::string file = "/proc/" + std::to_string(pid) + "/comm";
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    const ssize_t length = ::read(fd, name, sizeof name - 1);
    ::close(fd);
    if (length <= 0) return {};
    std::string text(name, static_cast<std::size_t>(length));
    // The kernel ends the name with a newline.
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

}  // namespace platform
