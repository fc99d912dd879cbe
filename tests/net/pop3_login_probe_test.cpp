// The POP3 login probe against scripted servers on loopback: well-behaved and hostile ones.

#include "net/pop3_login_probe.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/text/text.h"
#include "tests/support/local_provider.h"
#include "tests/support/scripted_server.h"

using namespace testing_support;
using Lines = std::vector<std::string>;

namespace {

using std::chrono::milliseconds;

// A scripted exchange and what it must produce. The two bounds default to the probe's own
// constants unless a case shortens them.
struct Dialogue {
    const char* name;
    std::vector<ServerStep> server;
    int result;
    Lines clientSent;
    milliseconds replyWait = POP3_REPLY_WAIT;
    milliseconds dialogueLimit = POP3_DIALOGUE_LIMIT;
};

// Runs with a default session, so the probe's default waits apply. Tests that need other bounds
// build their own session.
int Probe(ScriptedServer& server, const std::u16string& user = u"taro",
          const std::u16string& password = u"Taro-2026") {
    Pop3Session session;
    return Pop3LoginProbe(session, u"127.0.0.1", user, password, server.Port());
}

// 2^20 = 1,048,576 bytes, far more than the probe accepts in one reply. Every case that uses it
// expects no dialogue.
const std::string kMegabyte(1 << 20, 'x');
// Control bytes, a NUL first, and text: the whole array but its terminating NUL.
constexpr char kGarbage[] = "\x00\xff\x1b[2J garbage\r\n";
// The probe's results. Refused is also what comes back for a name or password that cannot be sent
// unchanged.
constexpr int kConfirmed = 0, kRefused = 1, kNoDialogue = 2;

}  // namespace

// Only "-ERR" in answer to the password refuses the login; every other way a dialogue can
// fail says that the server did not hold it. Replies are lines, however they are split.
TEST(Pop3LoginProbe, FollowsTheDialogueAndTellsARefusedPasswordFromABrokenServer) {
    // A lower-case "+ok" greeting is no dialogue, so the status check is case-sensitive. A
    // connection closed before the reply to quit is also no dialogue, although the password was
    // accepted.
    const Dialogue dialogues[] = {
        {"full success",
         {Send("+OK Dovecot ready.\r\n"), Expect(), Send("+OK\r\n"), Expect(),
          Send("+OK Logged in.\r\n"), Expect(), Send("+OK Logging out.\r\n"), Close()},
         kConfirmed,
         {"user taro", "pass Taro-2026", "quit"}},
        {"-ERR after pass: refused, no quit",
         {Send("+OK ready\r\n"), Expect(), Send("+OK\r\n"), Expect(),
          Send("-ERR [AUTH] Authentication failed.\r\n")},
         kRefused,
         {"user taro", "pass Taro-2026"}},
        {"-ERR after user",
         {Send("+OK ready\r\n"), Expect(), Send("-ERR [SYS/TEMP] try later\r\n")},
         kNoDialogue,
         {"user taro"}},
        {"-ERR as the greeting", {Send("-ERR busy\r\n")}, kNoDialogue, {}},
        {"lower-case greeting", {Send("+ok ready\r\n")}, kNoDialogue, {}},
        {"greeting in two parts: joined into one reply",
         {Send("+OK POP3 "), Pause(300), Send("server ready\r\n"), Expect(), Send("+OK\r\n"),
          Expect(), Send("+OK\r\n"), Expect(), Send("+OK\r\n")},
         kConfirmed,
         {"user taro", "pass Taro-2026", "quit"}},
        {"every reply dripped a byte at a time",
         {Drip("+OK ready\r\n", 5), Expect(), Drip("+OK\r\n", 5), Expect(), Drip("-ERR no\r\n", 5)},
         kRefused,
         {"user taro", "pass Taro-2026"}},
        {"closed before the quit reply",
         {Send("+OK\r\n"), Expect(), Send("+OK\r\n"), Expect(), Send("+OK\r\n"), Expect(), Close()},
         kNoDialogue,
         {"user taro", "pass Taro-2026", "quit"}},
        {"closed in the middle of the greeting", {Send("+OK rea"), Close()}, kNoDialogue, {}},
        {"reset mid-dialogue", {Send("+OK\r\n"), Expect(), Reset()}, kNoDialogue, {"user taro"}},
        {"reset before the greeting", {Reset()}, kNoDialogue, {}},
        {"garbage", {Send(std::string(kGarbage, sizeof kGarbage - 1))}, kNoDialogue, {}},
        {"a 1 MB greeting", {Send("+OK " + kMegabyte + "\r\n")}, kNoDialogue, {}},
        {"a 1 MB reply to user",
         {Send("+OK\r\n"), Expect(), Send("-ERR " + kMegabyte + "\r\n")},
         kNoDialogue,
         {"user taro"}},
        {"an endless line after user",
         {Send("+OK\r\n"), Expect(), Send("+OK"), Flood("x", std::size_t(1) << 30)},
         kNoDialogue,
         {"user taro"}},
        {"silent", {}, kNoDialogue, {}, milliseconds(500)},
        {"a greeting, then silence",
         {Send("+OK\r\n")},
         kNoDialogue,
         {"user taro"},
         milliseconds(500)},
        // Each reply comes well within the reply wait, but the dialogue outlasts its limit.
        {"replies dripped past the dialogue's limit",
         {Drip("+OK ready\r\n", 200), Expect(), Drip("+OK ready\r\n", 200), Expect(),
          Drip("+OK ready\r\n", 200), Expect(), Drip("+OK ready\r\n", 200)},
         kNoDialogue,
         {"user taro"},
         milliseconds(3000),
         milliseconds(3000)},
    };
    for (const Dialogue& dialogue : dialogues) {
        ScriptedServer server(dialogue.server);
        Pop3Session session;
        // Short waits let the silent cases end after 500 ms instead of the default wait.
        session.replyWait = dialogue.replyWait;
        session.dialogueLimit = dialogue.dialogueLimit;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(dialogue.result,
                  Pop3LoginProbe(session, u"127.0.0.1", u"taro", u"Taro-2026", server.Port()))
            << dialogue.name;
        // The elapsed time must stay under the smaller of four reply waits and the dialogue limit,
        // plus a second of slack. In the last case that is min(4 × 3000, 3000) + 1000 = 4000 ms.
        // There each 11-byte reply drips over about 2.2 s, within its 3 s wait, but the second
        // reply would end near 4.4 s, so only "user taro" is sent.
        EXPECT_LT(std::chrono::steady_clock::now() - start,
                  std::min(dialogue.replyWait * 4, dialogue.dialogueLimit) + milliseconds(1000))
            << dialogue.name;
        // The recorded lines carry no line ends. After "-ERR" to the password no quit is sent.
        EXPECT_EQ(dialogue.clientSent, server.Lines()) << dialogue.name;
    }
}

// A reply of 100 MB is given up at its first kilobyte: the probe's memory does not grow.
TEST(Pop3LoginProbe, AHugeReplyDoesNotGrowMemory) {
    // ru_maxrss is the peak resident size in kilobytes on Linux. The bound therefore catches
    // growth above the earlier peak by 16 MB.
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    // Sends "+OK " and then 100 × 2^20 bytes of digits with no line end. A probe that buffered the
    // whole line would need about 100 MB.
    ScriptedServer server({Send("+OK "), Flood("0123456789", std::size_t(100) << 20)});
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(kNoDialogue, Probe(server));
    // The probe must stop reading early rather than drain the flood.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    // The greeting never ends, so no command is sent.
    EXPECT_EQ(Lines{}, server.Lines());
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 16 * 1024) << "kilobytes";
}

TEST(Pop3LoginProbe, SendsNamesInCodePage932AndRefusesWhatCannotBeSentUnchanged) {
    // This server accepts every command, so only a refusal before sending can change the result.
    const std::vector<ServerStep> success = {Send("+OK\r\n"), Expect(), Send("+OK\r\n"), Expect(),
                                             Send("+OK\r\n"), Expect(), Send("+OK\r\n")};
    struct Case {
        const char* name;
        std::u16string user;
        std::u16string password;
        int result;
        Lines clientSent;
    };
    const std::u16string longest(1024 - 8, u'a');  // "pass " + it + "\r\n" + zero = 1024
    // 5 + 1017 + 2 = 1024 bytes leaves no room for the terminating zero, so this one is refused.
    const std::u16string tooLong(1024 - 7, u'a');
    // A line that is too long, a line break or a zero refuses the login before that line goes out.
    // For a bad user name nothing at all is sent. For a bad password only the user line is sent.
    const Case cases[] = {
        {"Japanese password", u"taro", u"パス", 0, {"user taro", "pass \x83\x70\x83\x58", "quit"}},
        {"longest line that fits",
         u"taro",
         longest,
         0,
         {"user taro", "pass " + std::string(longest.size(), 'a'), "quit"}},
        {"password line one byte too long", u"taro", tooLong, kRefused, {"user taro"}},
        {"user line too long", tooLong, u"x", kRefused, {}},
        {"line break in the password", u"taro", u"x\r\ndele 1", kRefused, {"user taro"}},
        {"zero in the user name", std::u16string(u"ta\0ro", 5), u"x", kRefused, {}},
    };
    for (const Case& c : cases) {
        ScriptedServer server(success);
        EXPECT_EQ(c.result, Probe(server, c.user, c.password)) << c.name;
        EXPECT_EQ(c.clientSent, server.Lines()) << c.name;
    }
}

TEST(Pop3LoginProbe, AUserNameOrPasswordOutsideCodePage932FailsWithoutConnecting) {
    // An emoji, letters the code page lacks, and "¥" that it would turn into "\\".
    const std::pair<std::u16string, std::u16string> logins[] = {
        {u"taro", u"pass\U0001F600"},
        {u"taro", u"caf\u00e9\u0101"},
        {u"taro", u"\u00a5100"},
        {u"\u00a5taro", u"Taro-2026"},
    };
    // Each of these is refused before any connection is made.
    for (const auto& [user, password] : logins) {
        // The script would accept user and pass, so any connection attempt would show in
        // ClientConnected.
        ScriptedServer server({Send("+OK\r\n"), Expect(), Send("+OK\r\n"), Expect()});
        EXPECT_EQ(kRefused, Probe(server, user, password)) << platform::ToUtf8(user);
        EXPECT_FALSE(server.ClientConnected()) << platform::ToUtf8(user);
    }
}

TEST(Pop3LoginProbe, ARefusedConnectionFailsWithoutWaitingForTheGreeting) {
    std::uint16_t closedPort;
    {
        // The server is destroyed at the end of this scope, so nothing listens on its port any
        // more.
        ScriptedServer gone({}, 0);
        closedPort = gone.Port();
    }
    // Nobody listens any more: the connection is refused.
    Pop3Session session;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(kNoDialogue, Pop3LoginProbe(session, u"127.0.0.1", u"taro", u"x", closedPort));
    // Five seconds is well under the 15-second greeting wait that the slow test measures.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

// Slow: waits the full 15 seconds for a greeting that never comes.
TEST(Pop3LoginProbeSlow, ASilentServerFailsAfterFifteenSeconds) {
    // An empty script accepts the connection but never writes.
    ScriptedServer server({});
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(kNoDialogue, Probe(server));
    const auto waited = std::chrono::steady_clock::now() - start;
    // 100 ms of slack below 15 s allows for timer granularity.
    EXPECT_GE(waited, std::chrono::milliseconds(14900)) << "the wait was cut short";
    EXPECT_LT(waited, std::chrono::seconds(17));
    EXPECT_EQ(Lines{}, server.Lines());
}

// Slow: replies that each take 12 seconds, a byte every 1.2 seconds, within the 15-second
// reply wait; the whole dialogue is given up after its 30 seconds, during the third.
TEST(Pop3LoginProbeSlow, ADripFedDialogueEndsAfterThirtySeconds) {
    const std::string reply = "+OK ready\r\n";
    ScriptedServer server({Drip(reply, 1200), Expect(), Drip(reply, 1200), Expect(),
                           Drip(reply, 1200), Expect(), Drip(reply, 1200)});
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(kNoDialogue, Probe(server));
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(29900)) << "the wait was cut short";
    EXPECT_LT(waited, std::chrono::seconds(32));
    // Two replies take about 24 s and the reply to the password is still arriving at 30 s. Both
    // commands are sent, and quit never is.
    EXPECT_EQ((Lines{"user taro", "pass Taro-2026"}), server.Lines());
}

TEST(Pop3LoginProbe, AgainstDovecotOnlyTheRightPasswordLogsIn) {
    SKIP_WITHOUT_LOCAL_PROVIDER();
    struct Login {
        std::u16string host, user, password;
        int result;
    };
    // A wrong-case password and an empty one are refused. On the second host only the full address
    // logs in, not the bare user name.
    const Login logins[] = {
        {u"pop.tk.kelnet.test", u"taro", u"Taro-2026", 0},
        {u"pop.tk.kelnet.test", u"taro", u"taro-2026", 1},
        {u"pop.tk.kelnet.test", u"taro", u"", 1},
        {u"mail.biz.kelnet.test", u"hanako@biz.kelnet.test", u"Hanako-2026", 0},
        {u"mail.biz.kelnet.test", u"hanako", u"Hanako-2026", 1},
    };
    for (const Login& login : logins) {
        Pop3Session session;
        // This call passes no port, so the probe's default port is used.
        EXPECT_EQ(login.result, Pop3LoginProbe(session, login.host, login.user, login.password))
            << platform::ToUtf8(login.user + u":" + login.password + u"@" + login.host);
    }
}
