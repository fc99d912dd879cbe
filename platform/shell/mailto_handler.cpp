/*
 * Runs xdg-mime in its own process group with a given environment: its output goes to a pipe, and
 * its input and errors go to /dev/null. The pipe is read until it ends; reading and waiting for
 * the process share one deadline. At that deadline, or once the output passes 4096 bytes, the
 * whole group is killed and reaped. Only an exit code of zero gives a result, cut at its first
 * newline.
 */
#include "platform/shell/mailto_handler.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <vector>

extern char** environ;

namespace platform {
namespace {

// Enough for any .desktop file name; more is not an answer of xdg-mime.
constexpr std::size_t kMostOutput = 4096;

// Reaps the child so that it does not stay a zombie, retrying when a signal interrupts the wait.
void CollectChild(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace

ProcessEnvironment CurrentProcessEnvironment() {
    ProcessEnvironment variables;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string text(*entry);
        const std::size_t equals = text.find('=');
        // Entries with no '=' or with an empty name are skipped; a repeated name keeps its first
        // value, because emplace does not overwrite.
        if (equals == std::string::npos || equals == 0) continue;
        variables.emplace(text.substr(0, equals), text.substr(equals + 1));
    }
    return variables;
}

std::string DefaultMailtoHandler(const ProcessEnvironment& environment,
                                 std::chrono::milliseconds limit) {
    std::vector<std::string> entries;
    for (const auto& [name, value] : environment) entries.push_back(name + "=" + value);
    std::vector<char*> envp;
    // envp points into entries, which must live until the spawn call returns.
    for (std::string& entry : entries) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string program = "xdg-mime", query = "query", what = "default",
                scheme = "x-scheme-handler/mailto";
    char* argv[] = {program.data(), query.data(), what.data(), scheme.data(), nullptr};

    int pipeEnds[2];
    // Close-on-exec keeps both pipe ends out of xdg-mime; the dup2 onto its standard output gives
    // it a copy without that flag.
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) return {};
    const int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    if (devNull >= 0) {
        posix_spawn_file_actions_adddup2(&actions, devNull, STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, devNull, STDERR_FILENO);
    }
    // Its own process group, so that ending it at the deadline also ends what it started.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    // xdg-mime is found on the PATH of this process, as a shell of the user would find it.
    pid_t pid = 0;
    const int spawnError = ::posix_spawnp(&pid, argv[0], &actions, &attributes, argv, envp.data());
    posix_spawnattr_destroy(&attributes);
    // The parent then closes its own write end; otherwise the read below would never see the
    // output end.
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    if (devNull >= 0) ::close(devNull);
    if (spawnError != 0) {
        ::close(pipeEnds[0]);
        return {};
    }

    std::string output;
    bool ended = false;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd watched{pipeEnds[0], POLLIN, 0};
        const int ready = ::poll(&watched, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        // Zero here means the deadline passed with nothing to read.
        if (ready <= 0) break;
        char buffer[512];
        const ssize_t got = ::read(pipeEnds[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            ended = true;  // every writer has closed the pipe
            break;
        }
        output.append(buffer, static_cast<std::size_t>(got));
        // More than 4096 bytes is taken as no answer: ended stays false, and the process group is
        // killed.
        if (output.size() > kMostOutput) break;
    }
    ::close(pipeEnds[0]);
    // -pid names the group, whose id is pid because the group was set to 0 at the spawn.
    if (!ended) {
        ::kill(-pid, SIGKILL);
        CollectChild(pid);
        return {};
    }
    // The output has ended; the process itself gets what is left of the limit to end too.
    int status = 0;
    for (;;) {
        // Polled every 10 ms instead of blocking, so the deadline still holds.
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (done < 0 && errno != EINTR) return {};
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(-pid, SIGKILL);
            CollectChild(pid);
            return {};
        }
        ::usleep(10000);
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
    const std::size_t lineEnd = output.find('\n');
    // For example, "thunderbird.desktop\n" gives "thunderbird.desktop"; output with no newline is
    // kept whole.
    if (lineEnd != std::string::npos) output.resize(lineEnd);
    return output;
}

}  // namespace platform
