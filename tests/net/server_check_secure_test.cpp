// The server check with the provider's secure hosts: TLS counts only where both secure hosts
// prove it with a verified certificate, the login then runs over it; everywhere else the
// check is the plain one, and no password crosses a TLS connection that did not verify.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "net/server_check_worker.h"
#include "tests/net/check_messages.h"
#include "tests/support/dovecot_log.h"
#include "tests/support/local_provider.h"
#include "tests/support/pump_until.h"
#include "tests/support/scripted_server.h"

using namespace testing_support;
using namespace std::chrono_literals;
using Lines = std::vector<std::string>;

namespace {

ServerCheckRequest ProviderRequest(std::u16string pop, std::u16string smtp,
                                   std::u16string popSecure, std::u16string smtpSecure,
                                   std::u16string user, std::u16string password,
                                   bool outlook = false) {
    ServerCheckRequest request;
    request.popserver = std::move(pop);
    request.smtpserver = std::move(smtp);
    request.popserverSecure = std::move(popSecure);
    request.smtpserverSecure = std::move(smtpSecure);
    request.popaccount = std::move(user);
    request.password = std::move(password);
    request.ignoreLoginOutcome = outlook;
    return request;
}

ServerTls TrustedCertificate() {
    return {LocalProviderDir() / "server.pem", LocalProviderDir() / "server.key"};
}

// Plain servers on 127.0.0.1 and secure ones for uss.kelnet.test (127.0.0.1 as well).
ServerCheckRequest LoopbackRequest(std::uint16_t pop, std::uint16_t smtp, std::uint16_t popSecure,
                                   std::uint16_t smtpSecure) {
    ServerCheckRequest request = ProviderRequest(u"127.0.0.1", u"127.0.0.1", u"uss.kelnet.test",
                                                 u"uss.kelnet.test", u"taro", u"Taro-2026");
    request.popPort = pop;
    request.smtpPort = smtp;
    request.popSslPort = popSecure;
    request.smtpSslPort = smtpSecure;
    return request;
}

const std::vector<ServerStep> kPop3Success = {
    Send("+OK ready\r\n"), Expect(), Send("+OK\r\n"),    Expect(),
    Send("+OK\r\n"),       Expect(), Send("+OK bye\r\n")};

}  // namespace

TEST(ServerCheckSecure, AgainstTheProviderTlsCountsOnlyWhereBothSecureHostsProveIt) {
    SKIP_WITHOUT_LOCAL_PROVIDER();
    enum Login { kOverTls, kInClear, kNone };
    struct Case {
        const char* name;
        ServerCheckRequest request;
        CheckMessage expected;
        Login login;
        std::chrono::seconds limit = 12s;
    };
    const Case cases[] = {
        {"biz: TLS on both secure hosts",
         ProviderRequest(u"mail.biz.kelnet.test", u"smtp.biz.kelnet.test", u"mail.biz.kelnet.test",
                         u"smtp.biz.kelnet.test", u"hanako@biz.kelnet.test", u"Hanako-2026"),
         {CHECK_OK, false, u"", true},
         kOverTls},
        {"biz: wrong password over TLS",
         ProviderRequest(u"mail.biz.kelnet.test", u"smtp.biz.kelnet.test", u"mail.biz.kelnet.test",
                         u"smtp.biz.kelnet.test", u"hanako@biz.kelnet.test", u"hanako-2026"),
         {CHECK_LOGIN_FAILED, false, u""},
         kNone},
        {"biz, Outlook: no login, TLS still proven",
         ProviderRequest(u"mail.biz.kelnet.test", u"smtp.biz.kelnet.test", u"mail.biz.kelnet.test",
                         u"smtp.biz.kelnet.test", u"hanako@biz.kelnet.test", u"wrong", true),
         {CHECK_OK, false, u"", true},
         kNone},
        {"tk: nothing on 995 and 465",
         ProviderRequest(u"pop.tk.kelnet.test", u"smtp.tk.kelnet.test", u"pop.tk.kelnet.test",
                         u"smtp.tk.kelnet.test", u"taro", u"Taro-2026"),
         {CHECK_OK, false, u""},
         kInClear},
        {"secure hosts with a self-signed certificate",
         ProviderRequest(u"pop.tk.kelnet.test", u"smtp.tk.kelnet.test", u"untrusted.kelnet.test",
                         u"untrusted.kelnet.test", u"taro", u"Taro-2026"),
         {CHECK_OK, false, u""},
         kInClear},
        {"only the POP secure host verifies",
         ProviderRequest(u"mail.biz.kelnet.test", u"smtp.biz.kelnet.test", u"mail.biz.kelnet.test",
                         u"untrusted.kelnet.test", u"hanako@biz.kelnet.test", u"Hanako-2026"),
         {CHECK_OK, false, u""},
         kInClear},
        {"only the SMTP secure host verifies",
         ProviderRequest(u"pop.tk.kelnet.test", u"smtp.tk.kelnet.test", u"untrusted.kelnet.test",
                         u"smtp.biz.kelnet.test", u"taro", u"Taro-2026"),
         {CHECK_OK, false, u""},
         kInClear},
        // One secure host that fails at once decides without waiting for the other.
        {"Outlook: secure SMTP refused, secure POP blackholed",
         ProviderRequest(u"pop.tk.kelnet.test", u"smtp.tk.kelnet.test", u"blackhole.kelnet.test",
                         u"refused.kelnet.test", u"taro", u"wrong", true),
         {CHECK_OK, false, u""},
         kNone,
         2s},
        {"secure hosts blackholed",
         ProviderRequest(u"pop.tk.kelnet.test", u"smtp.tk.kelnet.test", u"blackhole.kelnet.test",
                         u"blackhole.kelnet.test", u"taro", u"Taro-2026"),
         {CHECK_OK, false, u""},
         kInClear},
    };
    for (const Case& c : cases) {
        DovecotLog log;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(std::vector<CheckMessage>{c.expected}, RunServerCheck(c.request)) << c.name;
        EXPECT_LT(std::chrono::steady_clock::now() - start, c.limit) << c.name;
        const std::string user = platform::ToUtf8(c.request.popaccount);
        if (c.login != kNone) {
            ASSERT_TRUE(WaitUntil([&] { return !log.LoginLine(user).empty(); }, 10s))
                << c.name << "\n"
                << log.NewText();
            EXPECT_EQ(c.login == kOverTls, DovecotLog::OverTls(log.LoginLine(user)))
                << c.name << "\n"
                << log.LoginLine(user);
        } else {
            // The end of the connections is written after any login they had.
            EXPECT_TRUE(WaitUntil(
                [&] { return log.NewText().find("Disconnected") != std::string::npos; }, 10s));
            EXPECT_EQ("", log.LoginLine(user)) << c.name;
        }
        // Nobody logs in over a TLS connection that did not verify.
        if (c.login != kOverTls) EXPECT_EQ("", log.AnyTlsLoginLine()) << c.name;
    }
}

// A dialogue over TLS that is lost after its handshake leaves the login to the plain one.
TEST(ServerCheckSecure, ALoginOverTlsLostAfterTheHandshakeFallsBackToThePlainLogin) {
    SKIP_WITHOUT_LOCAL_PROVIDER();
    ScriptedServer pop(kPop3Success, 2);  // the port probe, then the login
    ScriptedServer smtp({});
    ScriptedServer popSecure({Send("+OK ready\r\n"), Expect(), Close()}, TrustedCertificate());
    ScriptedServer smtpSecure({Send("220 ready\r\n")}, TrustedCertificate());
    EXPECT_EQ((std::vector<CheckMessage>{{CHECK_OK, false, u""}}),
              RunServerCheck(
                  LoopbackRequest(pop.Port(), smtp.Port(), popSecure.Port(), smtpSecure.Port())));
    EXPECT_EQ((Lines{"user taro", "pass Taro-2026", "quit"}), pop.Lines());
    EXPECT_EQ(Lines{"user taro"}, popSecure.Lines());
    EXPECT_EQ(Lines{}, smtpSecure.Lines()) << "nothing is said to the SMTP server";
}

// Slow: every port takes the connection and says nothing, the secure ones in the middle of
// the handshake: the check still answers within 16 seconds, the secure servers having
// heard nothing.
TEST(ServerCheckSecureSlow, SilentServersOnEveryPortAnswerWithinSixteenSeconds) {
    SKIP_WITHOUT_LOCAL_PROVIDER();
    ServerTls stalled = TrustedCertificate();
    stalled.handshakeBytes = 100;
    ScriptedServer pop({}, 2);
    ScriptedServer smtp({});
    ScriptedServer popSecure({Send("+OK\r\n")}, stalled);
    ScriptedServer smtpSecure({Send("220 ready\r\n")}, stalled);
    const auto start = std::chrono::steady_clock::now();
    const std::u16string text = u"・メールサーバ(127.0.0.1)に接続できませんでした。<br>ポート " +
                                platform::FromUtf8(std::to_string(pop.Port())) +
                                u" で通信できません。\n";
    EXPECT_EQ((std::vector<CheckMessage>{{CHECK_SERVER_UNREACHABLE, true, text}}),
              RunServerCheck(
                  LoopbackRequest(pop.Port(), smtp.Port(), popSecure.Port(), smtpSecure.Port())));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 16s);
    popSecure.Release();
    smtpSecure.Release();
    EXPECT_EQ(Lines{}, popSecure.Lines());
    EXPECT_EQ(0, popSecure.Handshakes());
    EXPECT_EQ(Lines{}, pop.Lines());
}
