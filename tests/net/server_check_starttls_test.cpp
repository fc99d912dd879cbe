// The server check where the provider names no secure hosts: a plain incoming server that
// offers STARTTLS gets the login over the upgraded connection, its certificate verified as
// over TLS, or no login at all; only a server that offers nothing is logged in to in clear.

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
#include "tests/support/scripted_smtp.h"

using namespace testing_support;
using namespace std::chrono_literals;
using Lines = std::vector<std::string>;

namespace {

// Ports appear in the expected texts as decimal digits, so every text built from a port goes
// through this conversion.
std::u16string Digits(std::uint16_t port) { return platform::FromUtf8(std::to_string(port)); }

const std::u16string kAdvice =
    u"暗号化された通信を確認できないため、パスワードを暗号化せずに送信することはしていません。\n"
    u"通信が遮断されているか、途中で妨害されている可能性があります。\n"
    u"別のネットワークでお試しいただくか、ご利用のプロバイダのサポートにお問い合わせください。\n";
const std::u16string kNoTls = u"暗号化の開始に応答がないか、暗号化された通信になりません。";
const std::u16string kUntrusted =
    u"サーバ証明書の発行元を確認できません（自己署名の証明書、または中間証明書の不足）。";
const std::u16string kExpired = u"サーバ証明書の有効期限が切れています。";
const std::u16string kWrongName = u"サーバ証明書が別のサーバ名に対するものです。";

// The error text for a certificate that did not verify: host, port and reason on one line, then a
// line end and the advice. For example, ("starttls-untrusted.kelnet.test", 110, kUntrusted) gives
// the text the Dovecot row "POP3, self-signed" expects.
std::u16string UnverifiedText(const std::u16string& host, std::uint16_t port,
                              const std::u16string& reason) {
    return u"・メールサーバ(" + host + u")の証明書を確認できませんでした（ポート " + Digits(port) +
           u"）。<br>" + reason + u"\n" + kAdvice;
}

// The default handshakeBytes is the largest size_t; the row "a stall in the upgrade" passes 0
// instead.
ServerTls UpgradeCertificate(const std::string& name,
                             std::size_t handshakeBytes = std::size_t(-1)) {
    ServerTls tls{LocalProviderDir() / (name + ".pem"), LocalProviderDir() / (name + ".key"),
                  handshakeBytes};
    // With fromFirstByte false, the server starts TLS at a StartTls() step in its script rather
    // than on connect, which is how an upgrade is scripted.
    tls.fromFirstByte = false;
    return tls;
}

// Greeting, CAPA reply listing STLS, then the reply to STLS; rows append StartTls() and kLogin.
// Each Expect() takes one client line, which is why "CAPA" and "STLS" open the heard lists.
const std::vector<ServerStep> kOffersStls = {Send("+OK ready\r\n"), Expect(),
                                             Send("+OK\r\nTOP\r\nSTLS\r\nUSER\r\n.\r\n"), Expect(),
                                             Send("+OK Begin TLS\r\n")};

// Takes the first list by value, so appending never changes a shared constant such as kOffersStls.
std::vector<ServerStep> Then(std::vector<ServerStep> first, const std::vector<ServerStep>& more) {
    first.insert(first.end(), more.begin(), more.end());
    return first;
}

// Starts with Expect(), not a greeting, because after an upgrade the client speaks first. The
// three pairs answer user, pass and quit, the heard lines of a full login.
const std::vector<ServerStep> kLogin = {Expect(),        Send("+OK\r\n"), Expect(),
                                        Send("+OK\r\n"), Expect(),        Send("+OK bye\r\n")};

}  // namespace

// POP3 against scripted servers: what the check shows, and what the server heard.
TEST(ServerCheckStartTls, APop3ServerThatOffersStlsGetsThePasswordOverItOrNotAtAll) {
    SKIP_WITHOUT_LOCAL_PROVIDER();
    // In expected, the texts "%", "%pop" and "%smtp" are markers the loop replaces with texts that
    // carry the ports the servers actually got.
    struct Row {
        const char* name;
        std::vector<ServerStep> server;
        ServerTls tls;
        std::u16string host;  // the POP server's name (127.0.0.1 under every name here)
        CheckMessage expected;
        Lines heard;
        // The SMTP server beside it offers STARTTLS, unless a row says otherwise.
        std::vector<ServerStep> smtp = SmtpStartTlsDialogue();
        Lines smtpHeard = {};
    };
    const std::u16string host = u"uss.kelnet.test";
    // What a server hears when the check stops right after the upgrade: no user and no pass.
    const Lines upgradeOnly = {"CAPA", "STLS"};
    const Row rows[] = {
        {"offered and upgraded",
         Then(Then(kOffersStls, {StartTls()}), kLogin),
         UpgradeCertificate("server"),
         host,
         {CHECK_OK, false, u"", false, true, true},
         {"CAPA", "STLS", "user taro", "pass Taro-2026", "quit"},
         SmtpStartTlsDialogue(),
         kSmtpStartTlsLoginSent},
        {"offered, self-signed",
         Then(Then(kOffersStls, {StartTls()}), kLogin),
         UpgradeCertificate("untrusted"),
         host,
         {CHECK_SERVER_UNREACHABLE, true, u"%"},
         upgradeOnly},
        {"offered, expired",
         Then(Then(kOffersStls, {StartTls()}), kLogin),
         UpgradeCertificate("expired"),
         host,
         {CHECK_SERVER_UNREACHABLE, true, u"%"},
         upgradeOnly},
        {"offered, for another name",
         Then(Then(kOffersStls, {StartTls()}), kLogin),
         UpgradeCertificate("server"),
         u"other.kelnet.test",
         {CHECK_SERVER_UNREACHABLE, true, u"%"},
         upgradeOnly},
        {"a stall in the upgrade",
         Then(Then(kOffersStls, {StartTls()}), kLogin),
         UpgradeCertificate("server", 0),
         host,
         {CHECK_SERVER_UNREACHABLE, true, u"%"},
         upgradeOnly},
        {"the upgrade refused",
         {Send("+OK ready\r\n"), Expect(), Send("+OK\r\nSTLS\r\n.\r\n"), Expect(),
          Send("-ERR not now\r\n"), Expect(), Send("+OK\r\n")},
         UpgradeCertificate("server"),
         host,
         {CHECK_SERVER_UNREACHABLE, true, u"%"},
         upgradeOnly},
        {"a reply in clear behind the upgrade's",
         {Send("+OK ready\r\n"), Expect(), Send("+OK\r\nSTLS\r\n.\r\n"), Expect(),
          Send("+OK Begin TLS\r\n+OK injected\r\n"), StartTls()},
         UpgradeCertificate("server"),
         host,
         {CHECK_SERVER_UNREACHABLE, true, u"%"},
         upgradeOnly},
        {"not offered, nor by the SMTP server",
         Then({Send("+OK ready\r\n"), Expect(), Send("+OK\r\nUSER\r\n.\r\n")}, kLogin),
         UpgradeCertificate("server"),
         host,
         {CHECK_OK, false, u""},
         {"CAPA", "user taro", "pass Taro-2026", "quit"},
         SmtpLoginDialogue(),
         kSmtpLoginSent},
        // The provider runs TLS: the incoming server that offers none gets no password in
        // clear when the SMTP server offers STARTTLS.
        {"not offered, but by the SMTP server",
         Then({Send("+OK ready\r\n"), Expect(), Send("+OK\r\nUSER\r\n.\r\n")}, kLogin),
         UpgradeCertificate("server"),
         host,
         {CHECK_SERVER_UNREACHABLE, true, u"%pop"},
         {"CAPA", "quit"},
         SmtpStartTlsDialogue(),
         kSmtpStartTlsLoginSent},
        // The provider runs TLS: the SMTP server that offers none gets no password in clear.
        {"offered and upgraded, the SMTP server offers no STARTTLS",
         Then(Then(kOffersStls, {StartTls()}), kLogin),
         UpgradeCertificate("server"),
         host,
         {CHECK_SERVER_UNREACHABLE, true, u"%smtp"},
         {"CAPA", "STLS", "user taro", "pass Taro-2026", "quit"},
         SmtpLoginDialogue(),
         {"EHLO [127.0.0.1]", "QUIT"}},
    };
    // One reason per row, in row order, used only where the text is "%". With ten rows and ten
    // entries, a new row needs an entry here too, or reasons[i++] reads past the array.
    const std::u16string reasons[] = {u"",    kUntrusted, kExpired, kWrongName, kNoTls,
                                      kNoTls, kNoTls,     u"",      u"",        u""};
    int i = 0;
    for (const Row& row : rows) {
        const std::u16string reason = reasons[i++];
        ScriptedServer pop(row.server, row.tls, 2);  // the port probe, then the dialogue
        ScriptedServer smtp(row.smtp, UpgradeCertificate("server"), 2);
        ServerCheckRequest request;
        request.popserver = row.host;
        request.smtpserver = host;
        request.popaccount = u"taro";
        request.password = u"Taro-2026";
        request.popPort = pop.Port();
        request.smtpPort = smtp.Port();
        // A short bound for the check; the timing check below allows one second over it.
        request.timeLimit = 3s;
        CheckMessage expected = row.expected;
        // For "offered, for another name" this yields host other.kelnet.test, the POP server's
        // port and kWrongName.
        if (expected.text == u"%") expected.text = UnverifiedText(row.host, pop.Port(), reason);
        // The incoming server offers no STARTTLS but the SMTP server does, so the text names the
        // POP port and says the outgoing side supports encryption.
        if (expected.text == u"%pop") {
            expected.text =
                u"・受信メールサーバ(uss.kelnet.test)が暗号化された通信（STARTTLS）を"
                u"提供していません（ポート " +
                Digits(pop.Port()) +
                u"）。<br>送信メールサーバは暗号化された通信に対応しています。\n" + kAdvice;
        }
        // The mirror case: the incoming side upgraded, the SMTP server offers nothing, so the SMTP
        // port is named.
        if (expected.text == u"%smtp") {
            expected.text =
                u"・送信メールサーバ(uss.kelnet.test)が暗号化された通信（STARTTLS）を"
                u"提供していません（ポート " +
                Digits(smtp.Port()) +
                u"）。<br>受信メールサーバは暗号化された通信に対応しています。\n" + kAdvice;
        }
        const auto start = std::chrono::steady_clock::now();
        // The whole vector is compared, so the check must return exactly one message.
        EXPECT_EQ(std::vector<CheckMessage>{expected}, RunServerCheck(request)) << row.name;
        EXPECT_LT(std::chrono::steady_clock::now() - start, 4s) << row.name;
        pop.Release();
        // A server that only heard upgradeOnly got neither the user nor the password, in clear or
        // over TLS.
        EXPECT_EQ(row.heard, pop.Lines()) << row.name;
        // Where the incoming side failed, the SMTP login beside it is not waited for.
        if (row.expected.code == CHECK_OK || !row.smtpHeard.empty())
            EXPECT_EQ(row.smtpHeard, smtp.Lines()) << row.name;
    }
}

// Against the local provider's Dovecot, POP3 and IMAP: the upgraded login, the refusal of a
// self-signed certificate with no login anywhere, and the plain login where nothing is
// offered.
TEST(ServerCheckStartTls, AgainstDovecotTheLoginRunsOverStartTlsWhereOffered) {
    SKIP_WITHOUT_LOCAL_PROVIDER();
    enum Login { kOverTls, kInClear, kNone };
    // Login says how the Dovecot log must show each login: over TLS, in clear, or absent.
    struct Case {
        const char* name;
        std::u16string host;
        bool imap;
        CheckMessage expected;
        Login login;
        // The SMTP server, and how the check logged in to it.
        std::u16string smtp = u"starttls.kelnet.test";
        Login smtpLogin = kOverTls;
    };
    const std::u16string untrusted = u"starttls-untrusted.kelnet.test";
    const std::u16string plain = u"smtp.tk.kelnet.test";
    const Case cases[] = {
        {"POP3, offered",
         u"starttls.kelnet.test",
         false,
         {CHECK_OK, false, u"", false, true, true},
         kOverTls},
        {"IMAP, offered",
         u"starttls.kelnet.test",
         true,
         {CHECK_OK, false, u"", false, true, true},
         kOverTls},
        {"POP3, self-signed",
         untrusted,
         false,
         {CHECK_SERVER_UNREACHABLE, true, UnverifiedText(untrusted, 110, kUntrusted)},
         kNone,
         untrusted,
         kNone},
        {"IMAP, self-signed",
         untrusted,
         true,
         {CHECK_SERVER_UNREACHABLE, true, UnverifiedText(untrusted, 143, kUntrusted)},
         kNone,
         untrusted,
         kNone},
        // The incoming login holds; the SMTP server's upgrade does not: no password to it.
        {"POP3 offered, SMTP self-signed",
         u"starttls.kelnet.test",
         false,
         {CHECK_SERVER_UNREACHABLE, true, UnverifiedText(untrusted, 587, kUntrusted)},
         kOverTls,
         untrusted,
         kNone},
        {"POP3, nothing offered",
         u"pop.tk.kelnet.test",
         false,
         {CHECK_OK, false, u""},
         kInClear,
         plain,
         kInClear},
        {"IMAP, nothing offered",
         u"pop.tk.kelnet.test",
         true,
         {CHECK_OK, false, u""},
         kInClear,
         plain,
         kInClear},
        // The SMTP server offers STARTTLS, the incoming one nothing: no password in clear.
        {"POP3 in clear, SMTP offered",
         u"pop.tk.kelnet.test",
         false,
         {CHECK_SERVER_UNREACHABLE, true,
          u"・受信メールサーバ(pop.tk.kelnet.test)が暗号化された通信（STARTTLS）を提供していません"
          u"（ポート 110）。<br>送信メールサーバは暗号化された通信に対応しています。\n" +
              kAdvice},
         kNone},
    };
    for (const Case& c : cases) {
        DovecotLog log;
        ServerCheckRequest request;
        request.popserver = c.host;
        request.smtpserver = c.smtp;
        request.popaccount = u"taro";
        request.password = u"Taro-2026";
        request.imap = c.imap;
        // No port is set here; the expected texts name 110, 143 and 587, which the request's
        // defaults must match.
        EXPECT_EQ(std::vector<CheckMessage>{c.expected}, RunServerCheck(request)) << c.name;
        // The incoming service follows the protocol; the SMTP login appears as submission-login
        // either way.
        const std::pair<const char*, Login> logins[] = {
            {c.imap ? "imap-login" : "pop3-login", c.login}, {"submission-login", c.smtpLogin}};
        for (const auto& [service, login] : logins) {
            // An absent login is checked after the loop below, once the connections have ended.
            if (login == kNone) continue;
            // Polls the log for up to ten seconds for that user's line on the service; the ASSERT
            // stops the test here rather than comparing an empty line.
            ASSERT_TRUE(WaitUntil([&] { return !log.LoginLine("taro", service).empty(); }, 10s))
                << c.name << ": " << service << "\n"
                << log.NewText();
            const std::string line = log.LoginLine("taro", service);
            // The login's transport must match the row: over TLS, or in clear only where nothing
            // was offered.
            EXPECT_EQ(login == kOverTls, DovecotLog::OverTls(line)) << c.name << "\n" << line;
        }
        // Waiting for a disconnection first means an absent login line is read after the
        // connections closed, so a login logged late cannot slip past the checks below.
        if (c.login == kNone || c.smtpLogin == kNone) {
            EXPECT_TRUE(WaitUntil(
                [&] { return log.NewText().find("Disconnected") != std::string::npos; }, 10s))
                << c.name;
        }
        if (c.login == kNone) {
            // logins[0].first is the incoming service chosen for this row's protocol.
            EXPECT_EQ("", log.LoginLine("taro", logins[0].first)) << c.name << "\n"
                                                                  << log.NewText();
        }
        if (c.smtpLogin == kNone) {
            EXPECT_EQ("", log.LoginLine("taro", "submission-login")) << c.name << "\n"
                                                                     << log.NewText();
        }
        // Every row uses the right password, so any authentication failure line for taro means a
        // login was tried where none should be, such as against a refused certificate.
        EXPECT_EQ("", log.AuthFailureLine("taro")) << c.name;
    }
}
