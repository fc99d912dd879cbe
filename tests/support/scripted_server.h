#pragma once
// A TCP server on loopback that plays one scripted dialogue with the first client that
// connects, and records the lines the client sent. For testing clients against servers
// that misbehave: replies in pieces, garbage, huge replies, resets, silence.

#include <chrono>
#include <condition_variable>
#include <cstddef>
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
        kHold,    // wait until the test releases the server (20 seconds at most)
        kClose,   // close the connection in order
        kReset,   // reset the connection (RST)
        kDrip,    // send `text` a byte at a time, `milliseconds` apart
        kFlood,   // send `text` over and over, `bytes` in all, as fast as the client takes it
    };
    Kind kind;
    std::string text;
    int milliseconds = 0;
    std::size_t bytes = 0;
};

inline ServerStep Send(std::string text) { return {ServerStep::kSend, std::move(text)}; }
inline ServerStep Expect() { return {ServerStep::kExpect, {}}; }
inline ServerStep Pause(int milliseconds) { return {ServerStep::kPause, {}, milliseconds}; }
inline ServerStep Hold() { return {ServerStep::kHold, {}}; }
inline ServerStep Close() { return {ServerStep::kClose, {}}; }
inline ServerStep Reset() { return {ServerStep::kReset, {}}; }
inline ServerStep Drip(std::string text, int milliseconds) {
    return {ServerStep::kDrip, std::move(text), milliseconds};
}
inline ServerStep Flood(std::string text, std::size_t bytes) {
    return {ServerStep::kFlood, std::move(text), 0, bytes};
}

class ScriptedServer {
  public:
    // Listens on 127.0.0.1 at a free port and plays `steps` with each of the first
    // `connections` clients, one after the other. After the last step it keeps reading (and
    // recording) until the client closes the connection.
    explicit ScriptedServer(std::vector<ServerStep> steps, int connections = 1);
    // The same on a given loopback address and port (such as 127.0.0.5 and 110, which only
    // root may take); Listening() tells whether the address could be taken.
    ScriptedServer(std::vector<ServerStep> steps, int connections, const char* address,
                   std::uint16_t port);

    bool Listening() const { return port_ != 0; }
    // Waits for the dialogue to end (at most a few seconds after the client has gone).
    ~ScriptedServer();

    std::uint16_t Port() const { return port_; }
    // Waits for the dialogue to end; the lines the client sent, in order.
    std::vector<std::string> Lines();
    bool ClientConnected();
    // How many clients connected.
    int Connections();
    // Lets every Hold() step, now and later, go on.
    void Release();

  private:
    void Play(std::vector<ServerStep> steps, int connections);
    void PlayOnce(const std::vector<ServerStep>& steps);
    bool ReadLine(std::string& line);
    // Sends the bytes while taking what the client says; false when the client has gone.
    bool SendBytes(const char* bytes, std::size_t size);

    int listener_ = -1;
    int client_ = -1;
    std::uint16_t port_ = 0;
    std::string pending_;
    std::mutex lock_;
    std::condition_variable releasedChanged_;
    bool released_ = false;
    std::vector<std::string> lines_;
    int connected_ = 0;
    std::thread thread_;
};

}  // namespace testing_support
