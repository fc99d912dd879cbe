// Has a local server answer the POP3 login dialogue with the bytes, then closes its side:
// the reader takes the replies as they come, whatever they hold.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "net/pop3_login_probe.h"

namespace {

int listener = -1;
std::uint16_t port = 0;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listener, 4) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        std::abort();
    }
    port = ntohs(address.sin_port);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Pop3Session session;
    session.userName = "taro";
    session.password = "secret";
    session.replyWait = std::chrono::milliseconds(200);
    session.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    platform::SocketAddress server{};
    if (!platform::ResolveIPv4("127.0.0.1", server.address)) std::abort();
    server.port = port;
    if (!session.socket.Connect(server)) std::abort();
    const int peer = ::accept(listener, nullptr, nullptr);
    if (peer < 0) std::abort();
    if (size > 8192) return 0;  // more than the socket holds unread
    // The whole answer at once, then the end of the stream; the commands stay unread.
    for (std::size_t sent = 0; sent < size;) {
        const ssize_t n = ::send(peer, data + sent, size - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
    }
    ::shutdown(peer, SHUT_WR);
    Pop3Reader(&session);
    ::close(peer);
    return 0;
}
