#include "net/lookup/own_domain_lookup.h"

#include <arpa/inet.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "net/lookup/lookup_key.h"
#include "platform/text/text.h"
#include "platform/windows/user_interface_wait.h"
#include "platform/windows/window_messages.h"
#include "tests/support/local_provider.h"
#include "tests/support/lookup_server_process.h"
#include "tests/support/silent_name_server.h"
#include "tests/support/temp_folder.h"

namespace {

const std::u16string LOOKUP_PATH = u"/cgi-bin/uss/nocustid/start_uname.cgi";
const std::u16string TARO_ANSWER =
    u"{code: 200, pdomain_email: ['info@yamada-shoten.example','shop@yamada-shoten.example']}";

std::u16string BodyFor(const std::u16string& address) {
    std::u16string key;
    EXPECT_TRUE(EncodeLookupKey(address, key));
    return u"key=" + key;
}

std::u16string Lookup(const std::u16string& url, const std::u16string& body) {
    std::u16string answer = u"left over";
    OwnDomainLookup(url, body, answer);
    return answer;
}

std::string LastLine(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string line, last;
    while (std::getline(in, line)) last = line;
    return last;
}

// A peer on a loopback port of its own that accepts one connection and then does what the
// test tells it (plain TCP: it can read the request, answer, close or stay silent).
class ScriptedPeer {
  public:
    explicit ScriptedPeer(std::function<void(int)> conversation) {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        listen(listener_, 4);
        thread_ = std::thread([this, conversation] {
            int connection = accept(listener_, nullptr, nullptr);
            if (connection >= 0) {
                conversation(connection);
                close(connection);
            }
        });
    }
    ~ScriptedPeer() {
        shutdown(listener_, SHUT_RDWR);
        thread_.join();
        close(listener_);
    }
    unsigned Port() const { return port_; }

  private:
    int listener_;
    unsigned port_;
    std::thread thread_;
};

// Reads an HTTP request with its body (by its Content-Length).
std::string ReadRequest(int connection) {
    std::string request;
    char buffer[4096];
    while (true) {
        std::size_t end = request.find("\r\n\r\n");
        if (end != std::string::npos) {
            std::size_t length = 0;
            std::size_t field = request.find("Content-Length: ");
            if (field != std::string::npos && field < end)
                length = std::stoul(request.substr(field + 16));
            if (request.size() >= end + 4 + length) return request;
        }
        ssize_t n = recv(connection, buffer, sizeof buffer, 0);
        if (n <= 0) return request;
        request.append(buffer, n);
    }
}

void Send(int connection, const std::string& text) {
    send(connection, text.data(), text.size(), MSG_NOSIGNAL);
}

std::u16string LocalUrl(unsigned port, bool secure = false) {
    return (secure ? u"https://127.0.0.1:" : u"http://127.0.0.1:") +
           platform::FromUtf8(std::to_string(port)) + LOOKUP_PATH;
}

// The request as the provider receives it: POST over HTTP/1.1, agent "Kelmora", the body
// in code page 932 with its length, no content type, nothing from a cache.
TEST(OwnDomainLookup, SendsThePostAsTheProviderExpectsIt) {
    std::string received;
    std::u16string answer;
    {
        ScriptedPeer peer([&](int connection) {
            received = ReadRequest(connection);
            Send(connection,
                 "HTTP/1.1 200 OK\r\nContent-Length: 30\r\nConnection: close\r\n\r\n"
                 "{code: 404, pdomain_email: []}");
        });
        OwnDomainLookup(LocalUrl(peer.Port()), u"key=0123abcd", answer);
    }
    EXPECT_EQ(answer, u"{code: 404, pdomain_email: []}");
    EXPECT_TRUE(received.starts_with("POST /cgi-bin/uss/nocustid/start_uname.cgi HTTP/1.1\r\n"))
        << received;
    EXPECT_NE(received.find("\r\nUser-Agent: Kelmora\r\n"), std::string::npos) << received;
    EXPECT_NE(received.find("\r\nContent-Length: 12\r\n"), std::string::npos) << received;
    EXPECT_NE(received.find("\r\nPragma: no-cache\r\n"), std::string::npos) << received;
    EXPECT_NE(received.find("\r\nCache-Control: no-cache\r\n"), std::string::npos) << received;
    EXPECT_EQ(received.find("Content-Type"), std::string::npos) << received;
    EXPECT_EQ(received.find("Referer"), std::string::npos) << received;
    EXPECT_TRUE(received.ends_with("\r\n\r\nkey=0123abcd")) << received;
}

// The answer comes whole, not cut at 256 characters, up to 64 KiB; anything longer, or an
// answer broken off, counts as no answer.
TEST(OwnDomainLookup, ReadsTheWholeAnswerUpTo64KiB) {
    struct Case {
        std::string answer;
        bool whole;  // the body as sent (else the transfer is broken off)
        std::u16string expected;
    };
    const std::string many = "{code: 200, pdomain_email: [" + std::string(300, 'x') + "]}";
    const Case cases[] = {
        {many, true, platform::FromUtf8(many)},
        {std::string(64 * 1024, 'a'), true, std::u16string(64 * 1024, u'a')},
        {std::string(64 * 1024 + 1, 'a'), true, u""},
        {"{code: 200, pdomain_email: ['a@b.example']}", false, u""},
        {"\x93\xc6\x8e\xa9", true, u"独自"},
        {std::string("code: 200\0tail", 14), true, u"code: 200"},
    };
    for (const Case& c : cases) {
        std::u16string answer;
        {
            ScriptedPeer peer([&](int connection) {
                ReadRequest(connection);
                std::size_t declared = c.whole ? c.answer.size() : c.answer.size() + 100;
                Send(connection, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(declared) +
                                     "\r\n\r\n" + c.answer);
            });
            OwnDomainLookup(LocalUrl(peer.Port()), u"key=00", answer);
        }
        EXPECT_EQ(answer, c.expected) << c.answer.substr(0, 40);
    }
}

// A body longer than 256 bytes in code page 932 is cut at 256 bytes, on a whole character.
TEST(OwnDomainLookup, CutsTheBodyAt256Bytes) {
    std::string received;
    {
        ScriptedPeer peer([&](int connection) {
            received = ReadRequest(connection);
            Send(connection, "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
        });
        std::u16string answer;
        OwnDomainLookup(LocalUrl(peer.Port()), u"key=" + std::u16string(300, u'f'), answer);
    }
    EXPECT_NE(received.find("\r\nContent-Length: 256\r\n"), std::string::npos) << received;
    EXPECT_TRUE(received.ends_with("\r\n\r\nkey=" + std::string(252, 'f'))) << received;
}

// A server that goes away or talks nonsense gives no answer, and the lookup says nothing.
TEST(OwnDomainLookup, FailsQuietlyWhenTheServerGoesAwayOrTalksNonsense) {
    struct Case {
        const char* name;
        bool secure;
        std::function<void(int)> conversation;
    };
    const Case cases[] = {
        {"closes at once", false, [](int) {}},
        {"closes after the request", false, [](int c) { ReadRequest(c); }},
        {"resets after the request", false,
         [](int c) {
             ReadRequest(c);
             linger reset{1, 0};
             setsockopt(c, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
         }},
        {"resets in the middle of the answer", false,
         [](int c) {
             ReadRequest(c);
             Send(c, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{code: 200, pd");
             linger reset{1, 0};
             setsockopt(c, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
         }},
        {"answers garbage", false,
         [](int c) {
             ReadRequest(c);
             Send(c, "\x01\x02garbage {code: 200}\r\n\r\n");
         }},
        {"closes during the TLS handshake", true,
         [](int c) {
             char buffer[512];
             recv(c, buffer, sizeof buffer, 0);
         }},
        {"answers the TLS handshake in plain HTTP", true,
         [](int c) {
             char buffer[512];
             recv(c, buffer, sizeof buffer, 0);
             Send(c, "HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\ncode: 200");
         }},
    };
    for (const Case& c : cases) {
        ScriptedPeer peer(c.conversation);
        EXPECT_EQ(Lookup(LocalUrl(peer.Port(), c.secure), u"key=00"), u"") << c.name;
    }
}

TEST(OwnDomainLookup, MakesNoRequestForAUrlWithoutHostAndPath) {
    for (const std::u16string url : {u"", u"https:", u"https://uss.kelnet.test", u"no-slashes/x",
                                     u"https:///path", u"https://uss.kelnet.test:99999/path"})
        EXPECT_EQ(Lookup(url, u"key=00"), u"") << platform::ToUtf8(url);
}

// Against the provider's lookup server, with the certificates of its test CA.
class OwnDomainLookupAtProvider : public testing::Test {
  protected:
    void SetUp() override { SKIP_WITHOUT_LOCAL_PROVIDER(); }

    std::filesystem::path Dir() const { return LocalProviderDir(); }
    std::unique_ptr<LookupServerProcess> Start(const std::string& certificate,
                                               std::vector<std::string> options = {}) {
        options.insert(options.end(), {"--cert", (Dir() / (certificate + ".pem")).string(), "--key",
                                       (Dir() / (certificate + ".key")).string(), "--customers",
                                       (Dir() / "customers.tsv").string()});
        auto server = std::make_unique<LookupServerProcess>(
            KELMORA_LOOKUP_SERVER, (log_ / "lookup.log").string(), options);
        EXPECT_TRUE(server->Accepts());
        return server;
    }
    std::u16string UrlOf(const std::u16string& host, unsigned port) {
        return u"https://" + host + u":" + platform::FromUtf8(std::to_string(port)) + LOOKUP_PATH;
    }

    TempFolder log_;
};

TEST_F(OwnDomainLookupAtProvider, AnswersWithTheCustomersOwnDomainAddresses) {
    std::u16string answer;
    OwnDomainLookup(BodyFor(u"taro@tk.kelnet.test"), answer);
    EXPECT_EQ(answer, TARO_ANSWER);
    // The server received the body exactly as the wizard made it.
    EXPECT_EQ(platform::FromUtf8(LastLine(Dir() / "lookup.log")), BodyFor(u"taro@tk.kelnet.test"));

    OwnDomainLookup(BodyFor(u"hanako@biz.kelnet.test"), answer);
    EXPECT_EQ(answer, u"{code: 404, pdomain_email: []}");
}

TEST_F(OwnDomainLookupAtProvider, HandsOnAnyStatusWithItsBody) {
    auto server = Start("server", {"--status", "500", "--body", "{code: 200, pdomain_email: []}"});
    EXPECT_EQ(Lookup(UrlOf(u"uss.kelnet.test", server->Port()), BodyFor(u"jiro@kelmail.example")),
              u"{code: 200, pdomain_email: []}");
    auto notFound = Start("server", {"--status", "404", "--body", "<html>Not Found</html>"});
    EXPECT_EQ(Lookup(UrlOf(u"uss.kelnet.test", notFound->Port()), u"key=00"),
              u"<html>Not Found</html>");
}

// A server that cannot prove it is the provider, or offers only TLS below 1.2, gets no address
// and gives no answer.
TEST_F(OwnDomainLookupAtProvider, RefusesServersWhoseCertificateDoesNotVerify) {
    const std::u16string body = BodyFor(u"taro@tk.kelnet.test");
    auto trusted = Start("server");
    EXPECT_EQ(Lookup(UrlOf(u"uss.kelnet.test", trusted->Port()), body), TARO_ANSWER);
    EXPECT_EQ(Lookup(UrlOf(u"other.kelnet.test", trusted->Port()), body), u"");
    auto expired = Start("expired");
    EXPECT_EQ(Lookup(UrlOf(u"uss.kelnet.test", expired->Port()), body), u"");
    auto untrusted = Start("untrusted");
    EXPECT_EQ(Lookup(UrlOf(u"uss.kelnet.test", untrusted->Port()), body), u"");
    // A trusted certificate, but nothing newer than TLS 1.0 or 1.1.
    for (const char* version : {"TLS1.0", "TLS1.1"}) {
        auto old =
            Start("server", {"--tls-priority", std::string("NORMAL:-VERS-ALL:+VERS-") + version});
        EXPECT_EQ(Lookup(UrlOf(u"uss.kelnet.test", old->Port()), body), u"") << version;
    }
    // The refused requests never reached the servers.
    EXPECT_EQ(platform::FromUtf8(LastLine(log_ / "lookup.log")), body);
    std::ifstream log(log_ / "lookup.log");
    int lines = 0;
    for (std::string line; std::getline(log, line);) ++lines;
    EXPECT_EQ(lines, 1);
}

// The system's proxy settings (the usual environment variables) carry the request.
TEST_F(OwnDomainLookupAtProvider, GoesThroughTheSystemsProxy) {
    std::string received;
    ScriptedPeer proxy([&](int connection) {
        char buffer[4096];
        ssize_t n = recv(connection, buffer, sizeof buffer, 0);
        if (n > 0) received.assign(buffer, n);
    });
    const std::string address = "http://127.0.0.1:" + std::to_string(proxy.Port());
    setenv("https_proxy", address.c_str(), 1);
    std::u16string answer = Lookup(u"https://uss.kelnet.test" + LOOKUP_PATH, u"key=00");
    unsetenv("https_proxy");
    EXPECT_EQ(answer, u"");  // the proxy let it down
    EXPECT_TRUE(received.starts_with("CONNECT uss.kelnet.test:443 HTTP/1.1\r\n")) << received;
}

// Slow: the resolver would wait 150 seconds for a name server that never answers; the lookup
// gives up within its 20 seconds all the same (the connection's 10 seconds count the
// resolution).
TEST_F(OwnDomainLookupAtProvider, GivesUpOnAStalledNameResolutionWithin20Seconds_Slow) {
    SilentNameServer nameServer;
    ASSERT_TRUE(nameServer.Listening());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Lookup(u"https://stalled.kelnet.test" + LOOKUP_PATH, u"key=00"), u"");
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GT(nameServer.Queries(), 0) << "the name was not asked of the name server";
    EXPECT_GE(waited, std::chrono::seconds(5)) << "the resolver was not made to wait";
    EXPECT_LT(waited, std::chrono::seconds(21));
}

// The lookup is given up at once when the user-interface thread abandons its waits, as when
// the dialog ends, also while the name is still being resolved.
TEST_F(OwnDomainLookupAtProvider, StopsAtOnceWhenTheWaitIsAbandoned) {
    SilentNameServer nameServer;
    ASSERT_TRUE(nameServer.Listening());
    platform::MarkUserInterfaceThread();
    // Once the name server has the query, the user-interface thread abandons its waits.
    struct Watch {
        SilentNameServer& nameServer;
        std::chrono::steady_clock::time_point abandoned{};
        guint source = 0;
    } watch{nameServer};
    watch.source = g_timeout_add(
        20,
        [](gpointer data) -> gboolean {
            auto* watch = static_cast<Watch*>(data);
            if (watch->nameServer.Queries() == 0) return G_SOURCE_CONTINUE;
            watch->abandoned = std::chrono::steady_clock::now();
            watch->source = 0;
            platform::AbandonUserInterfaceWaits();
            return G_SOURCE_REMOVE;
        },
        &watch);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Lookup(u"https://stalled.kelnet.test" + LOOKUP_PATH, u"key=00"), u"");
    const auto end = std::chrono::steady_clock::now();
    if (watch.source) g_source_remove(watch.source);
    ASSERT_NE(watch.abandoned, std::chrono::steady_clock::time_point()) << "never abandoned";
    EXPECT_LT(end - watch.abandoned, std::chrono::seconds(1));
    EXPECT_LT(end - start, std::chrono::seconds(10));
}

TEST_F(OwnDomainLookupAtProvider, FailsQuietlyWithoutAServer) {
    for (const std::u16string host : {u"refused.kelnet.test", u"unknown.kelnet.test"})
        EXPECT_EQ(Lookup(u"https://" + host + LOOKUP_PATH, u"key=00"), u"")
            << platform::ToUtf8(host);
}

// Called from the user-interface thread, the lookup keeps the main loop turning while it
// waits, so the windows keep painting.
TEST(OwnDomainLookup, KeepsTheUserInterfaceThreadTurningWhileItWaits) {
    platform::MarkUserInterfaceThread();
    std::atomic<int> ticks = 0;
    guint timer = g_timeout_add(
        20,
        [](gpointer data) -> gboolean {
            ++*static_cast<std::atomic<int>*>(data);
            return G_SOURCE_CONTINUE;
        },
        &ticks);
    int depthDuringAnswer = -1;
    int ticksBeforeAnswer = 0;
    std::u16string answer;
    {
        // The server answers once the user-interface thread has turned ten times while the
        // lookup waits; a blocked thread never does, and the server answers at its deadline.
        ScriptedPeer peer([&](int connection) {
            ReadRequest(connection);
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (ticks < 10 && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            ticksBeforeAnswer = ticks;
            depthDuringAnswer = platform::UserInterfaceWaitDepth();
            Send(connection, "HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\ncode: 200");
        });
        OwnDomainLookup(LocalUrl(peer.Port()), u"key=00", answer);
    }
    g_source_remove(timer);
    EXPECT_EQ(answer, u"code: 200");
    EXPECT_EQ(depthDuringAnswer, 1);
    EXPECT_GE(ticksBeforeAnswer, 10);
}

// A server that takes the request and never answers: the lookup gives up after 20 seconds.
// (One that never completes the TLS handshake is given up after the 10 seconds of the
// connection.)
TEST(OwnDomainLookup, GivesUpOnASilentServerAfter20Seconds_Slow) {
    ScriptedPeer peer([](int connection) {
        char buffer[512];
        while (recv(connection, buffer, sizeof buffer, 0) > 0) {
        }
    });
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Lookup(LocalUrl(peer.Port()), u"key=00"), u"");
    auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::seconds(19));
    EXPECT_LT(waited, std::chrono::seconds(25));
}

}  // namespace
