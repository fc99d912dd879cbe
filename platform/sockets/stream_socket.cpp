/*
 * Wraps a non-blocking IPv4 TCP socket whose connection state sits under a mutex, so one thread
 * can connect while another waits for data. Connect moves the state through kConnecting to
 * kConnected or kFailed and wakes waiters through the condition variable. WaitReadable first waits
 * on that state and only then polls the descriptor, sharing one deadline between both waits. Close
 * sets kClosed, which SetState never leaves, so a late Connect cannot revive a closed socket.
 */
#include "platform/sockets/stream_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

// The time left is clamped at 0, so a passed deadline makes poll return at once; a negative
// timeout would make it wait forever.
int Milliseconds(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
}

// Waits for `events` on the socket until the deadline; the events seen, 0 on time-out.
short PollUntil(int handle, short events, Clock::time_point deadline) {
    for (;;) {
        pollfd entry{handle, events, 0};
        const int ready = poll(&entry, 1, Milliseconds(deadline));
        if (ready > 0) return entry.revents;
        if (ready == 0) return 0;
        // Any other poll error is reported as POLLERR, so a caller sees the socket as ready and
        // meets the error on its next call.
        if (errno != EINTR) return POLLERR;
    }
}

}  // namespace

bool ResolveIPv4(const std::string& host, std::uint32_t& address) {
    if (host.empty()) return false;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) return false;
    // Only the first result is read, converted to host order as SocketAddress expects, before the
    // list is freed.
    address = ntohl(reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr);
    freeaddrinfo(found);
    return true;
}

StreamSocket::StreamSocket() {
    handle_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
}

StreamSocket::~StreamSocket() { Close(); }

void StreamSocket::SetState(State state) {
    std::lock_guard hold(lock_);
    // After Close, a late Connect cannot turn kClosed back into kConnected or kFailed.
    if (state_ != State::kClosed) state_ = state;
    changed_.notify_all();
}

bool StreamSocket::Connect(const SocketAddress& to, std::chrono::milliseconds limit) {
    if (!Valid()) {
        SetState(State::kFailed);
        return false;
    }
    const auto deadline = Clock::now() + limit;
    SetState(State::kConnecting);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(to.port);
    address.sin_addr.s_addr = htonl(to.address);
    bool connected = false;
    if (connect(handle_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        connected = true;
    } else if (errno == EINPROGRESS || errno == EINTR) {
        if (PollUntil(handle_, POLLOUT, deadline) != 0) {
            int error = 0;
            socklen_t length = sizeof error;
            connected =
                getsockopt(handle_, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
        }
    }
    SetState(connected ? State::kConnected : State::kFailed);
    return connected;
}

bool StreamSocket::WaitReadable(std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    {
        // An unconnected socket counts as readable to poll(); wait for the connection first.
        std::unique_lock hold(lock_);
        // Returns at the deadline even while still kConnecting; the check below then gives false.
        changed_.wait_until(hold, deadline, [this] {
            return state_ == State::kConnected || state_ == State::kFailed ||
                   state_ == State::kClosed;
        });
        if (state_ != State::kConnected) return false;
    }
    const short seen = PollUntil(handle_, POLLIN, deadline);
    return (seen & (POLLIN | POLLHUP | POLLERR)) != 0;
}

bool StreamSocket::Send(const char* bytes, std::size_t length) {
    // The whole message gets one 10-second deadline, however many partial sends it takes.
    const auto deadline = Clock::now() + kConnectTimeLimit;
    while (length > 0) {
        const ssize_t sent = send(handle_, bytes, length, MSG_NOSIGNAL);
        if (sent > 0) {
            bytes += sent;
            length -= static_cast<std::size_t>(sent);
        } else if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            if (PollUntil(handle_, POLLOUT, deadline) == 0) return false;
        } else {
            return false;
        }
    }
    return true;
}

long StreamSocket::Receive(char* buffer, std::size_t capacity) {
    for (;;) {
        const ssize_t received = recv(handle_, buffer, capacity, 0);
        // With no data yet, the non-blocking recv fails with EAGAIN and this returns -1, so
        // WaitReadable belongs before it.
        if (received >= 0) return static_cast<long>(received);
        if (errno != EINTR) return -1;
    }
}

void StreamSocket::Close() {
    std::lock_guard hold(lock_);
    if (handle_ >= 0) close(handle_);
    // Setting -1 makes a later Close, as from the destructor, skip the close.
    handle_ = -1;
    state_ = State::kClosed;
    changed_.notify_all();
}

}  // namespace platform
