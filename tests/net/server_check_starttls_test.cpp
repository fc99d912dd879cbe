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

using namespace testing_support;
using namespace std::chrono_literals;
using Lines = std::vector<std::string>;

namespace {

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

std::u16string UnverifiedText(const std::u16string& host, std::uint16_t port,
                              const std::u16string& reason) {
    return u"・メールサーバ(" + host + u")の証明書を確認できませんでした（ポート " + Digits(port) +
           u"）。<br>" + reason + u"\n" + kAdvice;
}

ServerTls UpgradeCertificate(const std::string& name,
                             std::size_t handshakeBytes = std::size_t(-1)) {
    ServerTls tls{LocalProviderDir() / (name + ".pem"), LocalProviderDir() / (name + ".key"),
                  handshakeBytes};
    tls.fromFirstByte = false;
    return tls;
}

const std::vector<ServerStep> kOffersStls = {Send("+OK ready\r\n"), Expect(),
                                             Send("+OK\r\nTOP\r\nSTLS\r\nUSER\r\n.\r\n"), Expect(),
                                             Send("+OK Begin TLS\r\n")};

std::vector<ServerStep> Then(std::vector<ServerStep> first, const std::vector<ServerStep>& more) {
    first.insert(first.end(), more.begin(), more.end());
    return first;
}

const std::vector<ServerStep> kLogin = {Expect(),        Send("+OK\r\n"), Expect(),
                                        Send("+OK\r\n"), Expect(),        Send("+OK bye\r\n")};

}  // namespace

// POP3 against scripted servers: what the check shows, and what the server heard.
TEST(ServerCheckStartTls, APop3ServerThatOffersStlsGetsThePasswordOverItOrNotAtAll) {
    SKIP_WITHOUT_LOCAL_PROVIDER();
    struct Row {
        const char* name;
        std::vector<ServerStep> server;
        ServerTls tls;
        std::u16string host;  // the POP server's name (127.0.0.1 under every name here)
        CheckMessage expected;
        Lines heard;
    };
    const std::u16string host = u"uss.kelnet.test";
    const Lines upgradeOnly = {"CAPA", "STLS"};
    const Row rows[] = {
        {"offered and upgraded",
         Then(Then(kOffersStls, {StartTls()}), kLogin),
         UpgradeCertificate("server"),
         host,
         {CHECK_OK, false, u"", false, true},
         {"CAPA", "STLS", "user taro", "pass Taro-2026", "quit"}},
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
        {"not offered",
         Then({Send("+OK ready\r\n"), Expect(), Send("+OK\r\nUSER\r\n.\r\n")}, kLogin),
         UpgradeCertificate("server"),
         host,
         {CHECK_OK, false, u""},
         {"CAPA", "user taro", "pass Taro-2026", "quit"}},
    };
    const std::u16string reasons[] = {u"",    kUntrusted, kExpired, kWrongName,
                                      kNoTls, kNoTls,     kNoTls,   u""};
    int i = 0;
    for (const Row& row : rows) {
        const std::u16string reason = reasons[i++];
        ScriptedServer pop(row.server, row.tls, 2);  // the port probe, then the dialogue
        ScriptedServer smtp({});
        ServerCheckRequest request;
        request.popserver = row.host;
        request.smtpserver = u"127.0.0.1";
        request.popaccount = u"taro";
        request.password = u"Taro-2026";
        request.popPort = pop.Port();
        request.smtpPort = smtp.Port();
        request.timeLimit = 3s;
        CheckMessage expected = row.expected;
        if (expected.text == u"%") expected.text = UnverifiedText(row.host, pop.Port(), reason);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(std::vector<CheckMessage>{expected}, RunServerCheck(request)) << row.name;
        EXPECT_LT(std::chrono::steady_clock::now() - start, 4s) << row.name;
        pop.Release();
        EXPECT_EQ(row.heard, pop.Lines()) << row.name;
    }
}

// Against the local provider's Dovecot, POP3 and IMAP: the upgraded login, the refusal of a
// self-signed certificate with no login anywhere, and the plain login where nothing is
// offered.
TEST(ServerCheckStartTls, AgainstDovecotTheLoginRunsOverStartTlsWhereOffered) {
    SKIP_WITHOUT_LOCAL_PROVIDER();
    enum Login { kOverTls, kInClear, kNone };
    struct Case {
        const char* name;
        std::u16string host;
        bool imap;
        CheckMessage expected;
        Login login;
    };
    const std::u16string untrusted = u"starttls-untrusted.kelnet.test";
    const Case cases[] = {
        {"POP3, offered",
         u"starttls.kelnet.test",
         false,
         {CHECK_OK, false, u"", false, true},
         kOverTls},
        {"IMAP, offered",
         u"starttls.kelnet.test",
         true,
         {CHECK_OK, false, u"", false, true},
         kOverTls},
        {"POP3, self-signed",
         untrusted,
         false,
         {CHECK_SERVER_UNREACHABLE, true, UnverifiedText(untrusted, 110, kUntrusted)},
         kNone},
        {"IMAP, self-signed",
         untrusted,
         true,
         {CHECK_SERVER_UNREACHABLE, true, UnverifiedText(untrusted, 143, kUntrusted)},
         kNone},
        {"POP3, nothing offered", u"pop.tk.kelnet.test", false, {CHECK_OK, false, u""}, kInClear},
        {"IMAP, nothing offered", u"pop.tk.kelnet.test", true, {CHECK_OK, false, u""}, kInClear},
    };
    for (const Case& c : cases) {
        DovecotLog log;
        ServerCheckRequest request;
        request.popserver = c.host;
        request.smtpserver = u"smtp.tk.kelnet.test";
        request.popaccount = u"taro";
        request.password = u"Taro-2026";
        request.imap = c.imap;
        EXPECT_EQ(std::vector<CheckMessage>{c.expected}, RunServerCheck(request)) << c.name;
        if (c.login != kNone) {
            ASSERT_TRUE(WaitUntil([&] { return !log.LoginLine("taro").empty(); }, 10s))
                << c.name << "\n"
                << log.NewText();
            const std::string line = log.LoginLine("taro");
            EXPECT_NE(std::string::npos, line.find(c.imap ? "imap-login:" : "pop3-login:"))
                << c.name << "\n"
                << line;
            EXPECT_EQ(c.login == kOverTls, DovecotLog::OverTls(line)) << c.name << "\n" << line;
        } else {
            EXPECT_TRUE(WaitUntil(
                [&] { return log.NewText().find("Disconnected") != std::string::npos; }, 10s))
                << c.name;
            EXPECT_EQ("", log.LoginLine("taro")) << c.name << "\n" << log.NewText();
            EXPECT_EQ("", log.AuthFailureLine("taro")) << c.name;
        }
    }
}
