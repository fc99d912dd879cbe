// The SMTP login probe against scripted servers on loopback, well-behaved and hostile, with
// and without STARTTLS, and against the local provider's Dovecot submission service.

#include "net/smtp_login_probe.h"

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

// The values of outcome.result, compared as plain ints: confirmed, refused, no dialogue held (also
// the result where credentials were withheld for TLS or clear-text reasons), and no AUTH offered.
constexpr int kConfirmed = 0, kRefused = 1, kNoDialogue = 2, kNotOffered = 3;
constexpr char kGarbage[] = "\x00\xff\x1b[2J garbage\r\n";
const std::string kGreeting = "220 smtp.tk.kelnet.test ESMTP ready\r\n";
// EHLO replies in multi-line form, with 250- on every line but the last. The first offers AUTH;
// the second offers STARTTLS and no AUTH.
const std::string kEhloAuth =
    "250-smtp.tk.kelnet.test\r\n250-8BITMIME\r\n250-AUTH PLAIN LOGIN\r\n250 SIZE 1000\r\n";
const std::string kEhloStartTls = "250-smtp.tk.kelnet.test\r\n250-STARTTLS\r\n250 8BITMIME\r\n";
// "\0taro\0Taro-2026", "taro" and "Taro-2026" in base64.
const std::string kAuthPlain = "AUTH PLAIN AHRhcm8AVGFyby0yMDI2";
// The client names itself by its loopback address literal. Every row that gets past the greeting
// expects this line first.
const std::string kEhlo = "EHLO [127.0.0.1]";

// Appends more to a copy of first, so the step lists above can be chained without being changed.
std::vector<ServerStep> Then(std::vector<ServerStep> first, const std::vector<ServerStep>& more) {
    first.insert(first.end(), more.begin(), more.end());
    return first;
}

// Greeting, EHLO offering STARTTLS, STARTTLS accepted: the handshake comes next.
const std::vector<ServerStep> kUpgrade = {Send(kGreeting), Expect(), Send(kEhloStartTls), Expect(),
                                          Send("220 Go ahead\r\n")};
// EHLO offering AUTH, AUTH accepted, QUIT.
const std::vector<ServerStep> kLogin = {Expect(), Send(kEhloAuth),
                                        Expect(), Send("235 2.7.0 Authentication successful\r\n"),
                                        Expect(), Send("221 Bye\r\n")};

// Certificate and key are read from files named after name in the local provider folder.
// handshakeBytes defaults to the largest size_t; the stall row passes 0.
ServerTls UpgradeCertificate(const std::string& name,
                             std::size_t handshakeBytes = std::size_t(-1)) {
    ServerTls tls{LocalProviderDir() / (name + ".pem"), LocalProviderDir() / (name + ".key"),
                  handshakeBytes};
    // TLS begins at the StartTls step of the script rather than with the connection, as STARTTLS
    // needs.
    tls.fromFirstByte = false;
    return tls;
}

}  // namespace

// Only 535 in answer to AUTH refuses the login; every other way the dialogue can fail says
// that the server did not hold it, within the deadline. A server that offers STARTTLS gets
// the credentials over the upgraded connection, its certificate verified, or not at all.
TEST(SmtpLoginProbe, FollowsTheDialogueAndSendsTheCredentialsOnlyWhereTheyAreDue) {
    SKIP_WITHOUT_LOCAL_PROVIDER();  // the certificates
    struct Dialogue {
        const char* name;
        std::vector<ServerStep> server;
        int result;
        Lines clientSent;
        bool startTls = false;
        platform::TlsFailure failure = platform::TlsFailure::kNone;
        ServerTls tls = {};
        bool mayLogInClear = true;
        // Serves both as the probe's deadline and, plus half a second, as the limit on its running
        // time. The silent, stalled and dripping rows shorten it.
        milliseconds bound = 3000ms;
    };
    const std::string login = "AUTH LOGIN";
    // The "STARTTLS refused" row shows there is no fallback: the script would accept AUTH in
    // clear, yet the client sends nothing after STARTTLS. In the AUTH LOGIN row the user and
    // password go as separate lines after the two 334 prompts.
    const Dialogue dialogues[] = {
        {"accepted", Then({Send(kGreeting)}, kLogin), kConfirmed, {kEhlo, kAuthPlain, "QUIT"}},
        {"refused (535)",
         {Send(kGreeting), Expect(), Send(kEhloAuth), Expect(),
          Send("535 5.7.8 Authentication failed\r\n"), Expect(), Send("221 Bye\r\n")},
         kRefused,
         {kEhlo, kAuthPlain, "QUIT"}},
        {"AUTH LOGIN where PLAIN is not offered",
         {Send(kGreeting), Expect(), Send("250-smtp\r\n250 AUTH=LOGIN\r\n"), Expect(),
          Send("334 VXNlcm5hbWU6\r\n"), Expect(), Send("334 UGFzc3dvcmQ6\r\n"), Expect(),
          Send("235 ok\r\n"), Expect(), Send("221 Bye\r\n")},
         kConfirmed,
         {kEhlo, login, "dGFybw==", "VGFyby0yMDI2", "QUIT"}},
        {"no AUTH offered: no credentials",
         {Send(kGreeting), Expect(), Send("250-smtp\r\n250 8BITMIME\r\n"), Expect(),
          Send("221 Bye\r\n")},
         kNotOffered,
         {kEhlo, "QUIT"}},
        {"in clear where the caller forbids it: no credentials",
         Then({Send(kGreeting)}, kLogin),
         kNoDialogue,
         {kEhlo, "QUIT"},
         false,
         platform::TlsFailure::kNone,
         {},
         false},
        {"STARTTLS offered and upgraded",
         Then(Then(kUpgrade, {StartTls()}), kLogin),
         kConfirmed,
         {kEhlo, "STARTTLS", kEhlo, kAuthPlain, "QUIT"},
         true,
         platform::TlsFailure::kNone,
         UpgradeCertificate("server")},
        {"STARTTLS with a self-signed certificate: no credentials",
         Then(Then(kUpgrade, {StartTls()}), kLogin),
         kNoDialogue,
         {kEhlo, "STARTTLS"},
         true,
         platform::TlsFailure::kUntrusted,
         UpgradeCertificate("untrusted")},
        {"a stall in the upgrade: no credentials",
         Then(Then(kUpgrade, {StartTls()}), kLogin),
         kNoDialogue,
         {kEhlo, "STARTTLS"},
         true,
         platform::TlsFailure::kHandshake,
         UpgradeCertificate("server", 0),
         true,
         1500ms},
        {"STARTTLS refused: no credentials",
         {Send(kGreeting), Expect(), Send(kEhloStartTls), Expect(),
          Send("454 TLS not available\r\n"), Expect(), Send(kEhloAuth), Expect(),
          Send("235 ok\r\n")},
         kNoDialogue,
         {kEhlo, "STARTTLS"},
         true,
         platform::TlsFailure::kHandshake},
        {"a refusing greeting", {Send("554 go away\r\n")}, kNoDialogue, {}},
        {"EHLO refused", {Send(kGreeting), Expect(), Send("502 no\r\n")}, kNoDialogue, {kEhlo}},
        {"garbage", {Send(std::string(kGarbage, sizeof kGarbage - 1))}, kNoDialogue, {}},
        {"a reset after EHLO", {Send(kGreeting), Expect(), Reset()}, kNoDialogue, {kEhlo}},
        {"AUTH answered with neither 235 nor 535",
         {Send(kGreeting), Expect(), Send(kEhloAuth), Expect(), Send("454 try later\r\n")},
         kNoDialogue,
         {kEhlo, kAuthPlain}},
        {"endless continuation lines after EHLO",
         {Send(kGreeting), Expect(), Flood("250-x\r\n", std::size_t(1) << 30)},
         kNoDialogue,
         {kEhlo}},
        {"silent", {}, kNoDialogue, {}, false, platform::TlsFailure::kNone, {}, true, 500ms},
        {"replies dripped past the deadline",
         {Send(kGreeting), Expect(), Drip(kEhloAuth, 100)},
         kNoDialogue,
         {kEhlo},
         false,
         platform::TlsFailure::kNone,
         {},
         true,
         2000ms},
    };
    for (const Dialogue& dialogue : dialogues) {
        // A row with a certificate file gets a server able to switch to TLS; the others speak
        // plain text throughout.
        const bool upgrade = !dialogue.tls.certificateFile.empty();
        ScriptedServer server = upgrade ? ScriptedServer(dialogue.server, dialogue.tls)
                                        : ScriptedServer(dialogue.server);
        SmtpLogin probe;
        probe.host = u"uss.kelnet.test";
        probe.port = server.Port();
        probe.user = u"taro";
        probe.password = u"Taro-2026";
        probe.deadline = std::chrono::steady_clock::now() + dialogue.bound;
        const bool mayLogInClear = dialogue.mayLogInClear;
        // mayLogInClear is asked through a callable, and the lambda copies the row's flag.
        probe.mayLogInClear = [mayLogInClear] { return mayLogInClear; };
        const auto start = std::chrono::steady_clock::now();
        const SmtpLoginOutcome outcome = SmtpLoginProbe(probe);
        EXPECT_EQ(dialogue.result, outcome.result) << dialogue.name;
        EXPECT_EQ(dialogue.startTls, outcome.startTls) << dialogue.name;
        EXPECT_EQ(dialogue.failure, outcome.proof.tls) << dialogue.name;
        // proof.proven holds only when the login was confirmed over an upgraded connection. The
        // plain accepted row and the failed STARTTLS rows therefore expect false.
        EXPECT_EQ(dialogue.startTls && dialogue.result == kConfirmed, outcome.proof.proven)
            << dialogue.name;
        // The probe must return within its bound plus half a second, so a flood, a drip or a
        // silent server cannot hold it past the deadline.
        EXPECT_LT(std::chrono::steady_clock::now() - start, dialogue.bound + 500ms)
            << dialogue.name;
        server.Release();
        // The expected lists show how far each client went. For example, the untrusted certificate
        // row stops after STARTTLS without sending the second EHLO.
        EXPECT_EQ(dialogue.clientSent, server.Lines()) << dialogue.name;
    }
}

// What cannot stand on one line is not sent at all.
TEST(SmtpLoginProbe, RefusesALoginThatWouldBreakTheLineWithoutConnecting) {
    ScriptedServer server({Send(kGreeting)});
    SmtpLogin probe;
    probe.host = u"127.0.0.1";
    probe.port = server.Port();
    probe.user = u"taro";
    // The CR LF in the password would end the AUTH line early and turn the rest into a command of
    // its own.
    probe.password = u"a\r\nQUIT";
    probe.deadline = std::chrono::steady_clock::now() + 2s;
    // Such a login counts as refused, and the server never sees a connection.
    EXPECT_EQ(kRefused, SmtpLoginProbe(probe).result);
    EXPECT_FALSE(server.ClientConnected());
}

TEST(SmtpLoginProbe, AgainstDovecotLogsInOverTlsOrStartTlsWhereOfferedAndInClearElsewhere) {
    SKIP_WITHOUT_LOCAL_PROVIDER();
    struct Login {
        std::u16string host;
        std::uint16_t port;
        // True for port 465, where the connection is TLS from the start. The 587 rows begin in
        // plain text and upgrade only where STARTTLS is offered.
        bool secure;
        std::u16string user, password;
        int result;
        bool startTls = false;
        platform::TlsFailure failure = platform::TlsFailure::kNone;
    };
    // Each refused row differs from the confirmed row above it only in the case of the password's
    // first letter.
    const Login logins[] = {
        {u"smtp.tk.kelnet.test", 587, false, u"taro", u"Taro-2026", kConfirmed},
        {u"smtp.tk.kelnet.test", 587, false, u"taro", u"taro-2026", kRefused},
        {u"starttls.kelnet.test", 587, false, u"jiro", u"Jiro-2026", kConfirmed, true},
        {u"starttls-untrusted.kelnet.test", 587, false, u"jiro", u"Jiro-2026", kNoDialogue, true,
         platform::TlsFailure::kUntrusted},
        {u"smtp.biz.kelnet.test", 465, true, u"hanako@biz.kelnet.test", u"Hanako-2026", kConfirmed},
        {u"smtp.biz.kelnet.test", 465, true, u"hanako@biz.kelnet.test", u"hanako-2026", kRefused},
    };
    for (const Login& login : logins) {
        // The failure label joins user, password and host.
        const std::string name =
            platform::ToUtf8(login.user + u":" + login.password + u"@" + login.host);
        // A log reader for each login, made before its probe runs.
        DovecotLog log;
        SmtpLogin probe;
        probe.host = login.host;
        probe.port = login.port;
        probe.secure = login.secure;
        probe.user = login.user;
        probe.password = login.password;
        probe.deadline = std::chrono::steady_clock::now() + 10s;
        const SmtpLoginOutcome outcome = SmtpLoginProbe(probe);
        EXPECT_EQ(login.result, outcome.result) << name;
        EXPECT_EQ(login.startTls, outcome.startTls) << name;
        EXPECT_EQ(login.failure, outcome.proof.tls) << name;
        // The provider's log must show this user's submission login. Its success must match a
        // confirmed result, and its TLS state must match a connection that was secure from the
        // start or upgraded.
        ExpectProbeLoginInLog(log, platform::ToUtf8(login.user), login.result == kConfirmed,
                              "submission-login", login.secure || login.startTls, name);
    }
}
