/*
 * Wraps a socket and an optional TLS layer to carry a line-based mail dialogue. Open connects and
 * can start TLS at once, or StartTls upgrades later; after either, reads and sends go through
 * tls_. ReadLine splits lines out of the fixed received_ buffer, keeping unread bytes in it
 * between calls.
 */
#include "net/mail_connection.h"

#include <algorithm>
#include <cstring>

namespace {

// Negative once the deadline has passed, which callers treat as no time left.
std::chrono::milliseconds Left(MailConnection::Clock::time_point deadline) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                 MailConnection::Clock::now());
}

}  // namespace

bool MailConnection::Open(std::uint32_t address, std::uint16_t port, const std::string& secureHost,
                          Clock::time_point deadline) {
    // A reused connection starts with a fresh proof.
    proof_ = {};
    const auto left = Left(deadline);
    if (left.count() <= 0 || !socket_.Connect({address, port}, left)) return false;
    proof_.connected = true;
    return secureHost.empty() || StartTls(secureHost, deadline);
}

bool MailConnection::StartTls(const std::string& host, Clock::time_point deadline) {
    // A second upgrade is refused; so is any upgrade after a failed handshake, since tls_ stays
    // and no clear fallback is possible.
    if (tls_) return false;
    // Buffered bytes came in clear before the upgrade, so the upgrade fails and the socket closes.
    if (pending_ != 0) {
        proof_.tls = platform::TlsFailure::kHandshake;
        socket_.Close();
        return false;
    }
    tls_ = std::make_unique<platform::TlsConnection>(socket_);
    if (!tls_->Handshake(host, deadline)) {
        // The channel stays in place, unusable: nothing goes out in clear instead.
        proof_.tls = tls_->Failure();
        socket_.Close();
        return false;
    }
    return true;
}

bool MailConnection::WaitReadable(std::chrono::milliseconds limit) {
    return tls_ ? tls_->WaitReadable(limit) : socket_.WaitReadable(limit);
}

long MailConnection::Receive(char* buffer, std::size_t capacity) {
    return tls_ ? tls_->Receive(buffer, capacity) : socket_.Receive(buffer, capacity);
}

bool MailConnection::ReadLine(std::string& line, Clock::time_point deadline) {
    for (;;) {
        if (const void* end = std::memchr(received_, '\n', pending_)) {
            const std::size_t length = static_cast<const char*>(end) - received_ + 1;
            const std::size_t text =
                length >= 2 && received_[length - 2] == '\r' ? length - 2 : length - 1;
            line.assign(received_, text);
            std::memmove(received_, received_ + length, pending_ - length);
            pending_ -= length;
            return true;
        }
        // The buffer is full with no line end, so the line cannot fit.
        if (pending_ == sizeof received_) return false;
        const auto left = Left(deadline);
        if (left.count() <= 0 || !WaitReadable(left)) return false;
        const long got = Receive(received_ + pending_, sizeof received_ - pending_);
        // Zero or less means the connection ended or failed.
        if (got <= 0) return false;
        pending_ += static_cast<std::size_t>(got);
    }
}

bool MailConnection::SendLine(std::string_view text) {
    std::string line(text);
    line += "\r\n";
    return tls_ ? tls_->Send(line.data(), line.size()) : socket_.Send(line.data(), line.size());
}

void MailConnection::Close() {
    if (tls_) tls_->Close();
    socket_.Close();
}
