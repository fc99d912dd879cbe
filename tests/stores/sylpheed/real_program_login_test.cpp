// What the Sylpheed and Claws Mail stores write, taken by the real programs: each store
// writes the customer's account into a home where the program never ran, and over the
// customer's account beside another; then the program, started with --receive-all on that
// home, logs in to the local provider's Dovecot with the saved password, without its setup
// assistant and without asking. The other account's lines stay as they were.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "platform/text/text.h"
#include "stores/account_replacement.h"
#include "stores/claws_mail/claws_mail_account_manager.h"
#include "stores/store_results.h"
#include "stores/sylpheed/sylpheed_account_manager.h"
#include "tests/support/local_provider.h"
#include "tests/support/real_sylpheed.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

struct Program {
    const char* name;
    const char* command;
    const char* settings;
    std::function<std::unique_ptr<SylpheedFamilyAccountManager>(const fs::path&)> store;
};

// The location as the program itself finds it for the environment ReceiveAllUntilLogin
// gives it.
SylpheedStoreLocation InHome(SylpheedStoreLocation location, const fs::path& home,
                             const char* socketName) {
    location.socket = home / socketName;
    return location;
}

const Program kPrograms[] = {
    {"Sylpheed", "sylpheed", ".sylpheed-2.0",
     [](const fs::path& home) {
         return std::make_unique<CSylpheedAccountManager>(
             InHome(SylpheedLocation(home), home, "tmp/sylpheed-socket"));
     }},
    {"ClawsMail", "claws-mail", ".claws-mail",
     [](const fs::path& home) {
         return std::make_unique<CClawsMailAccountManager>(
             InHome(ClawsMailLocation(home), home, "run/claws-socket"));
     }},
};

void PrintTo(const Program& program, std::ostream* out) { *out << program.name; }

// jiro's account, left out of "receive all", so that only taro's logs in.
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
    "password=Taro-2020\n";

NewAccountSettings Taro() {
    NewAccountSettings s;
    s.accountName = s.email = u"taro@tk.kelnet.test";
    s.displayName = u"山田 太郎";
    s.popServer = u"pop.tk.kelnet.test";
    s.smtpServer = u"smtp.tk.kelnet.test";
    s.userName = u"taro";
    s.password = u"Taro-2026";
    s.smtpAuth = 1;
    return s;
}

class RealProgramLogin : public testing::TestWithParam<Program> {
  protected:
    void SetUp() override {
        SKIP_WITHOUT_LOCAL_PROVIDER();
        if (!testing_support::MailProgramInstalled(GetParam().command)) {
            GTEST_SKIP() << "needs Debian's " << GetParam().command << " package";
        }
    }
    void Save() {
        const auto store = GetParam().store(home_.Path());
        ASSERT_EQ(STORE_OK, store->Open()) << platform::ToUtf8(store->FailureText());
        ASSERT_EQ(STORE_OK, ReplaceAccounts(*store, {{}, Taro(), true, false}))
            << platform::ToUtf8(store->FailureText());
        EXPECT_EQ(u"", store->PasswordNote());
    }

    TempFolder home_;
};

TEST_P(RealProgramLogin, ANewAccountWhereTheProgramNeverRan) {
    Save();
    const auto run =
        testing_support::ReceiveAllUntilLogin(GetParam().command, home_.Path(), "taro");
    EXPECT_NE("", run.loginLine) << run.report;
}

TEST_P(RealProgramLogin, AnOverwriteBesideAnotherAccount) {
    const fs::path settings = home_ / GetParam().settings;
    fs::create_directories(settings);
    WriteFile(settings / "accountrc", kJiro + kTaro);
    Save();
    std::string jiro = kJiro;
    jiro.replace(jiro.find("is_default=1"), 12, "is_default=0");
    const std::string written = ReadFile(settings / "accountrc");
    EXPECT_EQ(0u, written.find(jiro + "[Account: 2]\naccount_name=taro@tk.kelnet.test\n"))
        << written;
    const auto run =
        testing_support::ReceiveAllUntilLogin(GetParam().command, home_.Path(), "taro");
    EXPECT_NE("", run.loginLine) << run.report;
    // The program rewrote its file with its own keys; jiro's account is still in it.
    EXPECT_NE(std::string::npos,
              ReadFile(settings / "accountrc").find("account_name=じろうのメール\n"));
}

// Where the check proved the provider's secure servers: TLS from the first byte on 995, the
// certificate verified against the system's store (the test CA, in the provider's
// namespace), without the program asking.
TEST_P(RealProgramLogin, ASecureAccountLogsInOverTls) {
    NewAccountSettings s;
    s.accountName = s.email = u"hanako@biz.kelnet.test";
    s.popServer = u"pop.biz.kelnet.test";
    s.popServerSecure = u"mail.biz.kelnet.test";
    s.smtpServer = u"smtp.biz.kelnet.test";
    s.smtpServerSecure = u"smtp.biz.kelnet.test";
    s.userName = u"hanako@biz.kelnet.test";
    s.password = u"Hanako-2026";
    s.smtpAuth = 1;
    s.useSsl = 1;
    const auto store = GetParam().store(home_.Path());
    ASSERT_EQ(STORE_OK, store->Open());
    ASSERT_EQ(STORE_OK, ReplaceAccounts(*store, {{}, s, true, false}))
        << platform::ToUtf8(store->FailureText());
    const auto run = testing_support::ReceiveAllUntilLogin(GetParam().command, home_.Path(),
                                                           "hanako@biz.kelnet.test");
    EXPECT_TRUE(testing_support::DovecotLog::OverTls(run.loginLine)) << run.report;
}

// An IMAP account, and accounts on plain servers that offer STARTTLS (the test CA's
// certificate, verified without the program asking): the program logs in by the protocol and
// over the upgrade the store wrote, as Dovecot's login line shows.
TEST_P(RealProgramLogin, ImapAndStartTlsAccountsLogInAsTheCheckDid) {
    struct Case {
        const char* name;
        int protocol;
        const char16_t* host;
        const char* address;  // the host's
        int startTls;
        const char* loginService;  // the login line's service
    } const cases[] = {
        {"IMAP in clear", INCOMING_IMAP, u"pop.tk.kelnet.test", "127.0.0.1", 0, "imap-login"},
        {"POP3 with STARTTLS", INCOMING_POP3, u"starttls.kelnet.test", "127.0.0.7", 1,
         "pop3-login"},
        {"IMAP with STARTTLS", INCOMING_IMAP, u"starttls.kelnet.test", "127.0.0.7", 1,
         "imap-login"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder home;
        NewAccountSettings s = Taro();
        s.incomingProtocol = c.protocol;
        s.popServer = s.imapServer = c.host;
        s.incomingStartTls = c.startTls;
        const auto store = GetParam().store(home.Path());
        ASSERT_EQ(STORE_OK, store->Open());
        ASSERT_EQ(STORE_OK, ReplaceAccounts(*store, {{}, s, true, false}))
            << platform::ToUtf8(store->FailureText());
        const auto run = testing_support::ReceiveAllUntilLoginOn(GetParam().command, home.Path(),
                                                                 "taro", c.loginService, c.address);
        ASSERT_NE("", run.loginLine) << run.report;
        EXPECT_EQ(c.startTls != 0, testing_support::DovecotLog::OverTls(run.loginLine))
            << run.report;
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, RealProgramLogin, testing::ValuesIn(kPrograms),
                         [](const testing::TestParamInfo<Program>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
