#include "platform/sockets/unix_socket_listener.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

std::optional<pid_t> UnixSocketListener(const std::filesystem::path& socket) {
    const std::string path = socket.string();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof(address.sun_path)) return std::nullopt;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    // Never blocks: a listener whose queue is full still listens.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return std::nullopt;
    std::optional<pid_t> listener;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) {
        ucred credentials{};
        socklen_t length = sizeof(credentials);
        // A listener whose id cannot be had still listens: 0 says "someone".
        listener = ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0
                       ? credentials.pid
                       : 0;
    } else if (errno == EAGAIN) {
        listener = 0;
    }
    ::close(fd);
    return listener;
}

}  // namespace platform
