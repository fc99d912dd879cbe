// The POP3 login probe against scripted servers on loopback: well-behaved and hostile ones.

#include "net/pop3_login_probe.h"

#include <gtest/gtest.h>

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

struct Dialogue {
    const char* name;
    std::vector<ServerStep> server;
    int result;
    Lines clientSent;
};

int Probe(ScriptedServer& server, const std::u16string& user = u"taro",
          const std::u16string& password = u"Taro-2026") {
    Pop3Session session;
    return Pop3LoginProbe(session, u"127.0.0.1", user, password, server.Port());
}

const std::string kMegabyte(1 << 20, 'x');

}  // namespace

TEST(Pop3LoginProbe, FollowsTheDialogueAndStopsAtTheFirstReplyThatIsNotPlusOK) {
    const Dialogue dialogues[] = {
        {"full success",
         {Send("+OK Dovecot ready.\r\n"), Expect(), Send("+OK\r\n"), Expect(),
          Send("+OK Logged in.\r\n"), Expect(), Send("+OK Logging out.\r\n"), Close()},
         0,
         {"user taro", "pass Taro-2026", "quit"}},
        {"-ERR after pass: no quit",
         {Send("+OK ready\r\n"), Expect(), Send("+OK\r\n"), Expect(),
          Send("-ERR [AUTH] Authentication failed.\r\n")},
         1,
         {"user taro", "pass Taro-2026"}},
        {"lower-case greeting", {Send("+ok ready\r\n")}, 1, {}},
        {"greeting in two parts: the second is the reply to user",
         {Send("+OK POP3 "), Expect(), Send("server ready\r\n"), Pause(300), Send("+OK\r\n")},
         1,
         {"user taro"}},
        {"closed before the quit reply",
         {Send("+OK\r\n"), Expect(), Send("+OK\r\n"), Expect(), Send("+OK\r\n"), Expect(), Close()},
         1,
         {"user taro", "pass Taro-2026", "quit"}},
        {"reset mid-dialogue", {Send("+OK\r\n"), Expect(), Reset()}, 1, {"user taro"}},
        {"garbage", {Send(std::string("\x00\xff\x1b[2J garbage\r\n", 19))}, 1, {}},
        {"a 1 MB greeting", {Send("+OK " + kMegabyte + "\r\n")}, 1, {"user taro"}},
        {"a 1 MB reply to user",
         {Send("+OK\r\n"), Expect(), Send("-ERR " + kMegabyte + "\r\n")},
         1,
         {"user taro"}},
    };
    for (const Dialogue& dialogue : dialogues) {
        ScriptedServer server(dialogue.server);
        EXPECT_EQ(dialogue.result, Probe(server)) << dialogue.name;
        EXPECT_EQ(dialogue.clientSent, server.Lines()) << dialogue.name;
    }
}

TEST(Pop3LoginProbe, SendsNamesInCodePage932AndRefusesWhatCannotBeSentUnchanged) {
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
    const std::u16string tooLong(1024 - 7, u'a');
    const Case cases[] = {
        {"Japanese password", u"taro", u"パス", 0, {"user taro", "pass \x83\x70\x83\x58", "quit"}},
        {"longest line that fits",
         u"taro",
         longest,
         0,
         {"user taro", "pass " + std::string(longest.size(), 'a'), "quit"}},
        {"password line one byte too long", u"taro", tooLong, 1, {"user taro"}},
        {"user line too long", tooLong, u"x", 1, {}},
        {"line break in the password", u"taro", u"x\r\ndele 1", 1, {"user taro"}},
        {"zero in the user name", std::u16string(u"ta\0ro", 5), u"x", 1, {}},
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
    for (const auto& [user, password] : logins) {
        ScriptedServer server({Send("+OK\r\n"), Expect(), Send("+OK\r\n"), Expect()});
        EXPECT_EQ(1, Probe(server, user, password)) << platform::ToUtf8(user);
        EXPECT_FALSE(server.ClientConnected()) << platform::ToUtf8(user);
    }
}

TEST(Pop3LoginProbe, ARefusedConnectionFailsWithoutWaitingForTheGreeting) {
    std::uint16_t closedPort;
    {
        ScriptedServer gone({}, 0);
        closedPort = gone.Port();
    }
    // Nobody listens any more: the connection is refused.
    Pop3Session session;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(1, Pop3LoginProbe(session, u"127.0.0.1", u"taro", u"x", closedPort));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

// Slow: waits the full 15 seconds for a greeting that never comes.
TEST(Pop3LoginProbeSlow, ASilentServerFailsAfterFifteenSeconds) {
    ScriptedServer server({});
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(1, Probe(server));
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(14900)) << "the wait was cut short";
    EXPECT_LT(waited, std::chrono::seconds(17));
    EXPECT_EQ(Lines{}, server.Lines());
}

TEST(Pop3LoginProbe, AgainstDovecotOnlyTheRightPasswordLogsIn) {
    SKIP_WITHOUT_LOCAL_PROVIDER();
    struct Login {
        std::u16string host, user, password;
        int result;
    };
    const Login logins[] = {
        {u"pop.tk.kelnet.test", u"taro", u"Taro-2026", 0},
        {u"pop.tk.kelnet.test", u"taro", u"taro-2026", 1},
        {u"pop.tk.kelnet.test", u"taro", u"", 1},
        {u"mail.biz.kelnet.test", u"hanako@biz.kelnet.test", u"Hanako-2026", 0},
        {u"mail.biz.kelnet.test", u"hanako", u"Hanako-2026", 1},
    };
    for (const Login& login : logins) {
        Pop3Session session;
        EXPECT_EQ(login.result, Pop3LoginProbe(session, login.host, login.user, login.password))
            << platform::ToUtf8(login.user + u":" + login.password + u"@" + login.host);
    }
}
