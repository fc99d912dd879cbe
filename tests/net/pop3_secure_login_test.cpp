// The POP3 login over TLS against scripted TLS servers and against the local provider's
// Dovecot: the same dialogue as in clear, and nothing sent where TLS does not hold.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "net/pop3_login_probe.h"
#include "platform/text/text.h"
#include "tests/support/dovecot_log.h"
#include "tests/support/local_provider.h"
#include "tests/support/pump_until.h"
#include "tests/support/scripted_server.h"

using namespace testing_support;
using Lines = std::vector<std::string>;
using std::chrono::milliseconds;
using namespace std::chrono_literals;

namespace {

constexpr int kConfirmed = 0, kRefused = 1, kNoDialogue = 2;

// A certificate from the provider's folder: "server" (uss.kelnet.test, from the test CA that
// the namespace trusts), "expired" (the same, expired), "untrusted" (the same name,
// self-signed).
ServerTls Certificate(const std::string& name, std::size_t handshakeBytes = std::size_t(-1)) {
    return {LocalProviderDir() / (name + ".pem"), LocalProviderDir() / (name + ".key"),
            handshakeBytes};
}

}  // namespace

// Over TLS the dialogue and its outcomes are those of the plain login. Whatever goes wrong
// before the greeting (the handshake, the certificate, its name, a stall) sends nothing and
// says that TLS failed; a connection lost after the handshake is no dialogue, but TLS held.
TEST(Pop3SecureLogin, FollowsTheDialogueOverTlsAndSendsNothingWhereTlsFails) {
    SKIP_WITHOUT_LOCAL_PROVIDER();
    struct Dialogue {
        const char* name;
        ServerTls tls;
        std::u16string host;
        std::vector<ServerStep> server;
        int result;
        bool tlsFailed;
        Lines clientSent;
    };
    const Dialogue dialogues[] = {
        {"full success",
         Certificate("server"),
         u"uss.kelnet.test",
         {Send("+OK Dovecot ready.\r\n"), Expect(), Send("+OK\r\n"), Expect(),
          Send("+OK Logged in.\r\n"), Expect(), Send("+OK Logging out.\r\n"), Close()},
         kConfirmed,
         false,
         {"user taro", "pass Taro-2026", "quit"}},
        {"wrong password",
         Certificate("server"),
         u"uss.kelnet.test",
         {Send("+OK ready\r\n"), Expect(), Send("+OK\r\n"), Expect(),
          Send("-ERR [AUTH] Authentication failed.\r\n")},
         kRefused,
         false,
         {"user taro", "pass Taro-2026"}},
        {"replies dripped a byte a record",
         Certificate("server"),
         u"uss.kelnet.test",
         {Drip("+OK ready\r\n", 5), Expect(), Drip("+OK\r\n", 5), Expect(), Drip("-ERR no\r\n", 5)},
         kRefused,
         false,
         {"user taro", "pass Taro-2026"}},
        {"dropped right after the handshake",
         Certificate("server"),
         u"uss.kelnet.test",
         {Close()},
         kNoDialogue,
         false,
         {}},
        {"reset right after the handshake",
         Certificate("server"),
         u"uss.kelnet.test",
         {Reset()},
         kNoDialogue,
         false,
         {}},
        {"dropped after the user command",
         Certificate("server"),
         u"uss.kelnet.test",
         {Send("+OK\r\n"), Expect(), Close()},
         kNoDialogue,
         false,
         {"user taro"}},
        {"stalls before its first handshake byte",
         Certificate("server", 0),
         u"uss.kelnet.test",
         {Send("+OK\r\n"), Expect(), Send("+OK\r\n"), Expect()},
         kNoDialogue,
         true,
         {}},
        {"stalls in the middle of its first flight",
         Certificate("server", 200),
         u"uss.kelnet.test",
         {Send("+OK\r\n"), Expect(), Send("+OK\r\n"), Expect()},
         kNoDialogue,
         true,
         {}},
        {"self-signed certificate",
         Certificate("untrusted"),
         u"uss.kelnet.test",
         {Send("+OK\r\n"), Expect(), Send("+OK\r\n"), Expect()},
         kNoDialogue,
         true,
         {}},
        {"expired certificate",
         Certificate("expired"),
         u"uss.kelnet.test",
         {Send("+OK\r\n"), Expect(), Send("+OK\r\n"), Expect()},
         kNoDialogue,
         true,
         {}},
        {"certificate for another name",
         Certificate("server"),
         u"other.kelnet.test",
         {Send("+OK\r\n"), Expect(), Send("+OK\r\n"), Expect()},
         kNoDialogue,
         true,
         {}},
    };
    for (const Dialogue& dialogue : dialogues) {
        ScriptedServer server(dialogue.server, dialogue.tls);
        ASSERT_TRUE(server.Listening()) << dialogue.name;
        Pop3Session session;
        session.secureLimit = milliseconds(1500);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(dialogue.result, Pop3SecureLoginProbe(session, dialogue.host, u"taro",
                                                        u"Taro-2026", server.Port()))
            << dialogue.name;
        EXPECT_LT(std::chrono::steady_clock::now() - start, milliseconds(5000)) << dialogue.name;
        EXPECT_EQ(dialogue.tlsFailed, session.tlsFailed) << dialogue.name;
        server.Release();
        EXPECT_EQ(dialogue.clientSent, server.Lines()) << dialogue.name;
        EXPECT_EQ(dialogue.tlsFailed ? 0 : 1, server.Handshakes()) << dialogue.name;
    }
}

// Slow: a server that stalls in the handshake costs the connection bound, 10 seconds, no
// more.
TEST(Pop3SecureLoginSlow, AStallInTheHandshakeCostsTheConnectionBound) {
    SKIP_WITHOUT_LOCAL_PROVIDER();
    ScriptedServer server({Send("+OK\r\n")}, Certificate("server", 100));
    Pop3Session session;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(kNoDialogue,
              Pop3SecureLoginProbe(session, u"uss.kelnet.test", u"taro", u"x", server.Port()));
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, milliseconds(9900)) << "the wait was cut short";
    EXPECT_LT(waited, milliseconds(11000));
    EXPECT_TRUE(session.tlsFailed);
    server.Release();
    EXPECT_EQ(Lines{}, server.Lines());
}

TEST(Pop3SecureLogin, AgainstDovecotLogsInOverTlsOnlyWhereTheCertificateHolds) {
    SKIP_WITHOUT_LOCAL_PROVIDER();
    struct Login {
        std::u16string host, user, password;
        int result;
        bool tlsFailed;
    };
    const Login logins[] = {
        {u"mail.biz.kelnet.test", u"hanako@biz.kelnet.test", u"Hanako-2026", kConfirmed, false},
        {u"mail.biz.kelnet.test", u"hanako@biz.kelnet.test", u"hanako-2026", kRefused, false},
        // Its certificate signs itself.
        {u"untrusted.kelnet.test", u"taro", u"Taro-2026", kNoDialogue, true},
        // Nothing listens on 995 there: no TLS, but it did not fail as TLS.
        {u"pop.tk.kelnet.test", u"taro", u"Taro-2026", kNoDialogue, false},
    };
    for (const Login& login : logins) {
        const std::string name =
            platform::ToUtf8(login.user + u":" + login.password + u"@" + login.host);
        DovecotLog log;
        Pop3Session session;
        EXPECT_EQ(login.result,
                  Pop3SecureLoginProbe(session, login.host, login.user, login.password))
            << name;
        EXPECT_EQ(login.tlsFailed, session.tlsFailed) << name;
        const std::string user = platform::ToUtf8(login.user);
        if (login.result == kConfirmed) {
            EXPECT_TRUE(WaitUntil([&] { return !log.TlsLoginLine(user).empty(); }, 10s))
                << name << "\n"
                << log.NewText();
        } else if (login.host != u"pop.tk.kelnet.test") {
            // The connection's end is written after any login it had.
            EXPECT_TRUE(WaitUntil(
                [&] { return log.NewText().find("Disconnected") != std::string::npos; }, 10s))
                << name;
            EXPECT_EQ("", log.LoginLine(user)) << name << "\n" << log.NewText();
        }
    }
}
