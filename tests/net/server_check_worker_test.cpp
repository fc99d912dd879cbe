// The server check's outcomes, texts and order, through the real window-message path:
// against servers scripted on loopback, and against the local provider.

#include "net/server_check_worker.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/net/check_messages.h"
#include "tests/support/local_provider.h"
#include "tests/support/scripted_server.h"
#include "tests/support/scripted_smtp.h"

using namespace testing_support;

namespace {

// The expected texts for the provider cases. The unknown-host texts name only the server that did
// not resolve. The unreachable texts name the host and the port, 110 for POP and 587 for SMTP.
const std::u16string kUnknownPop =
    u"メールサーバ( pop.nowhere.kelnet.test )が確認できませんでした。\n"
    u"入力されたメールアドレスが間違っている可能性があります。\n再度内容をご確認ください。";
const std::u16string kUnknownSmtp =
    u"メールサーバ( smtp.nowhere.kelnet.test )が確認できませんでした。\n"
    u"入力されたメールアドレスが間違っている可能性があります。\n再度内容をご確認ください。";
const std::u16string kRefusedPop =
    u"・メールサーバ(refused.kelnet.test)に接続できませんでした。<br>ポート 110 "
    u"で通信できません。\n";
const std::u16string kRefusedSmtp =
    u"・メールサーバ(refused.kelnet.test)に接続できませんでした。<br>ポート 587 "
    u"で通信できません。\n";
const std::u16string kBlackholePop =
    u"・メールサーバ(blackhole.kelnet.test)に接続できませんでした。<br>ポート 110 "
    u"で通信できません。\n";
const std::u16string kBlackholeSmtp =
    u"・メールサーバ(blackhole.kelnet.test)に接続できませんでした。<br>ポート 587 "
    u"で通信できません。\n";

// Widens the decimal form of n one character at a time, so 110 becomes u"110". Only ASCII digits
// occur, so the plain widening is exact.
std::u16string Digits(unsigned n) {
    const std::string text = std::to_string(n);
    return {text.begin(), text.end()};
}

// Opens a scripted server with no steps only to take a free loopback port. That server is
// destroyed as the function returns, so nothing listens on the returned port when the check
// connects.
std::uint16_t ClosedPort() {
    ScriptedServer gone({}, 0);
    return gone.Port();
}

// Servers without CAPA, which offer no STARTTLS.
const std::vector<ServerStep> kPop3Success = {
    Send("+OK ready\r\n"), Expect(), Send("-ERR no CAPA\r\n"), Expect(), Send("+OK\r\n"), Expect(),
    Send("+OK\r\n"),       Expect(), Send("+OK bye\r\n")};
// Greeting, failed CAPA, user accepted, then the password refused. The script ends there, with no
// QUIT step.
const std::vector<ServerStep> kPop3WrongPassword = {
    Send("+OK ready\r\n"), Expect(), Send("-ERR no CAPA\r\n"), Expect(),
    Send("+OK\r\n"),       Expect(), Send("-ERR denied\r\n")};

// Both servers sit on loopback at the given ports. The outlook flag sets ignoreLoginOutcome, and
// the rows below expect that to skip the login and keep only the port probe.
ServerCheckRequest LoopbackRequest(std::uint16_t pop, std::uint16_t smtp, bool outlook = false) {
    ServerCheckRequest request;
    request.popserver = u"127.0.0.1";
    request.smtpserver = u"127.0.0.1";
    request.popaccount = u"taro";
    request.password = u"Taro-2026";
    request.ignoreLoginOutcome = outlook;
    request.popPort = pop;
    request.smtpPort = smtp;
    return request;
}

}  // namespace

TEST(ServerCheckWorker, OnLoopbackSendsOneOutcomeWithItsTextInPopThenSmtpOrder) {
    {
        // POP on a closed port and SMTP listening give one unreachable outcome, and its text names
        // only the POP port.
        const std::uint16_t pop = ClosedPort();
        ScriptedServer smtp({});
        EXPECT_EQ((std::vector<CheckMessage>{
                      {CHECK_SERVER_UNREACHABLE, true,
                       u"・メールサーバ(127.0.0.1)に接続できませんでした。<br>ポート " +
                           Digits(pop) + u" で通信できません。\n"}}),
                  RunServerCheck(LoopbackRequest(pop, smtp.Port())))
            << "POP refused, SMTP reachable";
    }
    {
        // With both ports closed there is still one message, its text the POP line followed by the
        // SMTP line.
        const std::uint16_t pop = ClosedPort();
        const std::uint16_t smtp = ClosedPort();
        const std::u16string text =
            u"・メールサーバ(127.0.0.1)に接続できませんでした。<br>ポート " + Digits(pop) +
            u" で通信できません。\n" +
            u"・メールサーバ(127.0.0.1)に接続できませんでした。<br>ポート " + Digits(smtp) +
            u" で通信できません。\n";
        EXPECT_EQ((std::vector<CheckMessage>{{CHECK_SERVER_UNREACHABLE, true, text}}),
                  RunServerCheck(LoopbackRequest(pop, smtp)))
            << "both refused";
    }
    // Only a refused password is a failed login; a POP server that takes the connection but
    // does not hold the dialogue cannot be reached, as far as the customer is concerned.
    struct Login {
        const char* name;
        std::vector<ServerStep> pop;
        bool outlook;
        unsigned code;
        // The lines the POP server received, in order. The list is empty where the client stopped
        // before sending anything, or, for Outlook, never logged in.
        std::vector<std::string> popSaw;
    };
    // Each row gets a fresh POP server and an SMTP server whose default dialogue accepts the
    // login, so only the POP side varies.
    const Login logins[] = {
        {"success", kPop3Success, false, CHECK_OK, {"CAPA", "user taro", "pass Taro-2026", "quit"}},
        {"wrong password, Windows Mail",
         kPop3WrongPassword,
         false,
         CHECK_LOGIN_FAILED,
         {"CAPA", "user taro", "pass Taro-2026"}},
        // Outlook does not use the outcome: no login at all, only the port probe.
        {"wrong password, Outlook", kPop3WrongPassword, true, CHECK_OK, {}},
        {"not a POP3 greeting", {Send("220 smtp ready\r\n")}, false, CHECK_SERVER_UNREACHABLE, {}},
        {"reset after the user command",
         {Send("+OK ready\r\n"), Expect(), Send("-ERR\r\n"), Expect(), Reset()},
         false,
         CHECK_SERVER_UNREACHABLE,
         {"CAPA", "user taro"}},
        {"reset after CAPA",
         {Send("+OK ready\r\n"), Expect(), Reset()},
         false,
         CHECK_SERVER_UNREACHABLE,
         {"CAPA"}},
        {"an endless greeting",
         {Flood("+OK ", std::size_t(64) << 20)},
         false,
         CHECK_SERVER_UNREACHABLE,
         {}},
    };
    for (const Login& login : logins) {
        // Two connections are allowed: the check probes the port first, then opens a second
        // connection for the login.
        ScriptedServer pop(login.pop, 2);  // the port probe, then the login
        ScriptedServer smtp(SmtpLoginDialogue(), 2);
        // The flag in the expected message is true just for the unreachable outcome. Only that
        // outcome carries a text, and it names the POP port; success and a failed login carry an
        // empty text.
        const bool unreachable = login.code == CHECK_SERVER_UNREACHABLE;
        const std::u16string text =
            unreachable ? u"・メールサーバ(127.0.0.1)に接続できませんでした。<br>ポート " +
                              Digits(pop.Port()) + u" で通信できません。\n"
                        : u"";
        EXPECT_EQ((std::vector<CheckMessage>{{login.code, unreachable, text}}),
                  RunServerCheck(LoopbackRequest(pop.Port(), smtp.Port(), login.outlook)))
            << login.name;
        EXPECT_EQ(login.popSaw, pop.Lines()) << login.name;
        // Outlook makes one POP connection, the probe. Every other row makes two, including those
        // that end unreachable partway through the dialogue.
        EXPECT_EQ(login.outlook ? 1 : 2, pop.Connections()) << login.name;
        // The SMTP login runs beside the incoming one; only its outcome after a confirmed
        // incoming login decides.
        if (login.outlook) {
            // With Outlook the SMTP side too is only probed: one connection and no line sent.
            EXPECT_EQ(1, smtp.Connections()) << login.name;
            EXPECT_EQ(std::vector<std::string>{}, smtp.Lines()) << login.name;
        } else if (login.code == CHECK_OK) {
            // SMTP lines are compared only on success. In the failure rows the SMTP login runs
            // beside the failing POP one, so how far it got is not fixed.
            EXPECT_EQ(kSmtpLoginSent, smtp.Lines()) << login.name;
        }
    }
}

// Beside the incoming login the check logs in to the SMTP server: a refusal there is its own
// outcome, a server that does not hold the dialogue cannot be reached, one that offers no AUTH
// gets no credentials and passes.
TEST(ServerCheckWorker, OnLoopbackTheSmtpLoginHasItsOwnOutcomes) {
    struct Row {
        const char* name;
        std::vector<ServerStep> smtp;
        unsigned code;
        bool unreachable;
        std::vector<std::string> smtpSaw;
    };
    // Each row pairs a POP server that accepts with a scripted SMTP side, so the outcome rests on
    // the SMTP login alone.
    const Row rows[] = {
        {"accepted", SmtpLoginDialogue(), CHECK_OK, false, kSmtpLoginSent},
        {"refused (535)", SmtpLoginDialogue("535 5.7.8 Authentication failed\r\n"),
         CHECK_SMTP_LOGIN_FAILED, false, kSmtpLoginSent},
        {"no AUTH offered",
         {Send("220 smtp ready\r\n"), Expect(), Send("250 smtp\r\n"), Expect(),
          Send("221 Bye\r\n")},
         CHECK_OK,
         false,
         {"EHLO [127.0.0.1]", "QUIT"}},
        {"a reset after EHLO",
         {Send("220 smtp ready\r\n"), Expect(), Reset()},
         CHECK_SERVER_UNREACHABLE,
         true,
         {"EHLO [127.0.0.1]"}},
        // The incoming login waits for the EHLO that never comes, and does not blame itself.
        {"silent after the connection", {Hold()}, CHECK_SERVER_UNREACHABLE, true, {}},
    };
    for (const Row& row : rows) {
        ScriptedServer pop(kPop3Success, 2);
        ScriptedServer smtp(row.smtp, 2);  // the port probe, then the login
        // The unreachable text names the SMTP port here, since the POP login succeeds in every
        // row.
        const std::u16string text =
            row.unreachable ? u"・メールサーバ(127.0.0.1)に接続できませんでした。<br>ポート " +
                                  Digits(smtp.Port()) + u" で通信できません。\n"
                            : u"";
        ServerCheckRequest request = LoopbackRequest(pop.Port(), smtp.Port());
        // A three-second limit bounds the whole check, which the silent row runs into.
        request.timeLimit = std::chrono::seconds(3);
        EXPECT_EQ((std::vector<CheckMessage>{{row.code, row.unreachable, text}}),
                  RunServerCheck(request))
            << row.name;
        smtp.Release();
        // The no-AUTH row sees only EHLO and QUIT, showing that credentials go only where AUTH is
        // offered.
        EXPECT_EQ(row.smtpSaw, smtp.Lines()) << row.name;
    }
}

TEST(ServerCheckWorker, AgainstTheProviderGivesEachOutcomeWithItsExactText) {
    SKIP_WITHOUT_LOCAL_PROVIDER();
    struct Case {
        const char* name;
        std::u16string pop;
        std::u16string smtp;
        std::u16string user;
        std::u16string password;
        bool outlook;
        CheckMessage expected;
    };
    // The case "POP refused, SMTP unknown" shows that an unknown SMTP host replaces the POP
    // refusal: the code stays unreachable, but the text is the unknown-host text alone. With both
    // servers refused or both blackholed, the two texts are joined, POP first.
    const Case cases[] = {
        {"unknown POP host",
         u"pop.nowhere.kelnet.test",
         u"smtp.tk.kelnet.test",
         u"taro",
         u"Taro-2026",
         false,
         {CHECK_POP_HOST_UNKNOWN, true, kUnknownPop}},
        {"POP refused",
         u"refused.kelnet.test",
         u"smtp.tk.kelnet.test",
         u"taro",
         u"Taro-2026",
         false,
         {CHECK_SERVER_UNREACHABLE, true, kRefusedPop}},
        {"both refused",
         u"refused.kelnet.test",
         u"refused.kelnet.test",
         u"taro",
         u"Taro-2026",
         false,
         {CHECK_SERVER_UNREACHABLE, true, kRefusedPop + kRefusedSmtp}},
        {"POP refused, SMTP unknown",
         u"refused.kelnet.test",
         u"smtp.nowhere.kelnet.test",
         u"taro",
         u"Taro-2026",
         false,
         {CHECK_SERVER_UNREACHABLE, true, kUnknownSmtp}},
        {"wrong password, Windows Mail",
         u"pop.tk.kelnet.test",
         u"smtp.tk.kelnet.test",
         u"taro",
         u"wrong",
         false,
         {CHECK_LOGIN_FAILED, false, u""}},
        {"wrong password, Outlook",
         u"pop.tk.kelnet.test",
         u"smtp.tk.kelnet.test",
         u"taro",
         u"wrong",
         true,
         {CHECK_OK, false, u""}},
        {"success",
         u"pop.tk.kelnet.test",
         u"smtp.tk.kelnet.test",
         u"taro",
         u"Taro-2026",
         false,
         {CHECK_OK, false, u""}},
        // Its plain port offers STARTTLS with a certificate that holds: upgraded.
        {"success, whole address as user",
         u"mail.biz.kelnet.test",
         u"smtp.biz.kelnet.test",
         u"hanako@biz.kelnet.test",
         u"Hanako-2026",
         false,
         {CHECK_OK, false, u"", false, true, true}},
        {"both blackholed",
         u"blackhole.kelnet.test",
         u"blackhole.kelnet.test",
         u"taro",
         u"Taro-2026",
         false,
         {CHECK_SERVER_UNREACHABLE, true, kBlackholePop + kBlackholeSmtp}},
    };
    for (const Case& c : cases) {
        ServerCheckRequest request;
        request.popserver = c.pop;
        request.smtpserver = c.smtp;
        request.popaccount = c.user;
        request.password = c.password;
        request.ignoreLoginOutcome = c.outlook;
        // Unlike the loopback rows, these requests leave the ports at their defaults, which the
        // expected texts show as 110 and 587. Each case expects exactly one message.
        EXPECT_EQ(std::vector<CheckMessage>{c.expected}, RunServerCheck(request)) << c.name;
    }
}

TEST(ServerCheckWorker, AnUnknownPopHostMakesNoContactWithTheSmtpServer) {
    SKIP_WITHOUT_LOCAL_PROVIDER();
    ScriptedServer smtp({});
    // The POP host is replaced below by a name that does not resolve, so port 110 given here is
    // never reached.
    ServerCheckRequest request = LoopbackRequest(110, smtp.Port());
    request.popserver = u"pop.nowhere.kelnet.test";
    EXPECT_EQ((std::vector<CheckMessage>{{CHECK_POP_HOST_UNKNOWN, true, kUnknownPop}}),
              RunServerCheck(request));
    // Had the check gone on past the failed POP lookup, the SMTP server would have seen at least
    // the port probe.
    EXPECT_FALSE(smtp.ClientConnected());
}
