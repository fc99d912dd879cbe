#pragma once
// One connection to a mail server that talks in lines (IMAP, SMTP): in clear, over TLS from
// the first byte, or upgraded to TLS in its middle (STARTTLS). TLS means a verified
// certificate for the host name and TLS 1.2 at least. Every wait ends at the caller's
// deadline, and a line is read into a buffer of fixed size.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "net/secure_host_proof.h"
#include "platform/sockets/stream_socket.h"
#include "platform/tls/tls_connection.h"

class MailConnection {
  public:
    using Clock = std::chrono::steady_clock;
    // A line, its line end included, fits into this; a longer one is not a mail reply.
    static constexpr std::size_t kLineSize = 1024;

    // Connects to `address` and `port` by `deadline`; with a `secureHost`, makes the TLS
    // handshake too, verified for that name. Proof() then tells how far it got.
    bool Open(std::uint32_t address, std::uint16_t port, const std::string& secureHost,
              Clock::time_point deadline);
    // Upgrades a connection in clear to TLS verified for `host` (STARTTLS). Anything the
    // server sent before the upgrade that has not been read fails it: such bytes could have
    // been put in by someone on the way.
    bool StartTls(const std::string& host, Clock::time_point deadline);
    bool OverTls() const { return tls_ && tls_->Established(); }
    const SecureHostProof& Proof() const { return proof_; }

    // The next line without its line end. False when no whole line has come by `deadline`,
    // when it does not fit into kLineSize, or when the connection has ended.
    bool ReadLine(std::string& line, Clock::time_point deadline);
    // Sends `text` followed by a line end; false when it could not all be sent.
    bool SendLine(std::string_view text);

    // Ends the connection (a TLS goodbye first, without waiting).
    void Close();

  private:
    bool WaitReadable(std::chrono::milliseconds limit);
    long Receive(char* buffer, std::size_t capacity);

    platform::StreamSocket socket_;
    std::unique_ptr<platform::TlsConnection> tls_;
    SecureHostProof proof_;
    char received_[kLineSize] = {};
    std::size_t pending_ = 0;
};
