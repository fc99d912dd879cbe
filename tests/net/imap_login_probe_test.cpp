// The IMAP login probe against scripted servers on loopback, well-behaved and hostile, and
// against the local provider's Dovecot in clear and over TLS.

#include "net/imap_login_probe.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/text/text.h"
#include "tests/support/dovecot_log.h"
#include "tests/support/local_provider.h"
#include "tests/support/probe_login_in_log.h"
#include "tests/support/pump_until.h"
#include "tests/support/scripted_server.h"

using namespace testing_support;
using namespace std::chrono_literals;
using Lines = std::vector<std::string>;
using std::chrono::milliseconds;

namespace {

// The values compared with ImapLoginProbe(...).result.
constexpr int kConfirmed = 0, kRefused = 1, kNoDialogue = 2;
// 1 << 20 is 1,048,576 bytes, which makes a one-line greeting the probe must answer with
// kNoDialogue.
const std::string kMegabyte(1 << 20, 'x');
// Holds a NUL byte, so the table builds it from sizeof minus the terminator; as a C string it
// would end at that NUL.
constexpr char kGarbage[] = "\x00\xff\x1b[2J garbage\r\n";
const std::string kGreeting = "* OK [CAPABILITY IMAP4rev1 LITERAL+ AUTH=PLAIN] Dovecot ready.\r\n";
// The untagged capability line, then the tagged a1 OK that completes the client's first command.
const std::string kCapability = "* CAPABILITY IMAP4rev1 LITERAL+ AUTH=PLAIN\r\na1 OK Done.\r\n";
// The exact lines the server must record for a whole dialogue, tags a1 to a3 in order, with both
// login fields quoted.
const Lines kWholeDialogue = {"a1 CAPABILITY", "a2 LOGIN \"taro\" \"Taro-2026\"", "a3 LOGOUT"};

// The deadline counts from this call, so the bound covers the whole probe; it defaults to 5
// seconds.
ImapLogin LoginAt(std::uint16_t port, milliseconds bound = 5000ms) {
    ImapLogin login;
    login.host = u"127.0.0.1";
    login.port = port;
    login.user = u"taro";
    login.password = u"Taro-2026";
    login.deadline = std::chrono::steady_clock::now() + bound;
    return login;
}

}  // namespace

// Only NO in answer to LOGIN refuses the login; every other way the dialogue can fail says
// that the server did not hold it, within the deadline.
TEST(ImapLoginProbe, FollowsTheDialogueAndTellsARefusedPasswordFromABrokenServer) {
    // The bound serves both as the probe's deadline and, plus 500 ms, as the limit on how long the
    // probe may take. For the default, that limit is 3500 ms.
    struct Dialogue {
        const char* name;
        std::vector<ServerStep> server;
        int result;
        Lines clientSent;
        milliseconds bound = 3000ms;
    };
    // The Flood cases are given 1 << 30 (1,073,741,824) as their size, so they pass only if the
    // probe stops reading by itself. The two silent cases use 500 ms, which shows that the
    // deadline alone ends the wait.
    const Dialogue dialogues[] = {
        {"full success",
         {Send(kGreeting), Expect(), Send(kCapability), Expect(), Send("a2 OK Logged in\r\n"),
          Expect(), Send("* BYE Logging out\r\na3 OK Logout completed.\r\n"), Close()},
         kConfirmed,
         kWholeDialogue},
        {"NO after LOGIN: refused, no logout",
         {Send(kGreeting), Expect(), Send(kCapability), Expect(),
          Send("a2 NO [AUTHENTICATIONFAILED] Authentication failed.\r\n")},
         kRefused,
         {"a1 CAPABILITY", "a2 LOGIN \"taro\" \"Taro-2026\""}},
        {"BAD after LOGIN",
         {Send(kGreeting), Expect(), Send(kCapability), Expect(), Send("a2 BAD what\r\n")},
         kNoDialogue,
         {"a1 CAPABILITY", "a2 LOGIN \"taro\" \"Taro-2026\""}},
        {"LOGINDISABLED: no password sent",
         {Send(kGreeting), Expect(),
          Send("* CAPABILITY IMAP4rev1 LOGINDISABLED\r\na1 OK Done.\r\n")},
         kNoDialogue,
         {"a1 CAPABILITY"}},
        {"BYE as the greeting", {Send("* BYE busy\r\n")}, kNoDialogue, {}},
        {"a POP3 greeting", {Send("+OK ready\r\n")}, kNoDialogue, {}},
        {"greeting in two parts",
         {Send("* OK IMAP "), Pause(300), Send("ready\r\n"), Expect(), Send(kCapability), Expect(),
          Send("a2 OK\r\n"), Expect(), Send("a3 OK\r\n")},
         kConfirmed,
         kWholeDialogue},
        {"every reply dripped a byte at a time",
         {Drip("* OK ready\r\n", 5), Expect(), Drip("a1 OK\r\n", 5), Expect(),
          Drip("a2 NO no\r\n", 5)},
         kRefused,
         {"a1 CAPABILITY", "a2 LOGIN \"taro\" \"Taro-2026\""}},
        {"another tag in answer",
         {Send(kGreeting), Expect(), Send("a9 OK\r\n")},
         kNoDialogue,
         {"a1 CAPABILITY"}},
        {"closed before the logout reply",
         {Send(kGreeting), Expect(), Send(kCapability), Expect(), Send("a2 OK\r\n"), Expect(),
          Close()},
         kNoDialogue,
         kWholeDialogue},
        {"closed in the middle of the greeting", {Send("* OK rea"), Close()}, kNoDialogue, {}},
        {"reset after LOGIN",
         {Send(kGreeting), Expect(), Send(kCapability), Expect(), Reset()},
         kNoDialogue,
         {"a1 CAPABILITY", "a2 LOGIN \"taro\" \"Taro-2026\""}},
        {"reset before the greeting", {Reset()}, kNoDialogue, {}},
        {"garbage", {Send(std::string(kGarbage, sizeof kGarbage - 1))}, kNoDialogue, {}},
        {"a 1 MB greeting", {Send("* OK " + kMegabyte + "\r\n")}, kNoDialogue, {}},
        {"an endless line after CAPABILITY",
         {Send(kGreeting), Expect(), Send("* CAPABILITY"), Flood("x", std::size_t(1) << 30)},
         kNoDialogue,
         {"a1 CAPABILITY"}},
        {"endless untagged lines after CAPABILITY",
         {Send(kGreeting), Expect(), Flood("* CAPABILITY IMAP4rev1\r\n", std::size_t(1) << 30)},
         kNoDialogue,
         {"a1 CAPABILITY"}},
        {"silent", {}, kNoDialogue, {}, 500ms},
        {"a greeting, then silence", {Send(kGreeting)}, kNoDialogue, {"a1 CAPABILITY"}, 500ms},
        {"replies dripped past the deadline",
         {Drip("* OK ready\r\n", 200), Expect(), Drip("a1 OK\r\n", 200), Expect(),
          Drip("a2 OK\r\n", 200)},
         kNoDialogue,
         {"a1 CAPABILITY", "a2 LOGIN \"taro\" \"Taro-2026\""},
         4000ms},
    };
    // Each case gets a fresh server on its own port.
    for (const Dialogue& dialogue : dialogues) {
        ScriptedServer server(dialogue.server);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(dialogue.result, ImapLoginProbe(LoginAt(server.Port(), dialogue.bound)).result)
            << dialogue.name;
        // Checks that the probe returned within its bound, not only with the right result.
        EXPECT_LT(std::chrono::steady_clock::now() - start, dialogue.bound + 500ms)
            << dialogue.name;
        // Compared exactly, so any extra command fails the case, such as a LOGOUT after NO or a
        // LOGIN after LOGINDISABLED.
        EXPECT_EQ(dialogue.clientSent, server.Lines()) << dialogue.name;
    }
}

// Names and passwords go as IMAP quoted strings; what cannot stand in one is not sent.
TEST(ImapLoginProbe, QuotesTheLoginAndRefusesWhatCannotBeQuoted) {
    {
        ScriptedServer server(
            {Send(kGreeting), Expect(), Send(kCapability), Expect(), Send("a2 NO no\r\n")});
        ImapLogin login = LoginAt(server.Port());
        // A quote, a backslash and a space.
        login.password = u"a\"b\\c d";
        EXPECT_EQ(kRefused, ImapLoginProbe(login).result);
        // Each quote and backslash gets a backslash in front, so a"b\c d goes as "a\"b\\c d".
        EXPECT_EQ((Lines{"a1 CAPABILITY", "a2 LOGIN \"taro\" \"a\\\"b\\\\c d\""}), server.Lines());
    }
    // Japanese text and a CR LF cannot be quoted. The probe reports kRefused, and the server sees
    // no connection at all.
    for (const std::u16string password : {u"パスワード", u"a\r\nb"}) {
        ScriptedServer server({Send(kGreeting)});
        ImapLogin login = LoginAt(server.Port());
        login.password = password;
        EXPECT_EQ(kRefused, ImapLoginProbe(login).result);
        EXPECT_FALSE(server.ClientConnected()) << platform::ToUtf8(password);
    }
}

TEST(ImapLoginProbe, AgainstDovecotLogsInInClearAndOverTlsOnlyWhereTheCertificateHolds) {
    // Skips when the local provider's Dovecot is not there.
    SKIP_WITHOUT_LOCAL_PROVIDER();
    struct Login {
        std::u16string host;
        std::uint16_t port;
        bool secure;
        std::u16string user, password;
        int result;
        // Only the untrusted host expects a TLS failure; every other login expects kNone.
        platform::TlsFailure failure = platform::TlsFailure::kNone;
    };
    // Each host is tried with its right password and with the same password starting in lower
    // case; only the first is confirmed. The untrusted host never reaches the login.
    const Login logins[] = {
        {u"pop.tk.kelnet.test", IMAP_PORT, false, u"taro", u"Taro-2026", kConfirmed},
        {u"pop.tk.kelnet.test", IMAP_PORT, false, u"taro", u"taro-2026", kRefused},
        {u"mail.biz.kelnet.test", IMAP_TLS_PORT, true, u"hanako@biz.kelnet.test", u"Hanako-2026",
         kConfirmed},
        {u"mail.biz.kelnet.test", IMAP_TLS_PORT, true, u"hanako@biz.kelnet.test", u"hanako-2026",
         kRefused},
        {u"untrusted.kelnet.test", IMAP_TLS_PORT, true, u"taro", u"Taro-2026", kNoDialogue,
         platform::TlsFailure::kUntrusted},
    };
    for (const Login& login : logins) {
        // Identifies the login in failure messages.
        const std::string name =
            platform::ToUtf8(login.user + u":" + login.password + u"@" + login.host);
        // Made for each login before the probe and passed afterwards to ExpectProbeLoginInLog.
        DovecotLog log;
        ImapLogin probe;
        probe.host = login.host;
        probe.port = login.port;
        probe.secure = login.secure;
        probe.user = login.user;
        probe.password = login.password;
        // A fixed 10 seconds, longer than the scripted cases, for a real server and its TLS
        // handshake.
        probe.deadline = std::chrono::steady_clock::now() + 10s;
        const ImapLoginOutcome outcome = ImapLoginProbe(probe);
        EXPECT_EQ(login.result, outcome.result) << name;
        // The TLS proof the probe reports, kUntrusted for the untrusted certificate.
        EXPECT_EQ(login.failure, outcome.proof.tls) << name;
        // Passes whether the login should have succeeded, so the log check knows which outcome to
        // look for.
        ExpectProbeLoginInLog(log, platform::ToUtf8(login.user), login.result == kConfirmed,
                              "imap-login", login.secure, name);
    }
}
