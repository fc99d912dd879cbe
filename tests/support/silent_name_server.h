#pragma once
// A name server that takes every query and never answers: with the system resolver pointed
// at it, a name that is not in the hosts file takes as long to fail as the resolver's own
// settings say (timeout times attempts). Binds UDP port 53 on 127.0.0.1, the name server of
// the local provider's namespace, so it needs root and that namespace.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <thread>

class SilentNameServer {
  public:
    // Also makes the resolver wait as a customer's system might be set to: 30 seconds for
    // each of five attempts (the settings of resolv.conf, given through RES_OPTIONS, which
    // the resolver reads when it first loads them in this process).
    SilentNameServer() {
        setenv("RES_OPTIONS", "timeout:30 attempts:5", 1);
        socket_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(53);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        listening_ = bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        if (listening_) thread_ = std::thread([this] { Listen(); });
    }
    ~SilentNameServer() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        close(socket_);
        unsetenv("RES_OPTIONS");
    }
    bool Listening() const { return listening_; }
    // How many queries have come.
    int Queries() const { return queries_; }

  private:
    void Listen() {
        while (!stop_) {
            pollfd entry{socket_, POLLIN, 0};
            if (poll(&entry, 1, 50) <= 0) continue;
            char query[512];
            if (recv(socket_, query, sizeof query, 0) > 0) ++queries_;
        }
    }

    int socket_ = -1;
    bool listening_ = false;
    std::atomic<bool> stop_ = false;
    std::atomic<int> queries_ = 0;
    std::thread thread_;
};
