/*
 * Checks a secure SMTP host and records how far it got in a SecureHostProof. The name is converted
 * to code page 932 for the handshake and resolved, then a connection is made. `connected` is set
 * once the TCP connection stands, and `tls` holds the handshake failure. `proven` is set only by a
 * "220" greeting read over the verified connection.
 */
#include "net/smtp_tls_probe.h"

#include <cstring>

#include "net/server_port_probe.h"
#include "platform/text/text.h"
#include "platform/tls/tls_connection.h"

namespace {

using Clock = std::chrono::steady_clock;

// A greeting line, its line end included, fits into this.
constexpr std::size_t kGreetingSize = 1024;

// Reads the first line and tells whether it begins with "220".
bool ReadGreeting(platform::TlsConnection& tls, Clock::time_point end) {
    char line[kGreetingSize];
    std::size_t filled = 0;
    // Bytes are collected until a line end arrives, and each wait is given only the time left
    // before `end`. A full buffer without a line end fails.
    while (!std::memchr(line, '\n', filled)) {
        if (filled == sizeof line) return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
        if (left.count() <= 0 || !tls.WaitReadable(left)) return false;
        const long received = tls.Receive(line + filled, sizeof line - filled);
        if (received <= 0) return false;
        filled += static_cast<std::size_t>(received);
    }
    // Only the first three bytes are compared, so a multi-line greeting starting "220-" also
    // passes.
    return filled >= 3 && std::memcmp(line, "220", 3) == 0;
}

}  // namespace

SecureHostProof ProbeSecureSmtp(const std::u16string& host, std::uint16_t port,
                                std::chrono::milliseconds limit) {
    SecureHostProof proof;
    std::string name;
    std::uint32_t address = 0;
    if (!platform::ToCodePage932Exactly(host, name) || !ResolveServerName(host, address))
        return proof;
    // `end` is taken before the connection attempt, so the handshake and the greeting share
    // whatever part of `limit` the connection leaves.
    const auto end = Clock::now() + limit;
    platform::StreamSocket socket;
    if (!socket.Connect({address, port}, limit)) return proof;
    proof.connected = true;
    platform::TlsConnection tls(socket);
    if (!tls.Handshake(name, end)) {
        proof.tls = tls.Failure();
        return proof;
    }
    proof.proven = ReadGreeting(tls, end);
    tls.Close();
    return proof;
}
