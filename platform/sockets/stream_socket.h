#pragma once
// Windows Sockets, the part the wizard uses: IPv4 name resolution and TCP connections with
// bounded waits. A socket may be waited on by one thread while another connects it: a
// wait for data does not end early because the connection is still being made.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

namespace platform {

// An IPv4 socket address: the address and the port, both as numbers (not in network order).
struct SocketAddress {
    std::uint32_t address = 0;
    std::uint16_t port = 0;
};

// Resolves a host name through the system's resolver and gives its first IPv4 address
// (only that one is ever tried). False when the name has no IPv4 address.
bool ResolveIPv4(const std::string& host, std::uint32_t& address);

// A connection attempt is given up after this long, as the system would eventually.
inline constexpr std::chrono::seconds kConnectTimeLimit{10};

class StreamSocket {
  public:
    // Creates a TCP socket over IPv4; Valid() tells whether that worked.
    StreamSocket();
    ~StreamSocket();
    StreamSocket(const StreamSocket&) = delete;
    StreamSocket& operator=(const StreamSocket&) = delete;

    bool Valid() const { return handle_ >= 0; }
    // The system's descriptor of the socket (non-blocking), for a channel layered over it;
    // -1 once closed.
    int Descriptor() const { return handle_; }

    // Connects, waiting at most `limit`; true when the connection is established.
    bool Connect(const SocketAddress& to, std::chrono::milliseconds limit = kConnectTimeLimit);

    // Waits at most `limit` until data (or the end of the stream) can be read. A socket
    // whose connection has not been made yet, or is still being made, is not readable: the
    // wait goes on until the connection exists and data arrives. It ends early, unreadable,
    // when the connection attempt has failed or the socket was closed.
    bool WaitReadable(std::chrono::milliseconds limit);

    // Sends all bytes; false when they could not all be sent.
    bool Send(const char* bytes, std::size_t length);
    // Receives up to `capacity` bytes: how many, 0 when the peer closed the stream, -1 on
    // an error (a reset connection among them).
    long Receive(char* buffer, std::size_t capacity);

    // Closes the socket; later operations fail.
    void Close();

  private:
    enum class State { kUnconnected, kConnecting, kConnected, kFailed, kClosed };
    void SetState(State state);

    int handle_ = -1;
    std::mutex lock_;
    std::condition_variable changed_;
    State state_ = State::kUnconnected;
};

}  // namespace platform
