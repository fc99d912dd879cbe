// The real program on a machine where none of the mail programs it supports is installed,
// as a fresh user starts it: it says so in a box with the command that installs one, pictures
// the box (kept as screenshots/no-mail-program-box.png beside the other pictures of the
// test run), ends with status 1, and has written nothing into the home. The programs are
// hidden from the wizard's process alone, in a mount namespace of its own (root only): an
// empty folder over Thunderbird's program folders and /dev/null over Evolution's programs.

#include <fcntl.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/process_wait.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kThunderbirdFolders[] = {"/usr/lib/thunderbird", "/usr/lib64/thunderbird",
                                               "/opt/thunderbird"};
constexpr const char* kEvolutionPrograms[] = {
    "/usr/bin/evolution", "/usr/libexec/evolution-source-registry",
    "/usr/lib/evolution/evolution-source-registry",
    "/usr/lib/evolution-data-server/evolution-source-registry"};

// In the child: hides every installed mail program from this process and what it starts.
bool HideMailPrograms(const fs::path& empty) {
    if (::unshare(CLONE_NEWNS) != 0) return false;
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
    for (const char* folder : kThunderbirdFolders) {
        if (fs::is_directory(folder) &&
            ::mount(empty.c_str(), folder, nullptr, MS_BIND, nullptr) != 0) {
            return false;
        }
    }
    for (const char* program : kEvolutionPrograms) {
        if (fs::exists(program) && ::mount("/dev/null", program, nullptr, MS_BIND, nullptr) != 0) {
            return false;
        }
    }
    return true;
}

// Every file and folder under `root`, relative to it.
std::vector<std::string> Entries(const fs::path& root) {
    std::vector<std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        entries.push_back(fs::relative(entry.path(), root).string());
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

TEST(NoMailProgram, TheBoxSaysHowToInstallOneAndNothingIsWritten) {
    if (::geteuid() != 0) GTEST_SKIP() << "hiding the installed mail programs needs root";
    const TempFolder temp;
    const fs::path home = temp / "home", pictures = temp / "pictures", empty = temp / "empty";
    for (const fs::path& folder : {home, pictures, empty, temp / "runtime"}) {
        fs::create_directories(folder);
    }
    fs::permissions(temp / "runtime", fs::perms::owner_all);
    const fs::path output = temp / "output.txt";

    const pid_t child = fork();
    if (child == 0) {
        if (!HideMailPrograms(empty)) _exit(126);
        const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, 1);
        ::dup2(fd, 2);
        ::unsetenv("KELMORA_WINDOWS_ENV");
        ::setenv("HOME", home.c_str(), 1);
        for (const char* variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
            ::unsetenv(variable);
        }
        ::setenv("XDG_RUNTIME_DIR", (temp / "runtime").c_str(), 1);
        ::setenv("KELMORA_SCREENSHOT", (pictures / "wizard.png").c_str(), 1);
        ::execl(KELMORA_BINARY, KELMORA_BINARY, nullptr);
        _exit(127);
    }
    const auto status = testing_support::WaitForExit(child, 120s);
    ASSERT_TRUE(status.has_value()) << "the wizard did not end by itself";
    const std::string said = ReadFile(output);
    ASSERT_TRUE(WIFEXITED(*status)) << said;
    EXPECT_EQ(1, WEXITSTATUS(*status)) << said;
    EXPECT_NE(std::string::npos, said.find("kelmora: no supported mail program is installed\n"))
        << said;
    EXPECT_NE(std::string::npos, said.find("Screenshot of the message box saved to " +
                                           (pictures / "wizard-box.png").string()))
        << said;

    // The box's picture: a box of its own size, not the wizard's window.
    GError* error = nullptr;
    GdkPixbuf* picture = gdk_pixbuf_new_from_file((pictures / "wizard-box.png").c_str(), &error);
    ASSERT_NE(nullptr, picture) << (error ? error->message : "");
    EXPECT_GT(gdk_pixbuf_get_width(picture), 200);
    EXPECT_LT(gdk_pixbuf_get_width(picture), 900);
    g_object_unref(picture);
    EXPECT_EQ(std::vector<std::string>{"wizard-box.png"}, Entries(pictures));
    // Kept with the pictures of the wizard's screens.
    fs::create_directories("screenshots");
    fs::copy_file(pictures / "wizard-box.png", "screenshots/no-mail-program-box.png",
                  fs::copy_options::overwrite_existing);

    // Nothing of any mail program, of the Windows environment, or a launcher.
    EXPECT_EQ(std::vector<std::string>{}, Entries(home));
}

}  // namespace
