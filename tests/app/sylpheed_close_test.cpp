// Closing the Sylpheed or Claws Mail that runs on the customer's files: the real program on
// a home of the test's own listens on its socket, the store refuses to save meanwhile, the
// mailer asks it to close through its windows, it ends within the limit, and the save goes
// through. The wizard's main loop turns meanwhile.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>

#include "app/sylpheed_family_mailer.h"
#include "platform/text/text.h"
#include "stores/account_replacement.h"
#include "stores/store_results.h"
#include "tests/support/pump_until.h"
#include "tests/support/real_sylpheed.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct Program {
    const char* name;
    SylpheedFamilyProgram (*program)();
    const char* command;
    const char16_t* runs;
};

void PrintTo(const Program& program, std::ostream* out) { *out << program.name; }

const Program kPrograms[] = {
    {"Sylpheed", SylpheedProgram, "sylpheed",
     u"Sylpheed が起動しているため、設定を保存できませんでした。終了してから、もう一度お試しくだ"
     u"さい。"},
    {"ClawsMail", ClawsMailProgram, "claws-mail",
     u"Claws Mail が起動しているため、設定を保存できませんでした。終了してから、もう一度お試し"
     u"ください。"},
};

class SylpheedFamilyClose : public testing::TestWithParam<Program> {
  protected:
    void SetUp() override {
        if (!testing_support::MailProgramInstalled(GetParam().command)) {
            GTEST_SKIP() << "needs Debian's " << GetParam().command << " package";
        }
        // The store finds the program's socket as the program does, from these.
        for (const char* name : {"TMPDIR", "XDG_RUNTIME_DIR"}) {
            const char* value = std::getenv(name);
            saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
        ::setenv("TMPDIR", (home_ / "tmp").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (home_ / "run").c_str(), 1);
    }
    void TearDown() override {
        for (const auto& [name, value] : saved_) {
            if (value) {
                ::setenv(name.c_str(), value->c_str(), 1);
            } else {
                ::unsetenv(name.c_str());
            }
        }
    }

    TempFolder home_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_P(SylpheedFamilyClose, TheRunningProgramIsAskedThroughItsWindowsAndEnds) {
    testing_support::RealMailProgram program(GetParam().command, home_.Path());
    const SylpheedFamilyMailer mailer(GetParam().program(), home_.Path());
    const std::unique_ptr<CAccountManager> store = mailer.MakeStore();
    NewAccountSettings settings;
    settings.accountName = settings.email = u"taro@tk.kelnet.test";
    settings.popServer = u"pop.tk.kelnet.test";
    settings.smtpServer = u"smtp.tk.kelnet.test";
    settings.userName = u"taro";
    settings.password = u"Taro-2026";
    // An account of the customer's, so that the program opens its main window, not its setup.
    ASSERT_EQ(STORE_OK, store->Open());
    ASSERT_EQ(STORE_OK, ReplaceAccounts(*store, {{}, settings, true, false}));
    program.Start();
    ASSERT_TRUE(testing_support::PumpUntil([&] { return mailer.Runs(*store); }, 30s))
        << ReadFile(program.Output());
    EXPECT_EQ(STORE_FAILED, ReplaceAccounts(*store, {{}, settings, true, false}));
    EXPECT_EQ(platform::ToUtf8(GetParam().runs), platform::ToUtf8(store->FailureText()));

    // Its main window may still be on its way up.
    bool closed = false;
    testing_support::PumpUntil([&] { return closed = mailer.Close(*store, 20s); }, 20s);
    EXPECT_TRUE(closed) << ReadFile(program.Output());
    EXPECT_TRUE(program.Ended(10s));
    EXPECT_FALSE(mailer.Runs(*store));
    EXPECT_EQ(STORE_OK, ReplaceAccounts(*store, {{}, settings, true, false}))
        << platform::ToUtf8(store->FailureText());
}

INSTANTIATE_TEST_SUITE_P(Programs, SylpheedFamilyClose, testing::ValuesIn(kPrograms),
                         [](const testing::TestParamInfo<Program>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
