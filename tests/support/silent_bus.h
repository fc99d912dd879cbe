#pragma once
// A session bus that takes connections and never answers: a Unix socket that listens and is
// never read. DBUS_SESSION_BUS_ADDRESS is pointed at it for as long as the object lives.

#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace testing_support {

class SilentBus {
  public:
    // Listens at `path`; Ready() says whether it does.
    explicit SilentBus(const std::filesystem::path& path)
        : socket_(::socket(AF_UNIX, SOCK_STREAM, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path.string().copy(address.sun_path, sizeof(address.sun_path) - 1);
        ready_ = socket_ >= 0 &&
                 ::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
                 ::listen(socket_, 4) == 0;
        const char* before = ::getenv("DBUS_SESSION_BUS_ADDRESS");
        if (before) before_ = before;
        hadAddress_ = before != nullptr;
        ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + path.string()).c_str(), 1);
    }
    ~SilentBus() {
        if (hadAddress_) {
            ::setenv("DBUS_SESSION_BUS_ADDRESS", before_.c_str(), 1);
        } else {
            ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
        }
        if (socket_ >= 0) ::close(socket_);
    }
    SilentBus(const SilentBus&) = delete;
    SilentBus& operator=(const SilentBus&) = delete;

    bool Ready() const { return ready_; }

  private:
    int socket_;
    bool ready_ = false;
    bool hadAddress_ = false;
    std::string before_;
};

}  // namespace testing_support
