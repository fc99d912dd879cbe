/*
 * Checks the named single-instance lock across processes: a forked child takes the lock and
 * reports the outcome over a pipe, so this process can test what it is refused while another holds
 * the lock. The fixture points XDG_RUNTIME_DIR at a fresh temporary folder before each test and
 * restores or unsets it afterwards, so lock files land there. A Holder keeps its lock until
 * Release closes the pipe the child is blocked reading, then waits for the child to exit.
 */
#include "platform/windows/single_instance.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "platform/base/win32_errors.h"
#include "tests/support/temp_folder.h"

namespace platform {
namespace {

// A forked process that takes the lock and holds it until Release().
class Holder {
  public:
    // The child writes 'y' when AcquireSingleInstance returns ERROR_SUCCESS and 'n' otherwise,
    // then blocks reading until the parent closes the other end and the read returns at end of
    // file; _exit skips the test framework's exit handlers in the copy of the process. The parent
    // blocks on that byte, so Acquired is settled when the constructor returns, and a failed read
    // leaves result at 'n'.
    explicit Holder(std::u16string_view name) {
        int toChild[2], toParent[2];
        EXPECT_EQ(::pipe(toChild), 0);
        EXPECT_EQ(::pipe(toParent), 0);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(toChild[1]);
            const char result = AcquireSingleInstance(name) == ERROR_SUCCESS ? 'y' : 'n';
            (void)!::write(toParent[1], &result, 1);
            char release;
            (void)!::read(toChild[0], &release, 1);
            ::_exit(0);
        }
        ::close(toChild[0]);
        ::close(toParent[1]);
        release_ = toChild[1];
        char result = 'n';
        (void)!::read(toParent[0], &result, 1);
        ::close(toParent[0]);
        acquired_ = result == 'y';
    }
    ~Holder() { Release(); }

    bool Acquired() const { return acquired_; }
    void Release() {
        // pid_ is reset to 0 after the first Release, so the destructor after an explicit Release
        // neither closes the descriptor twice nor waits again.
        if (pid_ <= 0) return;
        ::close(release_);
        ::waitpid(pid_, nullptr, 0);
        pid_ = 0;
    }

  private:
    pid_t pid_ = 0;
    int release_ = -1;
    bool acquired_ = false;
};

class SingleInstance : public testing::Test {
  protected:
    void SetUp() override {
        if (const char* folder = std::getenv("XDG_RUNTIME_DIR")) saved_ = folder;
        ::setenv("XDG_RUNTIME_DIR", runtime_.Path().c_str(), 1);
    }
    void TearDown() override {
        if (saved_) ::setenv("XDG_RUNTIME_DIR", saved_->c_str(), 1);
        if (!saved_) ::unsetenv("XDG_RUNTIME_DIR");
    }

    const TempFolder runtime_;
    std::optional<std::string> saved_;
};

TEST_F(SingleInstance, IsRefusedWhileAnotherProcessHoldsIt) {
    Holder holder(u"TAVELIN_Kelmora");
    ASSERT_TRUE(holder.Acquired());
    EXPECT_TRUE(std::filesystem::exists(runtime_ / "TAVELIN_Kelmora.lock"));
    // The same name is refused in this process while the child holds it, and a different name is
    // unaffected.
    EXPECT_EQ(AcquireSingleInstance(u"TAVELIN_Kelmora"), ERROR_ALREADY_EXISTS);
    EXPECT_EQ(AcquireSingleInstance(u"TAVELIN_Other"), ERROR_SUCCESS);

    holder.Release();
    // Once the child has let go this process takes the lock, a second call from the same process
    // is refused, and a new child is refused too.
    EXPECT_EQ(AcquireSingleInstance(u"TAVELIN_Kelmora"), ERROR_SUCCESS);
    EXPECT_EQ(AcquireSingleInstance(u"TAVELIN_Kelmora"), ERROR_ALREADY_EXISTS);
    EXPECT_FALSE(Holder(u"TAVELIN_Kelmora").Acquired());
}

// With no runtime folder the test expects the lock file in /tmp/kelmora-<uid> with mode 0700; the
// pid in the name keeps parallel runs apart, and the file is removed here because that folder is
// outside the temporary folder.
TEST_F(SingleInstance, WithoutARuntimeFolderLivesInAPrivateFolderInTmp) {
    ::unsetenv("XDG_RUNTIME_DIR");
    const std::string name = "kelmora-test-" + std::to_string(::getpid());
    Holder holder(std::u16string(name.begin(), name.end()));
    ASSERT_TRUE(holder.Acquired());
    const std::filesystem::path folder = "/tmp/kelmora-" + std::to_string(::getuid());
    EXPECT_EQ(std::filesystem::status(folder).permissions(), std::filesystem::perms(0700));
    EXPECT_TRUE(std::filesystem::remove(folder / (name + ".lock")));
}

}  // namespace
}  // namespace platform
