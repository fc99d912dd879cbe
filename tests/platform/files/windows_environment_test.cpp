/*
 * Tests WindowsEnvironment. Version() reads the version as "major.minor" text from the root's
 * windows-version file and falls back to 6.1. SetVersion's value is read back through Version().
 * Current() picks its root from KELMORA_WINDOWS_ENV, then an absolute XDG_DATA_HOME, then HOME. It
 * creates that root and its registry folder with mode 0700, along with the Program Files, Desktop
 * and Temp folders.
 */
#include "platform/files/windows_environment.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <optional>

#include "tests/support/temp_folder.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

TEST(WindowsEnvironment, VersionComesFromItsFileOrIs61) {
    // A trailing newline is accepted; a missing file, empty text, a word, a major without a minor
    // and a comma as separator all give 6.1.
    const struct {
        std::optional<std::string> file;
        unsigned major, minor;
    } cases[] = {
        {"5.1", 5, 1}, {"6.0\n", 6, 0}, {"10.0", 10, 0}, {std::nullopt, 6, 1},
        {"", 6, 1},    {"ten", 6, 1},   {"10", 6, 1},    {"10,0", 6, 1},
    };
    for (const auto& c : cases) {
        const TempFolder root;
        if (c.file) WriteFile(root / "windows-version", *c.file);
        const WindowsVersion version = WindowsEnvironment(root.Path()).Version();
        EXPECT_EQ(version.major, c.major) << c.file.value_or("(no file)");
        EXPECT_EQ(version.minor, c.minor) << c.file.value_or("(no file)");
    }
}

TEST(WindowsEnvironment, SetVersionIsReadBack) {
    const TempFolder root;
    // The root is a folder not yet made; reading back 10.0 rather than the 6.1 default shows the
    // value was stored.
    const WindowsEnvironment environment(root / "new");
    environment.SetVersion({10, 0});
    EXPECT_EQ(environment.Version().major, 10u);
    EXPECT_EQ(environment.Version().minor, 0u);
}

// Permission bits with the special bits, or 0 when stat fails, so a missing folder matches no
// mode.
mode_t Mode(const fs::path& file) {
    struct stat info {};
    return ::stat(file.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// Current() is chosen once in a process, so each case runs in a process of its own.
TEST(WindowsEnvironment, CurrentIsChosenByTheEnvironmentAndCreated) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const struct {
        // Paths are joined to the test's folder, so "home/.local/..." means the folder HOME points
        // to.
        const char* chosen;  // folders below the test's folder, unless said otherwise
        const char* dataHome;
        bool dataHomeRelative;
        const char* expected;
    } cases[] = {
        {"chosen", "data", false, "chosen"},
        {nullptr, "data", false, "data/kelmora/windows"},
        {nullptr, "data", true, "home/.local/share/kelmora/windows"},
        {nullptr, nullptr, false, "home/.local/share/kelmora/windows"},
    };
    for (const auto& c : cases) {
        const auto check = [&] {
            const TempFolder temp;
            // A null value unsets the variable, so a value inherited from the outer environment
            // cannot decide the case; any other value is made absolute under temp unless relative
            // is asked for.
            const auto set = [&](const char* name, const char* value, bool relative = false) {
                if (!value) ::unsetenv(name);
                if (value) ::setenv(name, relative ? value : (temp / value).c_str(), 1);
            };
            set("KELMORA_WINDOWS_ENV", c.chosen);
            set("XDG_DATA_HOME", c.dataHome, c.dataHomeRelative);
            set("HOME", "home");
            const WindowsEnvironment& environment = WindowsEnvironment::Current();
            const fs::path root = temp / c.expected;
            const bool ok = environment.Root() == root && Mode(root) == 0700 &&
                            Mode(root / "registry") == 0700 &&
                            fs::is_directory(root / "Program Files") &&
                            fs::is_directory(root / "Desktop") && fs::is_directory(root / "Temp");
            // The empty pattern of EXPECT_EXIT matches any output, so this line only helps a
            // reader when a case fails.
            std::fprintf(stderr, "root: %s", environment.Root().c_str());
            std::error_code ignored;
            // std::exit does not unwind the stack, so TempFolder's destructor never runs; the
            // folder is removed by hand first.
            fs::remove_all(temp.Path(), ignored);
            std::exit(ok ? 0 : 1);
        };
        EXPECT_EXIT(check(), testing::ExitedWithCode(0), "") << c.expected;
    }
}

}  // namespace
}  // namespace platform
