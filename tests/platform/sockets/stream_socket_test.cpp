// Sockets: resolution, connections with a deadline, and a wait for data that is not cut
// short by a connection still being made.

#include "platform/sockets/stream_socket.h"

#include <gtest/gtest.h>
#include <net/if.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "tests/support/local_provider.h"
#include "tests/support/scripted_server.h"

using namespace testing_support;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::uint32_t kLoopback = 0x7F000001;

}  // namespace

TEST(ResolveIPv4, GivesTheFirstIPv4AddressOrNothing) {
    std::uint32_t address = 0;
    ASSERT_TRUE(platform::ResolveIPv4("localhost", address));
    EXPECT_EQ(kLoopback, address);
    ASSERT_TRUE(platform::ResolveIPv4("127.0.0.3", address));
    EXPECT_EQ(0x7F000003u, address);
    // An empty name resolves to nothing.
    EXPECT_FALSE(platform::ResolveIPv4("", address));
}

TEST(StreamSocket, AWaitBeforeTheConnectionIsMadeLastsUntilDataArrives) {
    // On this system an unconnected socket reads as ready at once; the wait must not.
    {
        platform::StreamSocket never;
        const auto start = Clock::now();
        EXPECT_FALSE(never.WaitReadable(std::chrono::milliseconds(400)));
        // The 10 ms gap allows for timer slack. A wait that returned at once would fail this
        // check.
        EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(390));
    }
    // The connection is made 300 ms into the wait, the greeting comes 300 ms later.
    ScriptedServer server({Pause(300), Send("+OK hello\r\n")});
    platform::StreamSocket socket;
    std::thread connector([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_TRUE(socket.Connect({kLoopback, server.Port()}));
    });
    const auto start = Clock::now();
    const bool readable = socket.WaitReadable(std::chrono::seconds(5));
    const auto waited = Clock::now() - start;
    connector.join();
    ASSERT_TRUE(readable);
    // The connection comes after 300 ms and the greeting after another 300 ms pause, so 600 ms
    // minus 50 ms of slack.
    EXPECT_GE(waited, std::chrono::milliseconds(550));
    char buffer[64];
    // "+OK hello\r\n" is 11 bytes.
    ASSERT_EQ(11, socket.Receive(buffer, sizeof buffer));
    EXPECT_EQ("+OK hello\r\n", std::string(buffer, 11));
    socket.Close();
}

TEST(StreamSocket, ARefusedConnectionEndsTheWaitAtOnce) {
    std::uint16_t closedPort;
    {
        // The server is destroyed when the block ends, so its port is closed and the connection is
        // refused.
        ScriptedServer gone({}, 0);
        closedPort = gone.Port();
    }
    platform::StreamSocket socket;
    const auto start = Clock::now();
    std::thread connector([&] { EXPECT_FALSE(socket.Connect({kLoopback, closedPort})); });
    EXPECT_FALSE(socket.WaitReadable(std::chrono::seconds(5)));
    connector.join();
    // The wait would allow 5 s, but the refusal must end it well under 2 s.
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));
}

TEST(StreamSocket, AConnectionToABlackholedHostEndsAtItsDeadline) {
    SKIP_WITHOUT_LOCAL_PROVIDER();
    // Without the v0 interface there is no blackhole address to connect to.
    if (if_nametoindex("v0") == 0) {
        GTEST_SKIP() << "the provider has no blackhole here (the kernel lacks veth links)";
    }
    std::uint32_t address = 0;
    ASSERT_TRUE(platform::ResolveIPv4("blackhole.kelnet.test", address));
    platform::StreamSocket socket;
    const auto start = Clock::now();
    EXPECT_FALSE(socket.Connect({address, 110}, std::chrono::milliseconds(1500)));
    const auto waited = Clock::now() - start;
    // A 1500 ms deadline with 50 ms of slack below it. The 4 s upper bound shows that the system's
    // own, longer timeout was not used.
    EXPECT_GE(waited, std::chrono::milliseconds(1450));
    EXPECT_LT(waited, std::chrono::seconds(4));
}
