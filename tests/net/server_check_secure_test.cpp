// The server check with the provider's secure hosts: the login runs over TLS where both
// secure hosts prove it with a verified certificate, and nowhere else. A secure host that
// cannot be proven, or a dialogue over TLS lost after its handshake, is the error screen: no
// password in clear, none to a certificate that did not verify, every outcome in time.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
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

// A certificate from the provider's folder: "server" (uss.kelnet.test, from the test CA),
// "expired", "untrusted" (self-signed), "chained" (its intermediate missing).
ServerTls Certificate(const std::string& name) {
    return {LocalProviderDir() / (name + ".pem"), LocalProviderDir() / (name + ".key")};
}

ServerTls TrustedCertificate() { return Certificate("server"); }

ServerCheckRequest Imap(ServerCheckRequest request) {
    request.imap = true;
    return request;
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

std::u16string Digits(std::uint16_t port) { return platform::FromUtf8(std::to_string(port)); }

std::uint16_t ClosedPort() {
    ScriptedServer gone({}, 0);
    return gone.Port();
}

const std::u16string kAdvice =
    u"暗号化された通信を確認できないため、パスワードを暗号化せずに送信することはしていません。\n"
    u"通信が遮断されているか、途中で妨害されている可能性があります。\n"
    u"別のネットワークでお試しいただくか、ご利用のプロバイダのサポートにお問い合わせください。\n";
const std::u16string kNoTls = u"暗号化の開始に応答がないか、暗号化された通信になりません。";
const std::u16string kOldVersion = u"サーバが TLS 1.2 より古い暗号化方式にしか対応していません。";
const std::u16string kUntrusted =
    u"サーバ証明書の発行元を確認できません（自己署名の証明書、または中間証明書の不足）。";
const std::u16string kExpired = u"サーバ証明書の有効期限が切れています。";
const std::u16string kWrongName = u"サーバ証明書が別のサーバ名に対するものです。";

std::u16string NoConnectLine(const std::u16string& host, std::uint16_t port) {
    return u"・暗号化された接続用のメールサーバ(" + host + u")に接続できませんでした。<br>ポート " +
           Digits(port) + u" で通信できません。\n";
}
std::u16string UnverifiedLine(const std::u16string& host, std::uint16_t port,
                              const std::u16string& reason) {
    return u"・メールサーバ(" + host + u")の証明書を確認できませんでした（ポート " + Digits(port) +
           u"）。<br>" + reason + u"\n";
}

// The user and password commands among what a client sent.
Lines Credentials(Lines lines) {
    lines.erase(std::remove_if(lines.begin(), lines.end(),
                               [](const std::string& line) {
                                   return line.rfind("user ", 0) != 0 &&
                                          line.rfind("pass ", 0) != 0;
                               }),
                lines.end());
    return lines;
}

// A certificate chain of about 5 MB: the server's certificate followed by the CA's, over and
// over.
std::string HugeChainFile() {
    const std::filesystem::path file = std::filesystem::temp_directory_path() / "kelmora-huge.pem";
    std::ifstream leaf(LocalProviderDir() / "server.pem"), ca(LocalProviderDir() / "ca.pem");
    const std::string leafText{std::istreambuf_iterator<char>(leaf), {}};
    const std::string caText{std::istreambuf_iterator<char>(ca), {}};
    std::ofstream out(file, std::ios::trunc);
    out << leafText;
    for (std::size_t written = 0; written < 5'000'000; written += caText.size()) out << caText;
    return file;
}

const std::vector<ServerStep> kPop3Success = {
    Send("+OK ready\r\n"), Expect(), Send("+OK\r\n"),    Expect(),
    Send("+OK\r\n"),       Expect(), Send("+OK bye\r\n")};

}  // namespace

enum Login { kOverTls, kInClear, kNone };

// Against the local provider's Dovecot: which login its log shows, and no login in clear or
// over an unverified connection where a secure host failed.
TEST(ServerCheckSecure, AgainstTheProviderLogsInByTheChosenProtocolAndNeverFallsBackToClear) {
    SKIP_WITHOUT_LOCAL_PROVIDER();
    struct Case {
        const char* name;
        ServerCheckRequest request;
        unsigned code;
        // The texts the outcome may carry: with both secure hosts failing at once, the line of
        // the one that did not fail first may be missing.
        std::vector<std::u16string> texts;
        Login login;
        bool secure = false;
        std::chrono::seconds limit = 12s;
    };
    const std::u16string untrusted = u"untrusted.kelnet.test";
    const std::u16string noTlsPop = NoConnectLine(u"pop.tk.kelnet.test", 995);
    const std::u16string noTlsSmtp = NoConnectLine(u"smtp.tk.kelnet.test", 465);
    const Case cases[] = {
        {"biz, IMAP: over TLS on 993",
         Imap(ProviderRequest(u"mail.biz.kelnet.test", u"smtp.biz.kelnet.test",
                              u"mail.biz.kelnet.test", u"smtp.biz.kelnet.test",
                              u"hanako@biz.kelnet.test", u"Hanako-2026")),
         CHECK_OK,
         {},
         kOverTls,
         true},
        {"biz, IMAP: wrong password over TLS",
         Imap(ProviderRequest(u"mail.biz.kelnet.test", u"smtp.biz.kelnet.test",
                              u"mail.biz.kelnet.test", u"smtp.biz.kelnet.test",
                              u"hanako@biz.kelnet.test", u"hanako-2026")),
         CHECK_LOGIN_FAILED,
         {},
         kNone},
        {"tk, IMAP: in clear on 143",
         Imap(ProviderRequest(u"pop.tk.kelnet.test", u"smtp.tk.kelnet.test", u"", u"", u"taro",
                              u"Taro-2026")),
         CHECK_OK,
         {},
         kInClear},
        {"IMAP, self-signed secure hosts",
         Imap(ProviderRequest(u"untrusted.kelnet.test", u"untrusted.kelnet.test",
                              u"untrusted.kelnet.test", u"untrusted.kelnet.test", u"taro",
                              u"Taro-2026")),
         CHECK_SERVER_UNREACHABLE,
         {UnverifiedLine(u"untrusted.kelnet.test", 993, kUntrusted) + kAdvice,
          UnverifiedLine(u"untrusted.kelnet.test", 465, kUntrusted) + kAdvice,
          UnverifiedLine(u"untrusted.kelnet.test", 993, kUntrusted) +
              UnverifiedLine(u"untrusted.kelnet.test", 465, kUntrusted) + kAdvice},
         kNone},
        {"biz: TLS on both secure hosts",
         ProviderRequest(u"mail.biz.kelnet.test", u"smtp.biz.kelnet.test", u"mail.biz.kelnet.test",
                         u"smtp.biz.kelnet.test", u"hanako@biz.kelnet.test", u"Hanako-2026"),
         CHECK_OK,
         {},
         kOverTls,
         true},
        // A refusal over TLS is not tried again in clear: no authentication on 110 at all.
        {"biz: wrong password over TLS",
         ProviderRequest(u"mail.biz.kelnet.test", u"smtp.biz.kelnet.test", u"mail.biz.kelnet.test",
                         u"smtp.biz.kelnet.test", u"hanako@biz.kelnet.test", u"hanako-2026"),
         CHECK_LOGIN_FAILED,
         {},
         kNone},
        {"biz, Outlook: no login, TLS still proven",
         ProviderRequest(u"mail.biz.kelnet.test", u"smtp.biz.kelnet.test", u"mail.biz.kelnet.test",
                         u"smtp.biz.kelnet.test", u"hanako@biz.kelnet.test", u"wrong", true),
         CHECK_OK,
         {},
         kNone,
         true},
        {"tk as a secure row: nothing on 995 and 465",
         ProviderRequest(u"pop.tk.kelnet.test", u"smtp.tk.kelnet.test", u"pop.tk.kelnet.test",
                         u"smtp.tk.kelnet.test", u"taro", u"Taro-2026"),
         CHECK_SERVER_UNREACHABLE,
         {noTlsPop + kAdvice, noTlsSmtp + kAdvice, noTlsPop + noTlsSmtp + kAdvice},
         kNone},
        // The host whose certificate fails also runs POP3 in clear on 110: no login there.
        {"self-signed secure hosts, plain POP3 on the same host",
         ProviderRequest(untrusted, untrusted, untrusted, untrusted, u"taro", u"Taro-2026"),
         CHECK_SERVER_UNREACHABLE,
         {UnverifiedLine(untrusted, 995, kUntrusted) + kAdvice,
          UnverifiedLine(untrusted, 465, kUntrusted) + kAdvice,
          UnverifiedLine(untrusted, 995, kUntrusted) + UnverifiedLine(untrusted, 465, kUntrusted) +
              kAdvice},
         kNone},
        {"only the POP secure host verifies",
         ProviderRequest(u"mail.biz.kelnet.test", u"smtp.biz.kelnet.test", u"mail.biz.kelnet.test",
                         untrusted, u"hanako@biz.kelnet.test", u"Hanako-2026"),
         CHECK_SERVER_UNREACHABLE,
         {UnverifiedLine(untrusted, 465, kUntrusted) + kAdvice},
         kNone},
        {"only the SMTP secure host verifies",
         ProviderRequest(untrusted, u"smtp.biz.kelnet.test", untrusted, u"smtp.biz.kelnet.test",
                         u"taro", u"Taro-2026"),
         CHECK_SERVER_UNREACHABLE,
         {UnverifiedLine(untrusted, 995, kUntrusted) + kAdvice},
         kNone},
        // One secure host that fails at once decides without waiting for the other.
        {"Outlook: secure SMTP refused, secure POP blackholed",
         ProviderRequest(u"pop.tk.kelnet.test", u"smtp.tk.kelnet.test", u"blackhole.kelnet.test",
                         u"refused.kelnet.test", u"taro", u"wrong", true),
         CHECK_SERVER_UNREACHABLE,
         {NoConnectLine(u"refused.kelnet.test", 465) + kAdvice},
         kNone,
         false,
         2s},
        {"secure hosts blackholed",
         ProviderRequest(u"pop.tk.kelnet.test", u"smtp.tk.kelnet.test", u"blackhole.kelnet.test",
                         u"blackhole.kelnet.test", u"taro", u"Taro-2026"),
         CHECK_SERVER_UNREACHABLE,
         {NoConnectLine(u"blackhole.kelnet.test", 995) + kAdvice,
          NoConnectLine(u"blackhole.kelnet.test", 465) + kAdvice,
          NoConnectLine(u"blackhole.kelnet.test", 995) +
              NoConnectLine(u"blackhole.kelnet.test", 465) + kAdvice},
         kNone,
         false,
         16s},
    };
    for (const Case& c : cases) {
        DovecotLog log;
        const auto start = std::chrono::steady_clock::now();
        const std::vector<CheckMessage> outcome = RunServerCheck(c.request);
        EXPECT_LT(std::chrono::steady_clock::now() - start, c.limit) << c.name;
        ASSERT_EQ(1u, outcome.size()) << c.name;
        EXPECT_EQ(c.code, outcome[0].code) << c.name;
        EXPECT_EQ(c.secure, outcome[0].secure) << c.name;
        if (c.texts.empty()) {
            EXPECT_FALSE(outcome[0].hasText) << c.name;
        } else {
            EXPECT_NE(c.texts.end(), std::find(c.texts.begin(), c.texts.end(), outcome[0].text))
                << c.name << "\n"
                << outcome[0];
        }
        const std::string user = platform::ToUtf8(c.request.popaccount);
        if (c.login != kNone) {
            // The login follows the chosen protocol, and the SMTP login goes the same way.
            for (const char* service :
                 {c.request.imap ? "imap-login" : "pop3-login", "submission-login"}) {
                ASSERT_TRUE(WaitUntil([&] { return !log.LoginLine(user, service).empty(); }, 10s))
                    << c.name << ": " << service << "\n"
                    << log.NewText();
                EXPECT_EQ(c.login == kOverTls, DovecotLog::OverTls(log.LoginLine(user, service)))
                    << c.name << "\n"
                    << log.LoginLine(user, service);
            }
        } else {
            // The end of the connections is written after any login they had.
            EXPECT_TRUE(WaitUntil(
                [&] { return log.NewText().find("Disconnected") != std::string::npos; }, 10s));
            EXPECT_EQ("", log.LoginLine(user)) << c.name;
        }
        // Nobody logs in over a TLS connection that did not verify, and no authentication is
        // tried in clear.
        if (c.login != kOverTls) EXPECT_EQ("", log.AnyTlsLoginLine()) << c.name;
        const std::string failure = log.AuthFailureLine(user);
        if (!failure.empty())
            EXPECT_TRUE(DovecotLog::OverTls(failure)) << c.name << "\n" << failure;
    }
}

namespace {

// One hostile secure POP3 server (995) beside a good secure SMTP server (465) unless the row
// says otherwise, and plain POP3 and SMTP servers that would take a login in clear.
struct HostileRow {
    const char* name;
    std::vector<ServerStep> popSecure;
    ServerTls popTls = TrustedCertificate();
    // What the check must show: the line of the secure host without its line end, with "%p"
    // for the POP port and "%s" for the SMTP one; empty for no text.
    std::u16string text;
    unsigned code = CHECK_SERVER_UNREACHABLE;
    Lines popSecureHeard = {};
    std::u16string popSecureHost = u"uss.kelnet.test";
    enum Special {
        kNothing,
        kPlainOn995,
        kRefused995,
        kSmtp554,
        kSmtpSelfSigned
    } special = kNothing;
};

std::u16string Filled(std::u16string text, std::uint16_t pop, std::uint16_t smtp) {
    for (auto [mark, port] : {std::pair{u"%p", pop}, std::pair{u"%s", smtp}}) {
        for (std::size_t at; (at = text.find(mark)) != std::u16string::npos;)
            text.replace(at, 2, Digits(port));
    }
    return text;
}

void RunHostileRows(const std::vector<HostileRow>& rows) {
    constexpr auto kBound = 3s;  // the check's bound, short here; the slow tests run the real one
    for (const HostileRow& row : rows) {
        ScriptedServer pop(kPop3Success, 2);  // the port probe, then a login in clear if any
        ScriptedServer smtp({});
        std::unique_ptr<ScriptedServer> popSecure;
        if (row.special == HostileRow::kPlainOn995) {
            popSecure = std::make_unique<ScriptedServer>(row.popSecure);
        } else if (row.special != HostileRow::kRefused995) {
            popSecure = std::make_unique<ScriptedServer>(row.popSecure, row.popTls);
            ASSERT_TRUE(popSecure->Listening()) << row.name;
        }
        ServerTls smtpTls = TrustedCertificate();
        if (row.special == HostileRow::kSmtpSelfSigned) smtpTls = Certificate("untrusted");
        // The proof's greeting, then the login over TLS where the check gets that far.
        ScriptedServer smtpSecure(row.special == HostileRow::kSmtp554
                                      ? std::vector<ServerStep>{Send("554 no service\r\n")}
                                      : SmtpLoginDialogue(),
                                  smtpTls, 2);
        const std::uint16_t popSecurePort = popSecure ? popSecure->Port() : ClosedPort();
        ServerCheckRequest request =
            LoopbackRequest(pop.Port(), smtp.Port(), popSecurePort, smtpSecure.Port());
        request.popserverSecure = row.popSecureHost;
        request.timeLimit = kBound;
        const auto start = std::chrono::steady_clock::now();
        const std::vector<CheckMessage> outcome = RunServerCheck(request);
        EXPECT_LT(std::chrono::steady_clock::now() - start, kBound + 1s) << row.name;
        const std::u16string text = Filled(row.text, popSecurePort, smtpSecure.Port());
        EXPECT_EQ((std::vector<CheckMessage>{{row.code, !text.empty(),
                                              text.empty() ? u"" : text + u"\n" + kAdvice,
                                              row.code == CHECK_OK}}),
                  outcome)
            << row.name;
        if (popSecure) {
            popSecure->Release();
            EXPECT_EQ(row.popSecureHeard, Credentials(popSecure->Lines())) << row.name;
        }
        smtpSecure.Release();
        // The SMTP login runs beside the incoming one once both hosts are proven; where the
        // incoming side failed first its course is not waited for.
        if (row.code == CHECK_OK) {
            EXPECT_EQ(kSmtpLoginSent, smtpSecure.Lines()) << row.name;
        } else if (row.popSecureHeard.empty()) {
            EXPECT_EQ(Lines{}, smtpSecure.Lines()) << row.name;
        }
        EXPECT_EQ(Lines{}, pop.Lines()) << row.name << ": nothing in clear";
        EXPECT_EQ(Lines{}, smtp.Lines()) << row.name;
    }
}

}  // namespace

// A secure POP3 host that cannot be proven, whatever it does before its greeting: the error
// screen naming it and why, the server having heard nothing, and nothing sent in clear.
TEST(ServerCheckSecure, SecureHostsThatCannotBeProvenHearNoPasswordAndNeitherDoesThePlainOne) {
    SKIP_WITHOUT_LOCAL_PROVIDER();
    const std::u16string host = u"uss.kelnet.test";
    const std::u16string popLine =
        u"・メールサーバ(uss.kelnet.test)の証明書を確認できませんでした（ポート %p）。<br>";
    auto stalled = [](std::size_t bytes, bool reset = false) {
        ServerTls tls = TrustedCertificate();
        tls.handshakeBytes = bytes;
        tls.resetInHandshake = reset;
        return tls;
    };
    ServerTls oldVersion = TrustedCertificate();
    oldVersion.priority = "NORMAL:-VERS-ALL:+VERS-TLS1.0";
    ServerTls hugeChain = TrustedCertificate();
    hugeChain.certificateFile = HugeChainFile();
    const std::vector<HostileRow> rows = {
        {"stall after the ClientHello", kPop3Success, stalled(0), popLine + kNoTls},
        {"reset in the handshake", kPop3Success, stalled(100, true), popLine + kNoTls},
        // Long, but it verifies: the login runs over it, in time.
        {"a 5 MB certificate chain",
         kPop3Success,
         hugeChain,
         u"",
         CHECK_OK,
         {"user taro", "pass Taro-2026"}},
        {"certificate for another name",
         kPop3Success,
         TrustedCertificate(),
         u"・メールサーバ(other.kelnet.test)の証明書を確認できませんでした（ポート %p）。<br>" +
             kWrongName,
         CHECK_SERVER_UNREACHABLE,
         {},
         u"other.kelnet.test"},
        {"expired certificate", kPop3Success, Certificate("expired"), popLine + kExpired},
        {"self-signed certificate", kPop3Success, Certificate("untrusted"), popLine + kUntrusted},
        {"intermediate missing", kPop3Success, Certificate("chained"), popLine + kUntrusted},
        {"TLS 1.0 only", kPop3Success, oldVersion, popLine + kOldVersion},
        {"plain text on 995",
         kPop3Success,
         {},
         popLine + kNoTls,
         CHECK_SERVER_UNREACHABLE,
         {},
         host,
         HostileRow::kPlainOn995},
        {"995 refused, 110 open",
         {},
         {},
         u"・暗号化された接続用のメールサーバ(uss.kelnet.test)に接続できませんでした。<br>ポート "
         u"%p で通信できません。",
         CHECK_SERVER_UNREACHABLE,
         {},
         host,
         HostileRow::kRefused995},
        {"the secure SMTP host self-signed",
         kPop3Success,
         TrustedCertificate(),
         u"・メールサーバ(uss.kelnet.test)の証明書を確認できませんでした（ポート %s）。<br>" +
             kUntrusted,
         CHECK_SERVER_UNREACHABLE,
         {},
         host,
         HostileRow::kSmtpSelfSigned},
        {"a trusted 465 greeting 554",
         kPop3Success,
         TrustedCertificate(),
         u"・メールサーバ(uss.kelnet.test)との暗号化された通信が、応答の途中で途切れました（ポート "
         u"%s）。",
         CHECK_SERVER_UNREACHABLE,
         {},
         host,
         HostileRow::kSmtp554},
    };
    RunHostileRows(rows);
}

// After the handshake: a greeting too slow or too long, a connection lost after USER or PASS,
// a refused password. The password goes over TLS at most once, never in clear.
TEST(ServerCheckSecure, DialoguesLostOverTlsAreNotTakenUpInClear) {
    SKIP_WITHOUT_LOCAL_PROVIDER();
    const std::u16string lost =
        u"・メールサーバ(uss.kelnet.test)との暗号化された通信が、応答の途中で途切れました（ポート "
        u"%p）。";
    const std::vector<HostileRow> rows = {
        {"stall before the greeting", {Hold()}, TrustedCertificate(), lost},
        {"a greeting dripped a byte a second",
         {Drip("+OK ready\r\n", 1000)},
         TrustedCertificate(),
         lost},
        {"100 MB after the handshake", {Flood("+", 100'000'000)}, TrustedCertificate(), lost},
        {"close after USER",
         {Send("+OK\r\n"), Expect(), Close()},
         TrustedCertificate(),
         lost,
         CHECK_SERVER_UNREACHABLE,
         {"user taro"}},
        {"reset after USER",
         {Send("+OK\r\n"), Expect(), Reset()},
         TrustedCertificate(),
         lost,
         CHECK_SERVER_UNREACHABLE,
         {"user taro"}},
        {"close after PASS",
         {Send("+OK\r\n"), Expect(), Send("+OK\r\n"), Expect(), Close()},
         TrustedCertificate(),
         lost,
         CHECK_SERVER_UNREACHABLE,
         {"user taro", "pass Taro-2026"}},
        {"password refused over TLS",
         {Send("+OK\r\n"), Expect(), Send("+OK\r\n"), Expect(), Send("-ERR no\r\n")},
         TrustedCertificate(),
         u"",
         CHECK_LOGIN_FAILED,
         {"user taro", "pass Taro-2026"}},
        {"success over TLS",
         kPop3Success,
         TrustedCertificate(),
         u"",
         CHECK_OK,
         {"user taro", "pass Taro-2026"}},
    };
    RunHostileRows(rows);
}

// Slow: every port takes the connection and says nothing, the secure POP3 one in the middle
// of its handshake: the check answers within 16 seconds, no server having heard anything.
TEST(ServerCheckSecureSlow, SilentServersOnEveryPortAnswerWithinSixteenSeconds) {
    SKIP_WITHOUT_LOCAL_PROVIDER();
    ServerTls stalled = TrustedCertificate();
    stalled.handshakeBytes = 100;
    ScriptedServer pop({}, 2);
    ScriptedServer smtp({});
    ScriptedServer popSecure({Send("+OK\r\n")}, stalled);
    ScriptedServer smtpSecure({Hold(), Send("220 ready\r\n")}, TrustedCertificate());
    const auto start = std::chrono::steady_clock::now();
    const std::vector<CheckMessage> outcome = RunServerCheck(
        LoopbackRequest(pop.Port(), smtp.Port(), popSecure.Port(), smtpSecure.Port()));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 16s);
    ASSERT_EQ(1u, outcome.size());
    EXPECT_EQ(CHECK_SERVER_UNREACHABLE, outcome[0].code);
    popSecure.Release();
    smtpSecure.Release();
    EXPECT_EQ(Lines{}, popSecure.Lines());
    EXPECT_EQ(0, popSecure.Handshakes());
    EXPECT_EQ(Lines{}, pop.Lines());
}

// Slow: servers that take their time at a later step, on every protocol, with the check's
// real bound: a greeting after 9 seconds and the next command never answered, replies
// dripped a byte a second, an IMAP server that never greets. Each answer comes within 16
// seconds, as a server that cannot be reached.
TEST(ServerCheckSecureSlow, LateAndDrippedRepliesAnswerWithinSixteenSecondsOnEveryProtocol) {
    SKIP_WITHOUT_LOCAL_PROVIDER();
    struct Row {
        const char* name;
        std::vector<ServerStep> incoming;
        bool imap;
    };
    const Row rows[] = {
        {"POP3: a greeting after 9 s, CAPA never answered",
         {Pause(9000), Send("+OK ready\r\n"), Expect(), Hold()},
         false},
        {"POP3: the greeting dripped a byte a second",
         {Drip("+OK ready, this greeting takes its time\r\n", 1000)},
         false},
        {"IMAP: silent", {}, true},
        {"IMAP: CAPABILITY dripped a byte a second",
         {Send("* OK ready\r\n"), Expect(), Drip("* CAPABILITY IMAP4rev1 AUTH=PLAIN\r\n", 1000)},
         true},
    };
    for (const Row& row : rows) {
        ScriptedServer incoming(row.incoming, 2);
        ScriptedServer smtp({});
        ServerCheckRequest request =
            ProviderRequest(u"127.0.0.1", u"127.0.0.1", u"", u"", u"taro", u"Taro-2026");
        request.imap = row.imap;
        request.popPort = request.imapPort = incoming.Port();
        request.smtpPort = smtp.Port();
        const auto start = std::chrono::steady_clock::now();
        const std::u16string text =
            u"・メールサーバ(127.0.0.1)に接続できませんでした。<br>ポート " +
            Digits(incoming.Port()) + u" で通信できません。\n";
        EXPECT_EQ((std::vector<CheckMessage>{{CHECK_SERVER_UNREACHABLE, true, text}}),
                  RunServerCheck(request))
            << row.name;
        EXPECT_LT(std::chrono::steady_clock::now() - start, 16s) << row.name;
        incoming.Release();
        EXPECT_EQ(Lines{}, Credentials(incoming.Lines())) << row.name;
    }
}
