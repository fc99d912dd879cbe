#pragma once
// The system's secure channel, the client side: TLS over an already connected StreamSocket,
// the server's certificate verified against the system's trust store and for the host name
// the connection was made to, with TLS 1.2 at least. A connection whose verification failed
// never carries data: its handshake fails.

#include <chrono>
#include <cstddef>
#include <string>

#include "platform/sockets/stream_socket.h"

struct gnutls_session_int;  // GnuTLS's session, known only to the implementation

namespace platform {

// Why a handshake failed.
enum class TlsFailure {
    kNone,
    kHandshake,    // the server broke the handshake off, stalled, or does not speak TLS
    kOldVersion,   // the server offers only a version below TLS 1.2
    kUntrusted,    // the certificate does not chain to a trusted root (self-signed, an
                   // intermediate missing, an unknown issuer)
    kExpired,      // the certificate is out of its validity period
    kWrongName,    // the certificate is for another host name
    kCertificate,  // the certificate fails the verification otherwise
};

class TlsConnection {
  public:
    // Runs over `socket`, which must outlive the connection and stay connected.
    explicit TlsConnection(StreamSocket& socket);
    ~TlsConnection();
    TlsConnection(const TlsConnection&) = delete;
    TlsConnection& operator=(const TlsConnection&) = delete;

    // Makes the handshake, naming `hostName` to the server, until `deadline`. True only when
    // the handshake completed and the server's certificate chains to a trusted root and is
    // valid for `hostName` now; otherwise the connection is unusable.
    bool Handshake(const std::string& hostName, std::chrono::steady_clock::time_point deadline);
    bool Established() const { return established_; }
    // After a failed handshake: why it failed.
    TlsFailure Failure() const { return failure_; }

    // The same meanings as StreamSocket's: WaitReadable waits at most `limit` until
    // decrypted data (or the end of the stream) can be taken; Send sends all bytes; Receive
    // takes up to `capacity` bytes: how many, 0 at the stream's orderly end, -1 on an error
    // (a connection cut off without its closing alert among them) or when nothing is there.
    bool WaitReadable(std::chrono::milliseconds limit);
    bool Send(const char* bytes, std::size_t length);
    long Receive(char* buffer, std::size_t capacity);

    // Says goodbye to the server (without waiting for its answer); later operations fail.
    void Close();

  private:
    // Reads the next record into the buffer when one has arrived; false at the stream's end.
    void ReadRecord();

    StreamSocket& socket_;
    gnutls_session_int* session_ = nullptr;
    bool established_ = false;
    TlsFailure failure_ = TlsFailure::kNone;
    // Decrypted bytes not yet taken, and how the stream ended (0 orderly, -1 error), if it has.
    char buffer_[16384];
    std::size_t offset_ = 0;
    std::size_t filled_ = 0;
    bool ended_ = false;
    long endValue_ = 0;
};

}  // namespace platform
