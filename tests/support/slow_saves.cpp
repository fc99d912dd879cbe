// Slows every save of the process it is preloaded into (LD_PRELOAD), so that a test can stop
// the process inside a save: each fsync, fdatasync and rename first sleeps for the number of
// milliseconds in KELMORA_TEST_SAVE_DELAY_MS (not at all when it is unset). The calls then go
// on to the C library's own, so the save itself is unchanged.

#include <dlfcn.h>

#include <cstdlib>
#include <ctime>

namespace {

void Pause() {
    const char* text = std::getenv("KELMORA_TEST_SAVE_DELAY_MS");
    if (!text || !*text) return;
    const long ms = std::strtol(text, nullptr, 10);
    if (ms <= 0) return;
    timespec wait{ms / 1000, (ms % 1000) * 1000000L};
    while (nanosleep(&wait, &wait) != 0) {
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
    Pause();
    return real(fd);
}

int fdatasync(int fd) {
    static const auto real = Real<int (*)(int)>("fdatasync");
    Pause();
    return real(fd);
}

int rename(const char* from, const char* to) noexcept {
    static const auto real = Real<int (*)(const char*, const char*)>("rename");
    Pause();
    return real(from, to);
}

int renameat(int fromDir, const char* from, int toDir, const char* to) noexcept {
    static const auto real = Real<int (*)(int, const char*, int, const char*)>("renameat");
    Pause();
    return real(fromDir, from, toDir, to);
}

int renameat2(int fromDir, const char* from, int toDir, const char* to,
              unsigned int flags) noexcept {
    static const auto real =
        Real<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2");
    Pause();
    return real(fromDir, from, toDir, to, flags);
}

}  // extern "C"
