/*
 * Starts a server program as a child process on a port the kernel picked, and waits until the
 * server accepts connections; the destructor sends SIGTERM and reaps it. The port is chosen before
 * the fork by binding to port 0. Accepts probes it with a plain TCP connect to loopback, which the
 * constructor repeats every 20 ms for up to ten seconds.
 */
#pragma once
// One more instance of the provider's lookup server (kelmora-lookup-server) inside the local
// provider's namespace, on a port of its own, with the options a test needs; stopped when
// the object goes.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

class LookupServerProcess {
  public:
    // `arguments` are the server's options besides --port and --log.
    LookupServerProcess(const std::string& program, const std::string& logFile,
                        std::vector<std::string> arguments)
        : port_(FreePort()) {
        // The program path serves both as the execv path and as argument zero, followed by --port
        // and --log ahead of the caller's options.
        arguments.insert(arguments.begin(),
                         {program, "--port", std::to_string(port_), "--log", logFile});
        pid_ = fork();
        if (pid_ == 0) {
            std::vector<char*> argv;
            // data() gives writable pointers into `arguments`, which stays alive in the child
            // until execv replaces it.
            for (std::string& argument : arguments) argv.push_back(argument.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            // Exits with 127 if execv fails, so the child never returns into the test's code.
            _exit(127);
        }
        // Ready when it accepts a connection.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // The constructor does not report whether the server came up; a caller that needs to know
        // checks Accepts afterwards.
        while (!Accepts() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ~LookupServerProcess() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    // Copying is deleted so that only one object ever signals and reaps the child.
    LookupServerProcess(const LookupServerProcess&) = delete;
    LookupServerProcess& operator=(const LookupServerProcess&) = delete;

    unsigned Port() const { return port_; }
    bool Accepts() const {
        int s = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = Loopback(port_);
        bool connected = connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        close(s);
        return connected;
    }

  private:
    static sockaddr_in Loopback(unsigned port) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return address;
    }
    // Binding to port 0 lets the kernel pick an unused port, read back with getsockname. The
    // socket is closed before the server starts so that the server can bind that port itself.
    static unsigned FreePort() {
        int s = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = Loopback(0);
        bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
        close(s);
        return ntohs(address.sin_port);
    }

    unsigned port_;
    pid_t pid_ = -1;
};
