// The mail programs' stand-in, installed into a Windows environment and started as the
// wizard starts a mail program, found by its window class and title and closed as the
// wizard closes a running mail program.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/files/windows_environment.h"
#include "platform/windows/top_level_windows.h"
#include "standins/installer/mail_program_standins.h"
#include "tests/support/temp_folder.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr char16_t MAILER_CLASS[] = u"Outlook Express Browser Class";

class MailerStandIn : public testing::Test {
  protected:
    void SetUp() override {
        // An existing window of this class would be found by Start in place of the child's window.
        ASSERT_FALSE(FindWindowW(MAILER_CLASS, nullptr)) << "a mail program already runs";
        ASSERT_TRUE(InstallMailProgramStandIns(environment_, KELMORA_MAILER));
    }
    void TearDown() override {
        // A child still running is killed and reaped. WaitForEnd sets child_ to 0 once it has
        // reaped the child, so that pid is not killed or waited on again.
        if (child_ > 0) {
            kill(child_, SIGKILL);
            waitpid(child_, nullptr, 0);
        }
    }

    fs::path Program(const char* folderAndName) const {
        return environment_.ProgramFiles() / folderAndName;
    }

    // Starts the program by its path, as the shell does, and waits for its window.
    TopLevelWindow Start(const fs::path& program, std::vector<std::string> arguments = {}) {
        std::string path = program.string();
        // argv[0] is the program path. The pointers stay valid because path and arguments outlive
        // execv. The child exits with 127 if execv fails.
        std::vector<char*> argv{path.data()};
        for (std::string& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        child_ = fork();
        if (child_ == 0) {
            execv(path.c_str(), argv.data());
            _exit(127);
        }
        // Polls every 20 ms for up to 20 s, and returns an empty window on timeout.
        const auto end = std::chrono::steady_clock::now() + 20s;
        while (std::chrono::steady_clock::now() < end) {
            if (TopLevelWindow window = FindWindowW(MAILER_CLASS, nullptr)) return window;
            std::this_thread::sleep_for(20ms);
        }
        return {};
    }

    // The program's exit status once it has ended, or nothing if it keeps running.
    std::optional<int> WaitForEnd(std::chrono::seconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        int status = 0;
        do {
            // WNOHANG lets the loop keep polling until the limit instead of blocking on a program
            // that never ends.
            if (waitpid(child_, &status, WNOHANG) == child_) {
                child_ = 0;
                return status;
            }
            std::this_thread::sleep_for(20ms);
        } while (std::chrono::steady_clock::now() < end);
        return std::nullopt;
    }

    // Starts the program, closes it as the wizard does, and waits until it has ended.
    void StartAndClose(const fs::path& program, std::vector<std::string> arguments) {
        const TopLevelWindow window = Start(program, std::move(arguments));
        ASSERT_TRUE(window);
        ASSERT_TRUE(CloseTopLevelWindow(window));
        // A status of exactly 0 means the program exited normally with code 0.
        ASSERT_EQ(WaitForEnd(10s), 0);
    }

    const TempFolder root_;
    const WindowsEnvironment environment_{root_.Path()};
    pid_t child_ = 0;
};

TEST_F(MailerStandIn, IsFoundByClassAndTitleAndEndsWhenClosed) {
    const struct {
        const char* program;
        const char16_t* title;
    } cases[] = {
        {"Windows Mail/winmail.exe", u"Windows メール"},
        {"Outlook Express/msimn.exe", u"Outlook Express"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        const TopLevelWindow window = Start(Program(c.program));
        ASSERT_TRUE(window) << "no window of class \"Outlook Express Browser Class\"";
        // The same class carries a title that depends on the program started, and lookups by title
        // alone, or by class and title, find the same window.
        EXPECT_EQ(GetWindowTextW(window), c.title);
        EXPECT_EQ(FindWindowW(nullptr, c.title), window);
        EXPECT_EQ(FindWindowW(MAILER_CLASS, c.title), window);
        EXPECT_FALSE(FindWindowW(u"No Window Has This Class", nullptr));

        ASSERT_TRUE(CloseTopLevelWindow(window));
        const std::optional<int> status = WaitForEnd(10s);
        ASSERT_TRUE(status.has_value()) << "the program did not end when asked to close";
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
        EXPECT_FALSE(IsWindow(window));
        EXPECT_FALSE(FindWindowW(MAILER_CLASS, nullptr));
    }
    // Programs started without /mailurl write no log file.
    EXPECT_FALSE(fs::exists(Program("Windows Mail/mailurl.log")));
    EXPECT_FALSE(fs::exists(Program("Outlook Express/mailurl.log")));
}

TEST_F(MailerStandIn, RecordsEachMailUrlStartInItsFolder) {
    // Each /mailurl argument is appended as one line to mailurl.log in that program's own folder,
    // exactly as given, including the unmatched quote.
    StartAndClose(Program("Windows Mail/winmail.exe"), {"/mailurl:mailto:a@b?subject=テスト"});
    StartAndClose(Program("Windows Mail/winmail.exe"),
                  {"/mailurl:\"mailto:c@d?subject=メールスタート・テスト&body=テストです"});
    StartAndClose(Program("Outlook Express/msimn.exe"), {"/mailurl:mailto:e@f"});
    // "/c ipm.note" is not a /mailurl start, so it adds nothing to the log.
    StartAndClose(Program("Outlook Express/msimn.exe"), {"/c", "ipm.note"});

    EXPECT_EQ(ReadFile(Program("Windows Mail/mailurl.log")),
              "/mailurl:mailto:a@b?subject=テスト\n"
              "/mailurl:\"mailto:c@d?subject=メールスタート・テスト&body=テストです\n");
    EXPECT_EQ(ReadFile(Program("Outlook Express/mailurl.log")), "/mailurl:mailto:e@f\n");
}

}  // namespace
}  // namespace platform
