/*
 * Starts a program file named by a Windows path and reports the result the way ShellExecuteW does.
 * The path is mapped to the host and checked to be an executable regular file. The program is then
 * started by a forked intermediate that spawns it and exits at once.
 */
#include "platform/shell/shell_execute.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/files/windows_paths.h"
#include "platform/text/text.h"

extern char** environ;

namespace platform {
namespace {

// Any value above 32 reports success.
constexpr std::intptr_t kStarted = 42;

}  // namespace

std::intptr_t ShellExecuteW(void*, const char16_t* verb, const char16_t* file,
                            const char16_t* parameters, const char16_t* directory, int) {
    if (verb != nullptr && std::u16string_view(verb) != u"open") return SE_ERR_NOASSOC;
    if (file == nullptr) return SE_ERR_FNF;
    const std::filesystem::path program = HostPath(file);
    struct stat facts {};
    if (program.empty() || ::stat(program.c_str(), &facts) != 0) return SE_ERR_FNF;
    if (!S_ISREG(facts.st_mode) || ::access(program.c_str(), X_OK) != 0) {
        return SE_ERR_ACCESSDENIED;
    }
    std::string folder;
    if (directory != nullptr && *directory != u'\0') {
        folder = HostPath(directory).string();
        if (folder.empty()) return SE_ERR_FNF;
    }
    std::string programText = program.string();
    std::string argument = parameters != nullptr ? ToUtf8(parameters) : std::string();
    // Empty parameters end argv after the program, so it receives no argument.
    char* argv[] = {programText.data(), argument.empty() ? nullptr : argument.data(), nullptr};

    // The started program belongs to no one here: an intermediate process starts it and
    // ends at once, so it never waits as a zombie for this program to collect it.
    const pid_t middle = ::fork();
    if (middle < 0) return SE_ERR_ACCESSDENIED;
    if (middle == 0) {
        // Only the intermediate changes folder, and the started program inherits the folder from
        // it.
        if (!folder.empty() && ::chdir(folder.c_str()) != 0) ::_exit(1);
        pid_t started = 0;
        // _exit leaves the parent's atexit handlers and stdio buffers alone; the exit code tells
        // the parent whether the spawn worked.
        const int error = ::posix_spawn(&started, argv[0], nullptr, nullptr, argv, environ);
        ::_exit(error == 0 ? 0 : 1);
    }
    int status = 0;
    while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return SE_ERR_ACCESSDENIED;
    return kStarted;
}

}  // namespace platform
