/*
 * Tests the private-folder rules on a POSIX host. CreatePrivateFolder must give each folder it
 * makes mode 0700 whatever the umask, and must leave an existing parent untouched.
 * UnsafeFolderReason must return nothing for the user's own folder or a missing one, and otherwise
 * a message naming the folder when others may write it or another user owns it.
 * WindowsEnvironment::Current() must report, and not write into, an environment whose root or
 * registry hive breaks these rules; those cases run in a child process because Current() is fixed
 * once per process.
 */
#include "platform/files/private_folder.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "platform/files/windows_environment.h"
#include "tests/support/temp_folder.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// Returns the permission bits together with setuid, setgid and sticky (mask 07777), or 0 when stat
// fails, so a folder that was never made matches no expected mode.
mode_t Mode(const fs::path& folder) {
    struct stat facts {};
    return ::stat(folder.c_str(), &facts) == 0 ? facts.st_mode & 07777 : 0;
}

TEST(PrivateFolder, EveryFolderMadeIsTheUsersAloneWhateverTheUmask) {
    // With mask 0 the group and other bits would survive, and 0277 would strip even the owner's
    // write and search bits, so 0700 in every case shows the mode is set outright rather than left
    // to mkdir and the umask.
    for (const mode_t mask : {mode_t{0}, mode_t{022}, mode_t{0277}}) {
        const TempFolder temp;
        fs::create_directory(temp / "existing");
        fs::permissions(temp / "existing", fs::perms(0755));
        // The umask is process-wide, so it is restored right after the call, before any assertion
        // can end the test early.
        const mode_t saved = ::umask(mask);
        const bool made = CreatePrivateFolder(temp / "existing" / "a" / "b" / "c");
        ::umask(saved);
        ASSERT_TRUE(made) << mask;
        EXPECT_EQ(Mode(temp / "existing"), 0755u) << "a folder that was there is left as it is";
        for (const char* folder : {"existing/a", "existing/a/b", "existing/a/b/c"}) {
            EXPECT_EQ(Mode(temp / folder), 0700u) << folder << " with umask " << mask;
        }
    }
}

TEST(PrivateFolder, AFolderOfAnotherUserOrWritableByOthersIsUnsafe) {
    const TempFolder temp;
    for (const char* name : {"own", "group", "others", "foreign"})
        fs::create_directory(temp / name);
    fs::permissions(temp / "own", fs::perms(0755));
    fs::permissions(temp / "group", fs::perms(0775));
    // Sticky and writable by all: still counted as a folder that other users may change.
    fs::permissions(temp / "others", fs::perms(01777));
    const bool root = ::geteuid() == 0;
    // Only root may hand a folder to another owner; without root the foreign case is skipped
    // below.
    if (root) ASSERT_EQ(::chown((temp / "foreign").c_str(), 65534, 65534), 0);

    EXPECT_EQ(UnsafeFolderReason(temp / "own"), std::nullopt);
    // A folder that does not exist gives no reason, the same as a private one.
    EXPECT_EQ(UnsafeFolderReason(temp / "missing"), std::nullopt);
    EXPECT_EQ(UnsafeFolderReason(temp / "group"),
              (temp / "group").string() + ": ほかのユーザーが変更できるフォルダーです");
    EXPECT_EQ(UnsafeFolderReason(temp / "others"),
              (temp / "others").string() + ": ほかのユーザーが変更できるフォルダーです");
    if (root) {
        EXPECT_EQ(UnsafeFolderReason(temp / "foreign"),
                  (temp / "foreign").string() + ": ほかのユーザーのフォルダーです");
    }
}

// Current() is chosen once in a process, so each case runs in a process of its own.
TEST(PrivateFolder, AnEnvironmentInAFolderOthersMayChangeIsRefusedAndLeftAlone) {
    // The threadsafe style re-runs the test binary in the child, so Current() there is chosen
    // fresh from the variable set inside check.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto check = [] {
        const TempFolder temp;
        const fs::path root = temp / "shared";
        fs::create_directory(root);
        fs::permissions(root, fs::perms(0777));
        ::setenv("KELMORA_WINDOWS_ENV", root.c_str(), 1);
        // Current() takes KELMORA_WINDOWS_ENV on its first call; the result needs Unsafe() to hold
        // the reason and the shared root to stay empty, which shows nothing was created there.
        const WindowsEnvironment& environment = WindowsEnvironment::Current();
        const bool ok =
            environment.Unsafe() == root.string() + ": ほかのユーザーが変更できるフォルダーです" &&
            fs::is_empty(root);
        // A failed EXPECT inside the child would not reach the parent, so the outcome is folded
        // into the exit code that EXPECT_EXIT checks.
        std::exit(ok ? 0 : 1);
    };
    EXPECT_EXIT(check(), testing::ExitedWithCode(0), "");
}

// The hive is read and saved by other programs too, and a save replaces the file: a link in
// its place would be replaced by a file of its own. The start refuses such an environment.
TEST(PrivateFolder, AnEnvironmentWhoseHiveIsALinkIsRefused) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto check = [] {
        const TempFolder temp;
        const fs::path root = temp / "windows";
        fs::create_directories(root / "registry");
        WriteFile(temp / "elsewhere.reg", "Windows Registry Editor Version 5.00\n");
        const fs::path hive = root / "registry" / "HKEY_CURRENT_USER.reg";
        fs::create_symlink(temp / "elsewhere.reg", hive);
        ::setenv("KELMORA_WINDOWS_ENV", root.c_str(), 1);
        const WindowsEnvironment& environment = WindowsEnvironment::Current();
        // RegistryHive() still names the link's own path, the reason names that path, and the link
        // is still a link afterwards, so nothing replaced it.
        const bool ok =
            environment.RegistryHive() == hive &&
            environment.Unsafe() == hive.string() + ": シンボリックリンクのため使いません" &&
            fs::is_symlink(hive);
        std::exit(ok ? 0 : 1);
    };
    EXPECT_EXIT(check(), testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace platform
