/*
 * Plays scripted dialogues on a background thread started by Listen, so the test's own thread
 * stays free to act as the client. Play accepts clients one after another, makes the TLS handshake
 * when asked, and hands each connection to PlayOnce, which walks the steps. SendBytes and ReadLine
 * share pending_, so bytes that arrive while a reply is being sent still come out as lines later.
 * lines_ and released_ are shared with the test thread under lock_. Lines, Connections and
 * Handshakes join the thread first, so they return only final values.
 */
#include "tests/support/scripted_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace testing_support {
namespace {

// No dialogue of the tests lasts longer than this.
constexpr int kLimitMilliseconds = 40000;

// poll also reports a hangup here, which the later recv then sees as 0 bytes.
bool Readable(int handle, int milliseconds) {
    pollfd entry{handle, POLLIN, 0};
    return poll(&entry, 1, milliseconds) > 0;
}

}  // namespace

// Port 0 lets the kernel choose a free port, which Listen reads back with getsockname.
ScriptedServer::ScriptedServer(std::vector<ServerStep> steps, int connections)
    : ScriptedServer(std::move(steps), connections, "127.0.0.1", 0) {}

ScriptedServer::ScriptedServer(std::vector<ServerStep> steps, ServerTls tls, int connections)
    : overTls_(true), tls_(std::move(tls)) {
    // When the key file fails, credentials_ is already allocated; the destructor frees it, since
    // it is not null.
    if (gnutls_certificate_allocate_credentials(&credentials_) < 0 ||
        gnutls_certificate_set_x509_key_file(credentials_, tls_.certificateFile.c_str(),
                                             tls_.keyFile.c_str(), GNUTLS_X509_FMT_PEM) < 0) {
        return;  // not listening: Port() is 0
    }
    Listen(std::move(steps), connections, "127.0.0.1", 0);
}

ScriptedServer::ScriptedServer(std::vector<ServerStep> steps, int connections, const char* address,
                               std::uint16_t port) {
    Listen(std::move(steps), connections, address, port);
}

void ScriptedServer::Listen(std::vector<ServerStep> steps, int connections, const char* address,
                            std::uint16_t port) {
    // SO_REUSEADDR lets a fixed port be bound again right after an earlier server on it has
    // closed.
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    inet_pton(AF_INET, address, &local.sin_addr);
    // On failure port_ stays 0 and no thread starts, so the joinable checks in the accessors skip
    // the join.
    if (bind(listener_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        listen(listener_, 4) != 0) {
        return;  // not listening: Port() is 0
    }
    socklen_t length = sizeof local;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&local), &length);
    port_ = ntohs(local.sin_port);
    // The thread starts only after port_ is set, so a test that reads Port() already has the final
    // value.
    thread_ = std::thread(&ScriptedServer::Play, this, std::move(steps), connections);
}

ScriptedServer::~ScriptedServer() {
    // Release comes before the join, so a Hold step or a stalled handshake wakes at once instead
    // of waiting its 20 seconds.
    Release();
    if (thread_.joinable()) thread_.join();
    if (client_ >= 0) close(client_);
    close(listener_);
    if (credentials_) gnutls_certificate_free_credentials(credentials_);
}

int ScriptedServer::Handshakes() {
    if (thread_.joinable()) thread_.join();
    return handshakes_;
}

// GnuTLS push callback that lets out only handshakeLeft_ bytes. For example, with handshakeBytes
// 100 and a 300-byte flight, it sends at most 100 and returns that count. The next push finds 0
// left and then stalls or resets.
long ScriptedServer::PushLimited(void* server, const void* bytes, std::size_t size) {
    auto* self = static_cast<ScriptedServer*>(server);
    if (self->handshakeLeft_ == 0 && self->tls_.resetInHandshake) {
        linger hard{1, 0};
        setsockopt(self->client_, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        close(self->client_);
        self->client_ = -1;
        errno = ECONNRESET;
        return -1;
    }
    if (self->handshakeLeft_ == 0) {
        // Stalled: say nothing more until released, then give up the connection.
        std::unique_lock hold(self->lock_);
        // Returning EPIPE after the wait makes GnuTLS treat the push as a fatal error, so the
        // handshake loop ends.
        self->releasedChanged_.wait_for(hold, std::chrono::seconds(20),
                                        [&] { return self->released_; });
        errno = EPIPE;
        return -1;
    }
    const std::size_t part = std::min(size, self->handshakeLeft_);
    const ssize_t sent = send(self->client_, bytes, part, MSG_NOSIGNAL);
    if (sent > 0) self->handshakeLeft_ -= static_cast<std::size_t>(sent);
    return sent;
}

bool ScriptedServer::Handshake() {
    if (gnutls_init(&session_, GNUTLS_SERVER | GNUTLS_NO_SIGNAL) < 0) {
        session_ = nullptr;
        return false;
    }
    // An empty priority, or one GnuTLS rejects, falls back to the default priorities.
    if (tls_.priority.empty() ||
        gnutls_priority_set_direct(session_, tls_.priority.c_str(), nullptr) < 0) {
        gnutls_set_default_priority(session_);
    }
    gnutls_credentials_set(session_, GNUTLS_CRD_CERTIFICATE, credentials_);
    gnutls_transport_set_int(session_, client_);
    // The size_t maximum means the whole handshake: GnuTLS then keeps the plain socket transport
    // set just above. Any other limit installs the counting callbacks.
    if (tls_.handshakeBytes != static_cast<std::size_t>(-1)) {
        handshakeLeft_ = tls_.handshakeBytes;
        gnutls_transport_set_ptr(session_, this);
        gnutls_transport_set_push_function(session_, &ScriptedServer::PushLimited);
        gnutls_transport_set_pull_function(
            session_, [](gnutls_transport_ptr_t server, void* buffer, std::size_t size) {
                return recv(static_cast<ScriptedServer*>(server)->client_, buffer, size, 0);
            });
        gnutls_transport_set_pull_timeout_function(
            session_, [](gnutls_transport_ptr_t server, unsigned milliseconds) {
                pollfd entry{static_cast<ScriptedServer*>(server)->client_, POLLIN, 0};
                return poll(&entry, 1, static_cast<int>(milliseconds));
            });
    }
    // Non-fatal codes, such as a call that would block or was interrupted, are retried. A fatal
    // code fails the handshake, and handshakes_ is not counted.
    gnutls_handshake_set_timeout(session_, kLimitMilliseconds);
    int code;
    do {
        code = gnutls_handshake(session_);
    } while (code < 0 && !gnutls_error_is_fatal(code));
    if (code < 0) return false;
    ++handshakes_;
    return true;
}

void ScriptedServer::EndTls() {
    if (session_) gnutls_deinit(session_);
    session_ = nullptr;
}

// Retries GnuTLS's non-fatal errors; 0 means the peer closed, either in clear or over TLS.
long ScriptedServer::ReceiveSome(char* buffer, std::size_t size) {
    if (!session_) return recv(client_, buffer, size, 0);
    for (;;) {
        const ssize_t received = gnutls_record_recv(session_, buffer, size);
        if (received >= 0) return received;
        if (gnutls_error_is_fatal(static_cast<int>(received))) return -1;
    }
}

long ScriptedServer::SendSome(const char* bytes, std::size_t size) {
    if (!session_) return send(client_, bytes, size, MSG_NOSIGNAL);
    const ssize_t sent = gnutls_record_send(session_, bytes, size);
    return sent < 0 ? -1 : sent;
}

bool ScriptedServer::ClientReadable(int milliseconds) {
    // GnuTLS may already hold decrypted bytes it pulled from the socket, which poll on the socket
    // would not show.
    if (session_ && gnutls_record_check_pending(session_) > 0) return true;
    return Readable(client_, milliseconds);
}

std::vector<std::string> ScriptedServer::Lines() {
    if (thread_.joinable()) thread_.join();
    std::lock_guard hold(lock_);
    return lines_;
}

void ScriptedServer::Release() {
    {
        std::lock_guard hold(lock_);
        released_ = true;
    }
    releasedChanged_.notify_all();
}

// Blocks until the dialogue ends, because Connections joins the thread.
bool ScriptedServer::ClientConnected() { return Connections() > 0; }

int ScriptedServer::Connections() {
    if (thread_.joinable()) thread_.join();
    return connected_;
}

// Only CRLF ends a line. For example, pending "A\r\nB" gives "A" and keeps "B". If the client then
// closes, "B" comes back as a last line, and the next call returns false.
bool ScriptedServer::ReadLine(std::string& line) {
    for (;;) {
        const std::size_t end = pending_.find("\r\n");
        if (end != std::string::npos) {
            line = pending_.substr(0, end);
            pending_.erase(0, end + 2);
            return true;
        }
        if (!ClientReadable(kLimitMilliseconds)) return false;
        char buffer[4096];
        const long received = ReceiveSome(buffer, sizeof buffer);
        if (received <= 0) {
            if (!pending_.empty()) line = pending_;  // a last line without its end
            const bool some = !pending_.empty();
            pending_.clear();
            return some;
        }
        pending_.append(buffer, static_cast<std::size_t>(received));
    }
}

void ScriptedServer::Play(std::vector<ServerStep> steps, int connections) {
    for (int i = 0; i < connections; ++i) {
        // A client that never connects (it refused to) ends the dialogue after a short while.
        if (!Readable(listener_, 1500)) return;
        client_ = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client_ < 0) return;
        // Counted before any handshake, so a client that breaks the handshake off still counts as
        // connected.
        ++connected_;
        // Cleared so that leftover bytes from the previous client do not leak into this one's
        // lines.
        pending_.clear();
        // When TLS does not start from the first byte, the handshake waits for a kStartTls step.
        if (!overTls_ || !tls_.fromFirstByte || Handshake()) PlayOnce(steps);
        EndTls();
        // client_ is already -1 after a kReset step or a reset inside the handshake.
        if (client_ >= 0) close(client_);
        client_ = -1;
    }
}

// Waits for both readable and writable, so the client's own sends are never blocked by a reply it
// is not reading. It returns true only when every byte went out. 40 seconds with no event also
// ends the sending.
bool ScriptedServer::SendBytes(const char* bytes, std::size_t size) {
    // Like a real server, go on taking what the client sends while a long reply is on its
    // way, so that nothing it said is lost when it hangs up.
    std::size_t offset = 0;
    bool gone = false;
    while (offset < size && !gone) {
        pollfd entry{client_, POLLIN | POLLOUT, 0};
        if (poll(&entry, 1, kLimitMilliseconds) <= 0) break;
        if (entry.revents & POLLIN) {
            char buffer[4096];
            const long received = ReceiveSome(buffer, sizeof buffer);
            if (received > 0) pending_.append(buffer, received);
            gone = received <= 0;
        }
        if (!gone && (entry.revents & POLLOUT)) {
            const long sent = SendSome(bytes + offset, size - offset);
            if (sent <= 0) break;
            offset += static_cast<std::size_t>(sent);
        }
        if (entry.revents & (POLLERR | POLLHUP)) gone = true;
    }
    // The client is gone or stalled, so what it already sent is parsed from pending_ and recorded
    // before giving up.
    if (offset == size) return true;
    // The client has gone: keep what it said.
    std::string line;
    while (ReadLine(line)) {
        std::lock_guard hold(lock_);
        lines_.push_back(std::move(line));
    }
    return false;
}

void ScriptedServer::PlayOnce(const std::vector<ServerStep>& steps) {
    // Records under lock_, because the test thread reads lines_ through Lines().
    auto record = [this](std::string line) {
        std::lock_guard hold(lock_);
        lines_.push_back(std::move(line));
    };
    for (const ServerStep& step : steps) {
        switch (step.kind) {
            case ServerStep::kSend:
                if (!SendBytes(step.text.data(), step.text.size())) return;
                break;
            case ServerStep::kDrip:
                for (std::size_t i = 0; i < step.text.size(); ++i) {
                    if (i > 0) {
                        std::this_thread::sleep_for(std::chrono::milliseconds(step.milliseconds));
                    }
                    if (!SendBytes(step.text.data() + i, 1)) return;
                }
                break;
            // chunk repeats text until it holds at least 65536 bytes. For example, 10-byte text
            // gives 65540. A flood of 100000 bytes then sends 65540 bytes, then 34460.
            case ServerStep::kFlood: {
                std::string chunk;
                while (chunk.size() < 65536) chunk += step.text;
                for (std::size_t sent = 0; sent < step.bytes;) {
                    const std::size_t size = std::min(chunk.size(), step.bytes - sent);
                    if (!SendBytes(chunk.data(), size)) return;
                    sent += size;
                }
                break;
            }
            case ServerStep::kExpect: {
                std::string line;
                if (!ReadLine(line)) return;
                record(line);
                break;
            }
            case ServerStep::kPause:
                std::this_thread::sleep_for(std::chrono::milliseconds(step.milliseconds));
                break;
            case ServerStep::kHold: {
                std::unique_lock hold(lock_);
                releasedChanged_.wait_for(hold, std::chrono::seconds(20),
                                          [&] { return released_; });
                break;
            }
            case ServerStep::kClose:
                // With TLS, close_notify goes out first, then the write half of the socket closes.
                // The client can still send, and the lines after the steps are still read.
                if (session_) gnutls_bye(session_, GNUTLS_SHUT_WR);
                shutdown(client_, SHUT_WR);
                break;
            case ServerStep::kStartTls:
                if (!overTls_ || !Handshake()) return;
                break;
            case ServerStep::kReset: {
                // A zero linger time makes close send RST instead of FIN. The dialogue ends at
                // once, with no further reading.
                linger hard{1, 0};
                setsockopt(client_, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
                close(client_);
                client_ = -1;
                return;
            }
        }
    }
    // Whatever else the client sends until it closes.
    std::string line;
    while (ReadLine(line)) record(line);
}

}  // namespace testing_support
