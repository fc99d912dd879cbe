// The real program, started twice in one login session.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "tests/support/process_wait.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Each run gets its own session folder named after the test's pid, with a runtime folder of mode
// 0700 that the child receives as XDG_RUNTIME_DIR and that holds the instance lock file; TearDown
// removes everything.
class TwoInstances : public testing::Test {
  protected:
    void SetUp() override {
        session_ = fs::temp_directory_path() / ("kelmora-session-" + std::to_string(getpid()));
        fs::create_directories(session_ / "runtime");
        fs::permissions(session_ / "runtime", fs::perms::owner_all);
    }
    void TearDown() override { fs::remove_all(session_); }

    // Starts the wizard in the session; with a screenshot path it saves one and ends.
    pid_t Start(const fs::path& screenshot, const fs::path& output) {
        // The strings are built before fork and outlive the exec call, because putenv stores a
        // pointer to the buffer rather than a copy.
        std::string runtime = "XDG_RUNTIME_DIR=" + (session_ / "runtime").string();
        std::string shot = "KELMORA_SCREENSHOT=" + screenshot.string();
        std::string out = output.string();
        pid_t pid = fork();
        if (pid == 0) {
            putenv(runtime.data());
            if (!screenshot.empty()) putenv(shot.data());
            // Standard output goes to the given file, so the test can read what each copy printed.
            int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(fd, 1);
            execl(KELMORA_BINARY, KELMORA_BINARY, nullptr);
            // If exec fails the child leaves with 127 through _exit, skipping the exit handlers
            // inherited from the test process.
            _exit(127);
        }
        return pid;
    }

    // Whether some process holds the session's instance lock.
    bool LockHeld() {
        // A missing lock file means no holder. Otherwise a non-blocking exclusive flock fails
        // while another process holds it, and a lock this call does get is dropped again by close.
        int fd = open((session_ / "runtime" / "TAVELIN_Kelmora.lock").c_str(), O_RDWR);
        if (fd < 0) return false;
        bool held = flock(fd, LOCK_EX | LOCK_NB) != 0;
        close(fd);
        return held;
    }

    static std::string Read(const fs::path& file) {
        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    fs::path session_;
};

}  // namespace

TEST_F(TwoInstances, TheSecondEndsAtOnceAndAThirdRunsAfterTheFirstHasGone) {
    pid_t first = Start({}, session_ / "first.txt");
    const auto end = std::chrono::steady_clock::now() + 30s;
    while (!LockHeld() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(20ms);
    ASSERT_TRUE(LockHeld()) << "the first wizard never took the lock";

    // The second copy would save a screenshot if it showed its window; it must not.
    pid_t second = Start(session_ / "second.png", session_ / "second.txt");
    std::optional<int> secondStatus = testing_support::WaitForExit(second, 10s);
    ASSERT_TRUE(secondStatus.has_value()) << "the second copy kept running";
    EXPECT_FALSE(fs::exists(session_ / "second.png"));
    EXPECT_EQ("", Read(session_ / "second.txt"));
    // A zero-length wait that returns nullopt means the first copy is still running.
    EXPECT_EQ(std::nullopt, testing_support::WaitForExit(first, 0s))
        << "the first wizard was disturbed";

    kill(first, SIGTERM);
    ASSERT_TRUE(testing_support::WaitForExit(first, 10s).has_value());

    pid_t third = Start(session_ / "third.png", session_ / "third.txt");
    ASSERT_TRUE(testing_support::WaitForExit(third, 60s).has_value());
    EXPECT_TRUE(fs::exists(session_ / "third.png"));
    // The third copy's output must mention its screenshot path, showing it ran in full once the
    // first had gone.
    EXPECT_NE(std::string::npos, Read(session_ / "third.txt").find("third.png"));
}
