// The wizard with the customer's Sylpheed or Claws Mail, in the real window, driven through
// the display, each program in turn: a new account in a home where the program never ran,
// an overwrite of the customer's account beside another one, and an IMAP account on a server
// that offers STARTTLS. Then the real program, started with --receive-all on that home, logs
// in to the local provider's Dovecot with what the wizard wrote: without its own setup
// assistant, which would stop it before any login, and without asking for the password,
// which it would ask before logging in.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>

#include "app/linux_mailer.h"
#include "app/mail_program_choice.h"
#include "tests/support/dialog_driver.h"
#include "tests/support/dovecot_log.h"
#include "tests/support/local_provider.h"
#include "tests/support/real_sylpheed.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wizard_under_test.h"
#include "tests/support/x_input.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::MessageBoxRecorder;
using testing_support::MouseClick;
using testing_support::TypeAccountInput;

struct Program {
    const char* name;  // for the test's name
    LinuxMailProgram program;
    const char* command;
    const char* settings;  // the settings folder in the home
    const char* listed;    // how the list shows jiro's account
    const char* picture;   // the finish screen's picture and its text
};

const Program kPrograms[] = {
    {"Sylpheed", LinuxMailProgram::kSylpheed, "sylpheed", ".sylpheed-2.0",
     "じろうのメール\u00a0(jiro@kelmail.example) - Sylpheed",
     "icon_sy.gif|デスクトップの Sylpheed のアイコン"},
    {"ClawsMail", LinuxMailProgram::kClawsMail, "claws-mail", ".claws-mail",
     "じろうのメール\u00a0(jiro@kelmail.example) - Claws Mail",
     "icon_cm.gif|デスクトップの Claws Mail のアイコン"},
};

void PrintTo(const Program& program, std::ostream* out) { *out << program.name; }

// jiro's account, left out of "receive all", so that only the wizard's account logs in.
const std::string kJiro =
    "[Account: 1]\n"
    "account_name=じろうのメール\n"
    "is_default=1\n"
    "address=jiro@kelmail.example\n"
    "protocol=0\n"
    "receive_server=pop.kelmail.example\n"
    "user_id=jiro\n"
    "receive_at_get_all=0\n"
    "\n";
// taro's account with a password the provider no longer takes.
const std::string kTaro =
    "[Account: 2]\n"
    "account_name=taro@tk.kelnet.test\n"
    "is_default=0\n"
    "address=taro@tk.kelnet.test\n"
    "protocol=0\n"
    "receive_server=pop.tk.kelnet.test\n"
    "user_id=taro\n"
    "password=Taro-2020\n"
    "signature_path=/home/taro/.signature\n";

class SylpheedRoad : public testing::TestWithParam<Program> {
  protected:
    void SetUp() override {
        SKIP_WITHOUT_LOCAL_PROVIDER();
        if (!testing_support::MailProgramInstalled(GetParam().command)) {
            GTEST_SKIP() << "needs Debian's " << GetParam().command << " package";
        }
        for (const char* name : {"HOME", "TMPDIR", "XDG_RUNTIME_DIR"}) {
            const char* value = std::getenv(name);
            saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
        fs::create_directories(home_ / "tmp");
        fs::create_directories(home_ / "run");
        fs::permissions(home_ / "run", fs::perms::owner_all);
        ::setenv("HOME", home_.Path().c_str(), 1);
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

    fs::path Settings() const { return home_ / GetParam().settings; }

    // The real program on the home with --receive-all logs in as the user.
    void ExpectLoginOfTheRealProgram(const std::string& user) {
        const auto run =
            testing_support::ReceiveAllUntilLogin(GetParam().command, home_.Path(), user);
        EXPECT_NE("", run.loginLine) << run.report;
    }

    static void TypeAndCheck(WizardUnderTest& w) {
        ASSERT_TRUE(w.Shows("page3"));
        ASSERT_TRUE(TypeAccountInput(w, "taro@tk.kelnet.test", "Taro-2026", "山田 太郎"));
        ASSERT_TRUE(MouseClick(w, "#BtnCheck"));
        ASSERT_TRUE(w.Shows("page4"));
        ASSERT_TRUE(MouseClick(w, "#BtnCreate"));
        ASSERT_TRUE(w.Shows("page5"));
        EXPECT_EQ(GetParam().picture,
                  w.Page("desktopicon.src.split('/GIFS/')[1] + '|' + desktopicon.alt"));
        EXPECT_EQ("", w.Page("document.getElementById('finish_note').textContent"));
    }

    TempFolder home_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_P(SylpheedRoad, ANewAccountWhereTheProgramNeverRanLogsIn) {
    MessageBoxRecorder boxes;
    WizardUnderTest wizard(
        [&](WizardUnderTest& w) {
            ASSERT_TRUE(MouseClick(w, "#BtnApprove"));
            TypeAndCheck(w);
        },
        MakeLinuxMailer(GetParam().program));
    wizard.DoModal();
    EXPECT_TRUE(boxes.Shown().empty());
    ASSERT_TRUE(fs::exists(Settings() / "accountrc"));
    EXPECT_EQ(fs::perms::owner_all, fs::status(Settings()).permissions());
    EXPECT_EQ(fs::perms::owner_read | fs::perms::owner_write,
              fs::status(Settings() / "accountrc").permissions());
    const std::string launcher =
        ReadFile(home_ / "Desktop" / (std::string("kelmora-") + GetParam().command + ".desktop"));
    EXPECT_NE(std::string::npos, launcher.find(std::string("\nExec=") + GetParam().command + "\n"))
        << launcher;

    ExpectLoginOfTheRealProgram("taro");
}

TEST_P(SylpheedRoad, AnOverwriteBesideAnotherAccountKeepsItsLinesAndLogsIn) {
    fs::create_directories(Settings());
    WriteFile(Settings() / "accountrc", kJiro + kTaro);
    MessageBoxRecorder boxes;
    WizardUnderTest wizard(
        [&](WizardUnderTest& w) {
            ASSERT_TRUE(MouseClick(w, "#BtnApprove"));
            ASSERT_TRUE(w.Shows("page2"));
            EXPECT_EQ(GetParam().listed,
                      w.Page("document.querySelector('#acct_list label').textContent"));
            ASSERT_TRUE(MouseClick(w, "#page2 .subwnd2 .ButtonL"));
            TypeAndCheck(w);
        },
        MakeLinuxMailer(GetParam().program));
    wizard.DoModal();
    EXPECT_TRUE(boxes.Shown().empty());

    // jiro's lines as they were; taro's account in its place under its own id.
    const std::string after = ReadFile(Settings() / "accountrc");
    std::string jiro = kJiro;
    jiro.replace(jiro.find("is_default=1"), 12, "is_default=0");
    EXPECT_EQ(0u,
              after.find(jiro + "[Account: 2]\naccount_name=taro@tk.kelnet.test\nis_default=1\n"))
        << after;
    EXPECT_NE(std::string::npos, after.find("\nsignature_path=/home/taro/.signature\n")) << after;
    EXPECT_EQ(std::string::npos, after.find("[Account: 3]")) << after;

    ExpectLoginOfTheRealProgram("taro");
    // The program rewrites its file with its own keys; jiro's account is still there.
    EXPECT_NE(std::string::npos,
              ReadFile(Settings() / "accountrc").find("account_name=じろうのメール\n"));
}

// A customer who chose IMAP, at a provider whose plain servers offer STARTTLS: the check
// logs in over the upgrade and the confirmation says so; the account is an IMAP one that
// upgrades; the real program logs in to Dovecot's IMAP over STARTTLS.
TEST_P(SylpheedRoad, AnImapCustomerOnAStartTlsServerLogsInByImapOverTls) {
    MessageBoxRecorder boxes;
    std::string shown;
    WizardUnderTest wizard(
        [&](WizardUnderTest& w) {
            ASSERT_TRUE(w.UsePlainServersAt("starttls.kelnet.test"));
            ASSERT_TRUE(MouseClick(w, "#BtnApprove"));
            ASSERT_TRUE(w.Shows("page3"));
            ASSERT_TRUE(TypeAccountInput(w, "taro@tk.kelnet.test", "Taro-2026", "山田 太郎"));
            ASSERT_TRUE(MouseClick(w, "#page3 input[value=IMAP]"));
            ASSERT_TRUE(MouseClick(w, "#BtnCheck"));
            ASSERT_TRUE(w.Shows("page4"));
            shown = w.Page("d_secure.textContent");
            ASSERT_TRUE(MouseClick(w, "#BtnCreate"));
            ASSERT_TRUE(w.Shows("page5"));
        },
        MakeLinuxMailer(GetParam().program));
    wizard.DoModal();
    EXPECT_TRUE(boxes.Shown().empty());
    EXPECT_EQ("STARTTLS で暗号化する", shown);
    const std::string accountrc = ReadFile(Settings() / "accountrc");
    for (const char* line : {"\nprotocol=3\n", "\nreceive_server=starttls.kelnet.test\n",
                             "\nimap_port=143\n", "\nssl_imap=2\n"}) {
        EXPECT_NE(std::string::npos, accountrc.find(line)) << line << "\n" << accountrc;
    }

    const auto run = testing_support::ReceiveAllUntilLoginOn(GetParam().command, home_.Path(),
                                                             "taro", "imap-login", "127.0.0.7");
    ASSERT_NE("", run.loginLine) << run.report;
    EXPECT_TRUE(testing_support::DovecotLog::OverTls(run.loginLine)) << run.report;
}

INSTANTIATE_TEST_SUITE_P(Programs, SylpheedRoad, testing::ValuesIn(kPrograms),
                         [](const testing::TestParamInfo<Program>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
