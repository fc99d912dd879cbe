#include "platform/tls/tls_connection.h"

#include <gnutls/gnutls.h>
#include <poll.h>

#include <cerrno>
#include <cstring>
#include <mutex>

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

// The system's trusted roots, read once for the whole process.
gnutls_certificate_credentials_t SystemTrust() {
    static gnutls_certificate_credentials_t credentials = nullptr;
    static std::once_flag loaded;
    std::call_once(loaded, [] {
        if (gnutls_certificate_allocate_credentials(&credentials) < 0) {
            credentials = nullptr;
            return;
        }
        // No root at all leaves every certificate unverifiable, which is the safe failure.
        gnutls_certificate_set_x509_system_trust(credentials);
    });
    return credentials;
}

int Milliseconds(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
}

// Waits until the descriptor is ready for `events` or the deadline passes.
bool PollUntil(int handle, short events, Clock::time_point deadline) {
    for (;;) {
        pollfd entry{handle, events, 0};
        const int ready = poll(&entry, 1, Milliseconds(deadline));
        if (ready > 0) return true;
        if (ready == 0) return false;
        if (errno != EINTR) return false;
    }
}

bool Retry(int code) { return code == GNUTLS_E_AGAIN || code == GNUTLS_E_INTERRUPTED; }

// Mail needs TLS 1.2 at least: the versions below are taken out of the system's defaults.
constexpr const char* kBelowTls12 = "-VERS-TLS1.0:-VERS-TLS1.1";

TlsFailure CertificateFailure(unsigned status) {
    if (status & (GNUTLS_CERT_SIGNER_NOT_FOUND | GNUTLS_CERT_SIGNER_NOT_CA)) {
        return TlsFailure::kUntrusted;
    }
    if (status & (GNUTLS_CERT_EXPIRED | GNUTLS_CERT_NOT_ACTIVATED)) return TlsFailure::kExpired;
    if (status & GNUTLS_CERT_UNEXPECTED_OWNER) return TlsFailure::kWrongName;
    return TlsFailure::kCertificate;
}

// Why the handshake ended with `code`.
TlsFailure HandshakeFailure(gnutls_session_t session, int code) {
    if (code == GNUTLS_E_CERTIFICATE_VERIFICATION_ERROR) {
        return CertificateFailure(gnutls_session_get_verify_cert_status(session));
    }
    if (code == GNUTLS_E_UNSUPPORTED_VERSION_PACKET || code == GNUTLS_E_NO_PRIORITIES_WERE_SET ||
        (code == GNUTLS_E_FATAL_ALERT_RECEIVED &&
         gnutls_alert_get(session) == GNUTLS_A_PROTOCOL_VERSION)) {
        return TlsFailure::kOldVersion;
    }
    return TlsFailure::kHandshake;
}

}  // namespace

TlsConnection::TlsConnection(StreamSocket& socket) : socket_(socket) {}

TlsConnection::~TlsConnection() {
    if (session_) gnutls_deinit(session_);
}

bool TlsConnection::Handshake(const std::string& hostName, Clock::time_point deadline) {
    established_ = false;
    failure_ = TlsFailure::kHandshake;
    gnutls_certificate_credentials_t trust = SystemTrust();
    const int handle = socket_.Descriptor();
    if (session_ || !trust || handle < 0 || hostName.empty()) return false;
    // A peer that is gone must fail a send, not end the program with SIGPIPE.
    if (gnutls_init(&session_, GNUTLS_CLIENT | GNUTLS_NONBLOCK | GNUTLS_NO_SIGNAL) < 0) {
        session_ = nullptr;
        return false;
    }
    const char* wrong = nullptr;
    if (gnutls_set_default_priority_append(session_, kBelowTls12, &wrong, 0) < 0 ||
        gnutls_credentials_set(session_, GNUTLS_CRD_CERTIFICATE, trust) < 0 ||
        gnutls_server_name_set(session_, GNUTLS_NAME_DNS, hostName.data(), hostName.size()) < 0) {
        return false;
    }
    // The handshake itself fails when the chain or the name does not verify.
    gnutls_session_set_verify_cert(session_, hostName.c_str(), 0);
    gnutls_transport_set_int(session_, handle);
    for (;;) {
        const int code = gnutls_handshake(session_);
        if (code == GNUTLS_E_SUCCESS) break;
        if (!Retry(code) && gnutls_error_is_fatal(code)) {
            failure_ = HandshakeFailure(session_, code);
            return false;
        }
        // A peer that trickles its part of the handshake is given up at the deadline too.
        const short wanted = gnutls_record_get_direction(session_) == 1 ? POLLOUT : POLLIN;
        if (Clock::now() >= deadline || !PollUntil(handle, wanted, deadline)) return false;
    }
    // Asked once more, so that no path past a failed verification can lead to data.
    unsigned status = ~0u;
    if (gnutls_certificate_verify_peers3(session_, hostName.c_str(), &status) < 0 || status != 0) {
        failure_ = CertificateFailure(status);
        return false;
    }
    // And the version checked once more, whatever the system's defaults allowed.
    const gnutls_protocol_t version = gnutls_protocol_get_version(session_);
    if (version != GNUTLS_TLS1_2 && version != GNUTLS_TLS1_3) {
        failure_ = TlsFailure::kOldVersion;
        return false;
    }
    failure_ = TlsFailure::kNone;
    established_ = true;
    return true;
}

void TlsConnection::ReadRecord() {
    const ssize_t received = gnutls_record_recv(session_, buffer_, sizeof buffer_);
    if (received > 0) {
        offset_ = 0;
        filled_ = static_cast<std::size_t>(received);
    } else if (received == 0) {
        ended_ = true;
        endValue_ = 0;
    } else if (!Retry(static_cast<int>(received)) &&
               (gnutls_error_is_fatal(static_cast<int>(received)) ||
                received == GNUTLS_E_PREMATURE_TERMINATION)) {
        ended_ = true;
        endValue_ = -1;
    }
    // A warning alert or a record still on its way: nothing to take yet.
}

bool TlsConnection::WaitReadable(std::chrono::milliseconds limit) {
    if (!established_) return false;
    const auto deadline = Clock::now() + limit;
    for (;;) {
        if (offset_ < filled_ || ended_) return true;
        // A record GnuTLS has already taken off the socket does not show in poll().
        if (gnutls_record_check_pending(session_) == 0 &&
            !PollUntil(socket_.Descriptor(), POLLIN, deadline)) {
            return false;
        }
        ReadRecord();
        if (offset_ >= filled_ && !ended_ && Clock::now() >= deadline) return false;
    }
}

long TlsConnection::Receive(char* buffer, std::size_t capacity) {
    if (!established_) return -1;
    if (offset_ >= filled_ && !ended_) ReadRecord();
    if (offset_ < filled_) {
        const std::size_t size = std::min(capacity, filled_ - offset_);
        std::memcpy(buffer, buffer_ + offset_, size);
        offset_ += size;
        return static_cast<long>(size);
    }
    return ended_ ? endValue_ : -1;
}

bool TlsConnection::Send(const char* bytes, std::size_t length) {
    if (!established_) return false;
    const auto deadline = Clock::now() + kConnectTimeLimit;
    while (length > 0) {
        const ssize_t sent = gnutls_record_send(session_, bytes, length);
        if (sent > 0) {
            bytes += sent;
            length -= static_cast<std::size_t>(sent);
        } else if (Retry(static_cast<int>(sent))) {
            // GnuTLS keeps the record it began; the next call with the same bytes finishes it.
            if (!PollUntil(socket_.Descriptor(), POLLOUT, deadline)) return false;
        } else {
            return false;
        }
    }
    return true;
}

void TlsConnection::Close() {
    if (established_) gnutls_bye(session_, GNUTLS_SHUT_WR);  // once, without waiting
    established_ = false;
    ended_ = true;
    endValue_ = -1;
}

}  // namespace platform
