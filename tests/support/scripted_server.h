#pragma once
// A TCP server on loopback that plays one scripted dialogue with the first client that
// connects, and records the lines the client sent. For testing clients against servers
// that misbehave: replies in pieces, garbage, huge replies, resets, silence. It can play over
// TLS from the first byte too (GnuTLS), with a given certificate, and stall in the handshake.

#include <gnutls/gnutls.h>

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
        kSend,      // send `text`
        kExpect,    // read one line from the client (recorded without its line end)
        kPause,     // wait `milliseconds`
        kHold,      // wait until the test releases the server (20 seconds at most)
        kClose,     // close the connection in order
        kReset,     // reset the connection (RST)
        kDrip,      // send `text` a byte at a time, `milliseconds` apart
        kFlood,     // send `text` over and over, `bytes` in all, as fast as the client takes it
        kStartTls,  // make the TLS handshake now (a server built with ServerTls not from the
                    // first byte), as after a STARTTLS command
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
inline ServerStep StartTls() { return {ServerStep::kStartTls, {}}; }

// The TLS side of a scripted server: its certificate chain and key (PEM files), and how many
// bytes of its handshake it sends before it stalls (until the test releases it, 20 seconds
// at most) or, with `resetInHandshake`, resets the connection; by default the whole
// handshake. `priority` is a GnuTLS priority string ("" for the defaults), such as one that
// offers only an old version.
struct ServerTls {
    std::string certificateFile;
    std::string keyFile;
    std::size_t handshakeBytes = static_cast<std::size_t>(-1);
    bool resetInHandshake = false;
    std::string priority;
    // False: the dialogue begins in clear, and the handshake comes at a StartTls() step.
    bool fromFirstByte = true;
};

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
    // Plays over TLS: the handshake first, then the steps over it. A client that breaks the
    // handshake off gets no step.
    ScriptedServer(std::vector<ServerStep> steps, ServerTls tls, int connections = 1);

    bool Listening() const { return port_ != 0; }
    // Waits for the dialogue to end (at most a few seconds after the client has gone).
    ~ScriptedServer();

    std::uint16_t Port() const { return port_; }
    // Waits for the dialogue to end; the lines the client sent, in order.
    std::vector<std::string> Lines();
    bool ClientConnected();
    // How many clients connected.
    int Connections();
    // Lets every Hold() step, and a stalled handshake, now and later, go on.
    void Release();
    // Over TLS: how many handshakes completed (waits for the dialogue to end).
    int Handshakes();

  private:
    void Listen(std::vector<ServerStep> steps, int connections, const char* address,
                std::uint16_t port);
    void Play(std::vector<ServerStep> steps, int connections);
    void PlayOnce(const std::vector<ServerStep>& steps);
    bool ReadLine(std::string& line);
    // Sends the bytes while taking what the client says; false when the client has gone.
    bool SendBytes(const char* bytes, std::size_t size);
    // The connection's bytes, through TLS when the server plays over it.
    long ReceiveSome(char* buffer, std::size_t size);
    long SendSome(const char* bytes, std::size_t size);
    bool ClientReadable(int milliseconds);
    bool Handshake();
    void EndTls();
    static long PushLimited(void* server, const void* bytes, std::size_t size);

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
    bool overTls_ = false;
    ServerTls tls_;
    gnutls_certificate_credentials_t credentials_ = nullptr;
    gnutls_session_t session_ = nullptr;
    std::size_t handshakeLeft_ = 0;
    int handshakes_ = 0;
};

}  // namespace testing_support
