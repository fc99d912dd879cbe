// Preloaded (LD_PRELOAD) into a process whose saves a test stops at chosen points: counts the
// process's fsync, fdatasync and rename calls, the steps between which a save's files change.
// KELMORA_TEST_CALL_COUNT_FILE names a file that holds the count after each call;
// KELMORA_TEST_STOP_AT_CALL=N kills the process (SIGKILL) just before its Nth call. Calls go
// on to the C library's own, so the save itself is unchanged.

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>

namespace {

std::atomic<long> calls{0};

// Counts the call that is about to be made, and stops the process there when asked.
void BeforeCall() {
    const long call = ++calls;
    if (const char* stopAt = std::getenv("KELMORA_TEST_STOP_AT_CALL")) {
        if (std::strtol(stopAt, nullptr, 10) == call) raise(SIGKILL);
    }
    if (const char* file = std::getenv("KELMORA_TEST_CALL_COUNT_FILE")) {
        const int fd = ::open(file, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0) return;
        const std::string text = std::to_string(call);
        [[maybe_unused]] const ssize_t written = ::write(fd, text.data(), text.size());
        ::close(fd);
    }
}

template <typename Function>
Function Real(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

int fsync(int fd) {
    static const auto real = Real<int (*)(int)>("fsync");
    BeforeCall();
    return real(fd);
}

int fdatasync(int fd) {
    static const auto real = Real<int (*)(int)>("fdatasync");
    BeforeCall();
    return real(fd);
}

int rename(const char* from, const char* to) noexcept {
    static const auto real = Real<int (*)(const char*, const char*)>("rename");
    BeforeCall();
    return real(from, to);
}

int renameat(int fromDir, const char* from, int toDir, const char* to) noexcept {
    static const auto real = Real<int (*)(int, const char*, int, const char*)>("renameat");
    BeforeCall();
    return real(fromDir, from, toDir, to);
}

int renameat2(int fromDir, const char* from, int toDir, const char* to,
              unsigned int flags) noexcept {
    static const auto real =
        Real<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2");
    BeforeCall();
    return real(fromDir, from, toDir, to, flags);
}

}  // extern "C"
