// Whether Thunderbird runs on a profile, from its two locks: a child process holds the fcntl
// lock as a running Thunderbird does (a process never sees its own locks), and the "lock"
// link names processes that live or are gone. That the real Thunderbird is seen:
// thunderbird_real_program_test.

#include "stores/thunderbird/thunderbird_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "tests/support/lock_holding_child.h"
#include "tests/support/process_wait.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::LockHolder;

// A process that has ended and been reaped: its id names no one.
pid_t EndedProcess() {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(0);
    ::waitpid(pid, nullptr, 0);
    return pid;
}

// A live process whose program is called "thunderbird" (a copy of sleep).
class FakeThunderbird {
  public:
    explicit FakeThunderbird(const fs::path& folder) {
        const fs::path program = folder / "thunderbird";
        fs::copy_file("/bin/sleep", program);
        fs::permissions(program, fs::perms::owner_all);
        // The pipe closes when the child's exec has replaced its program.
        int execed[2];
        if (::pipe2(execed, O_CLOEXEC) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::execl(program.c_str(), "thunderbird", "60", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(execed[1]);
        char byte;
        while (::read(execed[0], &byte, 1) > 0) {
        }
        ::close(execed[0]);
    }
    ~FakeThunderbird() {
        ::kill(pid_, SIGKILL);
        testing_support::WaitForExit(pid_, 10s);
    }
    pid_t Pid() const { return pid_; }

  private:
    pid_t pid_ = -1;
};

void Link(const fs::path& profile, pid_t pid) {
    fs::create_symlink("127.0.0.1:+" + std::to_string(pid), profile / "lock");
}

class ThunderbirdLock : public testing::Test {
  protected:
    TempFolder profile;
};

TEST_F(ThunderbirdLock, HeldParentLockMeansRunning) {
    LockHolder holder(profile / ".parentlock");
    ASSERT_TRUE(holder.Locked());
    const thunderbird::ProfileUse use = thunderbird::ThunderbirdUse(profile.Path());
    EXPECT_TRUE(use.running);
    EXPECT_EQ(thunderbird::RunningSign::kParentLock, use.sign);
    EXPECT_EQ(holder.Pid(), use.pid);
}

TEST_F(ThunderbirdLock, ParentLockFileWithoutHolderIsNotRunning) {
    WriteFile(profile / ".parentlock", "");
    { LockHolder ended(profile / ".parentlock"); }  // held once, by a process now gone
    const thunderbird::ProfileUse use = thunderbird::ThunderbirdUse(profile.Path());
    EXPECT_FALSE(use.running);
    EXPECT_EQ(thunderbird::RunningSign::kNone, use.sign);
    EXPECT_TRUE(fs::exists(profile / ".parentlock"));
}

TEST_F(ThunderbirdLock, EmptyProfileIsNotRunning) {
    EXPECT_FALSE(thunderbird::ThunderbirdUse(profile.Path()).running);
    EXPECT_TRUE(fs::is_empty(profile.Path()));  // asking made nothing
}

TEST_F(ThunderbirdLock, LinkOfAnEndedProcessIsNotRunning) {
    WriteFile(profile / ".parentlock", "");
    Link(profile.Path(), EndedProcess());
    EXPECT_FALSE(thunderbird::ThunderbirdUse(profile.Path()).running);
}

TEST_F(ThunderbirdLock, LinkOfALiveProcessThatIsNoThunderbirdIsNotRunning) {
    // After a crash and a restart of the machine, the id is some other program's.
    WriteFile(profile / ".parentlock", "");
    Link(profile.Path(), ::getpid());
    EXPECT_FALSE(thunderbird::ThunderbirdUse(profile.Path()).running);
}

TEST_F(ThunderbirdLock, LinkOfALiveThunderbirdIsRunning) {
    // Thunderbird's start makes the link before it takes the fcntl lock.
    TempFolder programs;
    FakeThunderbird program(programs.Path());
    Link(profile.Path(), program.Pid());
    const thunderbird::ProfileUse use = thunderbird::ThunderbirdUse(profile.Path());
    EXPECT_TRUE(use.running);
    EXPECT_EQ(thunderbird::RunningSign::kLockLink, use.sign);
    EXPECT_EQ(program.Pid(), use.pid);
}

TEST_F(ThunderbirdLock, LinkThatNamesNoProcessIsNotRunning) {
    fs::create_symlink("127.0.0.1:+12x", profile / "lock");
    EXPECT_FALSE(thunderbird::ThunderbirdUse(profile.Path()).running);
}

}  // namespace
