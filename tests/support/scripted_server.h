#pragma once
// A TCP server on loopback that plays one scripted dialogue with the first client that
// connects, and records the lines the client sent. For testing clients against servers
// that misbehave: replies in pieces, garbage, huge replies, resets, silence.

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

struct ServerStep {
    enum Kind {
        kSend,    // send `text`
        kExpect,  // read one line from the client (recorded without its line end)
        kPause,   // wait `milliseconds`
        kClose,   // close the connection in order
        kReset,   // reset the connection (RST)
    };
    Kind kind;
    std::string text;
    int milliseconds = 0;
};

inline ServerStep Send(std::string text) { return {ServerStep::kSend, std::move(text)}; }
inline ServerStep Expect() { return {ServerStep::kExpect, {}}; }
inline ServerStep Pause(int milliseconds) { return {ServerStep::kPause, {}, milliseconds}; }
inline ServerStep Close() { return {ServerStep::kClose, {}}; }
inline ServerStep Reset() { return {ServerStep::kReset, {}}; }

class ScriptedServer {
  public:
    // Listens on 127.0.0.1 at a free port and plays `steps` with each of the first
    // `connections` clients, one after the other. After the last step it keeps reading (and
    // recording) until the client closes the connection.
    explicit ScriptedServer(std::vector<ServerStep> steps, int connections = 1);
    // The same on a given loopback address and port, such as 127.0.0.2:110, where a program
    // with a fixed port finds it.
    ScriptedServer(std::vector<ServerStep> steps, int connections, const char* address,
                   std::uint16_t port);
    // Waits for the dialogue to end (at most a few seconds after the client has gone).
    ~ScriptedServer();

    std::uint16_t Port() const { return port_; }
    // Waits for the dialogue to end; the lines the client sent, in order.
    std::vector<std::string> Lines();
    bool ClientConnected();
    // How many clients connected.
    int Connections();

  private:
    void Play(std::vector<ServerStep> steps, int connections);
    void PlayOnce(const std::vector<ServerStep>& steps);
    bool ReadLine(std::string& line);

    int listener_ = -1;
    int client_ = -1;
    std::uint16_t port_ = 0;
    std::string pending_;
    std::mutex lock_;
    std::vector<std::string> lines_;
    int connected_ = 0;
    std::thread thread_;
};

}  // namespace testing_support
