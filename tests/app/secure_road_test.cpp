// The new-account road against the local provider where the provider offers encrypted
// connections: the confirmation says so, and the account is written with the secure servers,
// ports and switches; where the secure servers cannot be proven, the error screen, no account,
// and no password crosses any connection.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/win32_errors.h"
#include "platform/files/windows_environment.h"
#include "platform/registry/registry_hive.h"
#include "platform/registry/registry_tree.h"
#include "platform/text/text.h"
#include "stores/outlook_express/oe_account_manager.h"
#include "stores/smtp_account.h"
#include "stores/store_results.h"
#include "tests/support/dialog_driver.h"
#include "tests/support/dovecot_log.h"
#include "tests/support/local_provider.h"
#include "tests/support/pump_until.h"
#include "tests/support/wizard_under_test.h"
#include "tests/support/x_input.h"

using testing_support::DovecotLog;
using testing_support::MessageBoxRecorder;
using testing_support::MouseClick;
using testing_support::PumpUntil;
using testing_support::TypeAccountInput;

namespace {

constexpr std::u16string_view kAccounts =
    u"Software\\Microsoft\\Internet Account Manager\\Accounts";

class SecureRoad : public testing::Test {
  protected:
    void SetUp() override {
        SKIP_WITHOUT_LOCAL_PROVIDER();
        platform::WindowsEnvironment::Current().SetVersion({6, 1});
        COEAccountManager store;
        CSmtpAccountList accounts;
        store.EnumAccounts(accounts);
        for (const auto& account : accounts) store.DeleteAccount(account->name);
    }

    // The terms accepted, the store empty: Hanako's address, password and name typed in, and
    // 次へ; true once the confirmation shows.
    static bool ChecksHanako(WizardUnderTest& w) {
        return MouseClick(w, "#BtnApprove") && w.Shows("page3") &&
               TypeAccountInput(w, "hanako@biz.kelnet.test", "Hanako-2026", "Hanako Yamada") &&
               MouseClick(w, "#BtnCheck") && w.Shows("page4");
    }

    // The one account's value of each name in the hive, as text ("1", "995", a host name),
    // "-" for a value it lacks.
    static std::map<std::u16string, std::u16string> TheAccount() {
        std::map<std::u16string, std::u16string> values;
        platform::RegistryHive::Current()->Read([&](const platform::RegistryTree& tree) {
            const auto id = tree.Subkey(kAccounts, 0);
            const platform::RegistryKey* key =
                id ? tree.Find(std::u16string(kAccounts) + u'\\' + *id) : nullptr;
            for (const char16_t* name : {u"POP3 Server", u"POP3 Port", u"POP3 Secure Connection",
                                         u"SMTP Server", u"SMTP Port", u"SMTP Secure Connection"}) {
                const auto value = key ? key->FindValue(name) : std::nullopt;
                values[name] = !value ? u"-"
                               : value->type == platform::REG_DWORD
                                   ? platform::FromUtf8(std::to_string(value->dword))
                                   : value->text;
            }
            return platform::ERROR_SUCCESS;
        });
        return values;
    }

    // The lines of Dovecot's log since `log` began that record a login of Hanako.
    static std::vector<std::string> HanakosLogins(const DovecotLog& log) {
        std::vector<std::string> logins;
        std::istringstream lines(log.NewText());
        for (std::string line; std::getline(lines, line);) {
            if (line.find("Login: user=<hanako@biz.kelnet.test>") != std::string::npos)
                logins.push_back(line);
        }
        return logins;
    }
};

// Trusted secure servers: the check's two logins, POP3 and SMTP, run over TLS and the account
// gets the secure servers, ports and switches.
TEST_F(SecureRoad, TrustedSecureServersMakeTheAccountEncrypted) {
    const DovecotLog log;
    MessageBoxRecorder boxes;
    WizardUnderTest wizard([&](WizardUnderTest& w) {
        ASSERT_TRUE(ChecksHanako(w));
        EXPECT_EQ("SSL/TLS で暗号化する", w.Page("d_secure.textContent"));
        ASSERT_TRUE(MouseClick(w, "#BtnCreate"));
        ASSERT_TRUE(w.Shows("page5"));
    });
    wizard.DoModal();
    EXPECT_TRUE(boxes.Shown().empty());

    const std::vector<std::string> logins = HanakosLogins(log);
    ASSERT_EQ(2u, logins.size());
    for (const std::string& login : logins) EXPECT_TRUE(DovecotLog::OverTls(login)) << login;
    EXPECT_EQ(1, std::count_if(logins.begin(), logins.end(), [](const std::string& login) {
                  return login.find(" pop3-login: ") != std::string::npos;
              }));
    EXPECT_EQ(1, std::count_if(logins.begin(), logins.end(), [](const std::string& login) {
                  return login.find(" submission-login: ") != std::string::npos;
              }));
    EXPECT_EQ((std::map<std::u16string, std::u16string>{{u"POP3 Server", u"mail.biz.kelnet.test"},
                                                        {u"POP3 Port", u"995"},
                                                        {u"POP3 Secure Connection", u"1"},
                                                        {u"SMTP Server", u"smtp.biz.kelnet.test"},
                                                        {u"SMTP Port", u"465"},
                                                        {u"SMTP Secure Connection", u"1"}}),
              TheAccount());
}

// Secure servers that cannot be proven, though plain POP3 on 110 would take the password: the
// error screen names the secure server, Dovecot sees no login at all, and no account is made.
TEST_F(SecureRoad, SecureServersThatCannotBeProvenEndOnTheErrorScreenWithNoLogin) {
    struct Case {
        const char* secureHost;
        // The start of the error screen's text: the POP3 or the SMTP secure host, whichever
        // failed first, names its port after it.
        const char* shown;
    };
    const Case cases[] = {
        {"untrusted.kelnet.test",
         "・メールサーバ(untrusted.kelnet.test)の証明書を確認できませんでした（ポート "},
        // Nothing listens there: the connections are reset at once.
        {"refused.kelnet.test",
         "・暗号化された接続用のメールサーバ(refused.kelnet.test)に接続できませんでした。\n"
         "ポート "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.secureHost);
        SetUp();  // an empty store again
        const DovecotLog log;
        MessageBoxRecorder boxes;
        std::string pane;
        WizardUnderTest wizard([&](WizardUnderTest& w) {
            const std::string host = std::string("'") + c.secureHost + "'";
            ASSERT_TRUE(
                w.Do("const table = getServerParam; getServerParam = a => "
                     "Object.assign(table(a), {popserver_s: " +
                     host + ", imapserver_s: " + host + ", smtpserver_s: " + host + "});"));
            ASSERT_TRUE(MouseClick(w, "#BtnApprove") && w.Shows("page3"));
            ASSERT_TRUE(
                TypeAccountInput(w, "hanako@biz.kelnet.test", "Hanako-2026", "Hanako Yamada"));
            ASSERT_TRUE(MouseClick(w, "#BtnCheck"));
            ASSERT_TRUE(w.Shows("page_error"));
            pane = w.Page("document.getElementById('errpane').innerText");
        });
        wizard.DoModal();
        EXPECT_TRUE(boxes.Shown().empty());
        EXPECT_EQ(0u, pane.rfind(c.shown, 0)) << pane;
        EXPECT_NE(std::string::npos, pane.find("別のネットワークでお試しいただくか")) << pane;
        EXPECT_NE(std::string::npos, pane.find("ネットワーク設定の情報")) << pane;
        // The check's connections have ended; none of them logged in.
        testing_support::WaitUntil(
            [&] { return log.NewText().find("Disconnected") != std::string::npos; },
            std::chrono::seconds(10));
        EXPECT_EQ(std::vector<std::string>{}, HanakosLogins(log)) << log.NewText();
        EXPECT_EQ("", log.AuthFailureLine("hanako@biz.kelnet.test"));
        EXPECT_EQ(u"-", TheAccount()[u"POP3 Server"]);
    }
}

// An overwrite from the list runs no check of its own: after a check that proved TLS, the
// customer goes back and overwrites a listed account instead, and that account stays plain,
// as its confirmation says.
TEST_F(SecureRoad, AnOverwriteFromTheListAfterAProvenCheckStaysPlain) {
    NewAccountSettings listed;
    listed.accountName = u"はなこ";
    listed.email = listed.userName = u"hanako@biz.kelnet.test";
    listed.displayName = u"Hanako Yamada";
    listed.popServer = u"mail.biz.kelnet.test";
    listed.smtpServer = u"smtp.biz.kelnet.test";
    listed.password = u"Hanako-2026";
    listed.smtpAuth = 1;
    ASSERT_EQ(STORE_OK, COEAccountManager().CreateAccount(listed, true));
    MessageBoxRecorder boxes;
    WizardUnderTest wizard([&](WizardUnderTest& w) {
        ASSERT_TRUE(MouseClick(w, "#BtnApprove"));
        ASSERT_TRUE(w.Shows("page2"));
        ASSERT_TRUE(MouseClick(w, "#page2 .subwnd2 .ButtonL"));
        ASSERT_TRUE(w.Shows("page3"));
        ASSERT_TRUE(TypeAccountInput(w, "hanako@biz.kelnet.test", "Hanako-2026", "Hanako Yamada"));
        ASSERT_TRUE(MouseClick(w, "#BtnCheck"));
        ASSERT_TRUE(w.Shows("page4"));
        ASSERT_EQ("SSL/TLS で暗号化する", w.Page("d_secure.textContent"));
        ASSERT_TRUE(MouseClick(w, "#page4 .subwnd3 button"));  // «戻る
        ASSERT_TRUE(w.Shows("page2"));
        ASSERT_TRUE(MouseClick(w, "#btn_overwrite"));
        ASSERT_TRUE(w.Shows("page4"));
        EXPECT_EQ("暗号化しない", w.Page("d_secure.textContent"));
        ASSERT_TRUE(MouseClick(w, "#BtnCreate"));
        ASSERT_TRUE(w.Shows("page5"));
    });
    wizard.DoModal();
    EXPECT_TRUE(boxes.Shown().empty());

    auto values = TheAccount();
    EXPECT_EQ(u"mail.biz.kelnet.test", values[u"POP3 Server"]);
    EXPECT_EQ(u"-", values[u"POP3 Secure Connection"]);
    EXPECT_EQ(u"587", values[u"SMTP Port"]);
    EXPECT_EQ(u"-", values[u"SMTP Secure Connection"]);
}

}  // namespace
