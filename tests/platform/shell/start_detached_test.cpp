// Programs started to live on by themselves: the command line as given, a process group of
// their own, nothing of the wizard's standard streams, and no child left to collect.

#include "platform/shell/start_detached.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/pump_until.h"
#include "tests/support/temp_folder.h"

namespace platform {
namespace {

using namespace std::chrono_literals;

// Writes what the started program saw into `report`, whole once it is there: its arguments,
// its process id and group, its parent, and where its standard streams lead.
const char* kReporter =
    "out=$1; shift; fds=$(for fd in 0 1 2; do echo fd$fd=$(readlink /proc/$$/fd/$fd); done); "
    "{ printf '%s\\n' \"$@\"; echo pid=$$; "
    "echo pgid=$(cut -d' ' -f5 /proc/$$/stat); echo ppid=$(cut -d' ' -f4 /proc/$$/stat); "
    "echo \"$fds\"; } > \"$out.part\"; mv \"$out.part\" \"$out\"";

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(StartDetached, RunsTheCommandLineAsGivenApartFromThisProcess) {
    TempFolder folder;
    const std::string report = folder / "report";
    ASSERT_TRUE(StartDetached(
        {"sh", "-c", kReporter, "sh", report, "two words", "", "it's \"quoted\" $HOME", "テスト"}));
    ASSERT_TRUE(testing_support::WaitUntil([&] { return access(report.c_str(), F_OK) == 0; }, 10s));

    const std::vector<std::string> lines = Lines(ReadFile(report));
    ASSERT_EQ(lines.size(), 10u) << ReadFile(report);
    EXPECT_EQ(lines[0], "two words");
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines[2], "it's \"quoted\" $HOME");
    EXPECT_EQ(lines[3], "テスト");
    const std::string pid = lines[4].substr(4);
    EXPECT_EQ(lines[5], "pgid=" + pid) << "a process group of its own";
    EXPECT_NE(lines[6], "ppid=" + std::to_string(getpid())) << "not this process's child";
    EXPECT_EQ(lines[7], "fd0=/dev/null");
    EXPECT_EQ(lines[8], "fd1=/dev/null");
    EXPECT_EQ(lines[9], "fd2=/dev/null");

    // The program has ended; nothing of it is left for this process to collect.
    ASSERT_TRUE(testing_support::WaitUntil(
        [&] { return access(("/proc/" + pid).c_str(), F_OK) != 0; }, 10s));
    errno = 0;
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

TEST(StartDetached, SaysWhenNothingCouldBeStarted) {
    TempFolder folder;
    const std::string notExecutable = folder / "script";
    WriteFile(notExecutable, "#!/bin/sh\n");
    chmod(notExecutable.c_str(), 0644);
    const std::vector<std::vector<std::string>> cases = {
        {}, {""}, {"kelmora-no-such-program"}, {(folder / "missing").string()}, {notExecutable},
    };
    for (const auto& argv : cases) {
        EXPECT_FALSE(StartDetached(argv)) << (argv.empty() ? "(empty)" : argv.front());
    }
}

}  // namespace
}  // namespace platform
