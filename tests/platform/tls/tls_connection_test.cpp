// The secure channel: a TLS connection over a socket whose data keeps the socket's meanings,
// and that carries nothing when the certificate does not verify.

#include "platform/tls/tls_connection.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "tests/support/local_provider.h"
#include "tests/support/scripted_server.h"

using namespace testing_support;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::uint32_t kLoopback = 0x7F000001;

ServerTls Certificate(const std::string& name) {
    return {LocalProviderDir() / (name + ".pem"), LocalProviderDir() / (name + ".key")};
}

}  // namespace

// Two lines in one record, taken a few bytes at a time while the server says nothing more:
// what has been decrypted already counts as readable although the socket has nothing. The
// closing alert is the orderly end (0).
TEST(TlsConnection, DataAlreadyDecryptedIsReadableAndTheClosingAlertEndsTheStream) {
    SKIP_WITHOUT_LOCAL_PROVIDER();
    ScriptedServer server({Send("one\r\ntwo\r\n"), Hold(), Close()}, Certificate("server"));
    platform::StreamSocket socket;
    ASSERT_TRUE(socket.Connect({kLoopback, server.Port()}));
    platform::TlsConnection tls(socket);
    ASSERT_TRUE(tls.Handshake("uss.kelnet.test", Clock::now() + 5s));
    std::string received;
    char part[4];
    while (received.size() < 10) {
        ASSERT_TRUE(tls.WaitReadable(2s)) << "after \"" << received << "\"";
        const long size = tls.Receive(part, sizeof part);
        ASSERT_GT(size, 0) << "after \"" << received << "\"";
        received.append(part, static_cast<std::size_t>(size));
    }
    EXPECT_EQ("one\r\ntwo\r\n", received);
    server.Release();
    ASSERT_TRUE(tls.WaitReadable(2s));
    EXPECT_EQ(0, tls.Receive(part, sizeof part));
}

// A connection cut off without the closing alert is an error, as a reset is.
TEST(TlsConnection, AConnectionCutOffIsAnError) {
    SKIP_WITHOUT_LOCAL_PROVIDER();
    ScriptedServer server({Send("+OK\r\n"), Reset()}, Certificate("server"));
    platform::StreamSocket socket;
    ASSERT_TRUE(socket.Connect({kLoopback, server.Port()}));
    platform::TlsConnection tls(socket);
    ASSERT_TRUE(tls.Handshake("uss.kelnet.test", Clock::now() + 5s));
    char line[16];
    long total = 0;
    long last = 0;
    while (tls.WaitReadable(2s) && (last = tls.Receive(line + total, sizeof line - total)) > 0)
        total += last;
    EXPECT_EQ(5, total);
    EXPECT_EQ(-1, last);
}

// Whatever fails the verification fails the handshake, and the connection then sends nothing.
TEST(TlsConnection, AnUnverifiedServerFailsTheHandshakeAndGetsNothing) {
    SKIP_WITHOUT_LOCAL_PROVIDER();
    struct Case {
        const char* certificate;
        const char* host;
    };
    const Case cases[] = {
        {"untrusted", "uss.kelnet.test"},  // signs itself
        {"expired", "uss.kelnet.test"},
        {"server", "other.kelnet.test"},  // for another name
        {"server", "127.0.0.1"},          // for a name, not for an address
    };
    for (const Case& c : cases) {
        ScriptedServer server({Expect()}, Certificate(c.certificate));
        platform::StreamSocket socket;
        ASSERT_TRUE(socket.Connect({kLoopback, server.Port()}));
        platform::TlsConnection tls(socket);
        EXPECT_FALSE(tls.Handshake(c.host, Clock::now() + 5s)) << c.certificate << " " << c.host;
        EXPECT_FALSE(tls.Established()) << c.certificate;
        EXPECT_FALSE(tls.Send("secret\r\n", 8)) << c.certificate;
        tls.Close();
        socket.Close();
        EXPECT_EQ(0, server.Handshakes()) << c.certificate;
        EXPECT_EQ(std::vector<std::string>{}, server.Lines()) << c.certificate;
    }
}
