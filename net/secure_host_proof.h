#pragma once
// What trying one of the provider's secure hosts came to, and the lines the error screen
// shows when it could not be proven. A provider that names secure hosts runs TLS: a secure
// host that cannot be reached, verified or talked to ends the check without any password
// sent elsewhere, since an attacker on the customer's network can make TLS fail at will.

#include <cstdint>
#include <string>

#include "platform/tls/tls_connection.h"

struct SecureHostProof {
    bool proven = false;     // connected, TLS verified, greeted positively
    bool connected = false;  // the TCP connection was made
    // What stopped TLS itself: kNone when the handshake held or was never begun.
    platform::TlsFailure tls = platform::TlsFailure::kNone;
};

// The line for a secure host that could not be proven, naming the host, the port and why.
std::u16string SecureHostFailureLine(const std::u16string& host, std::uint16_t port,
                                     const SecureHostProof& proof);

// The line for a secure host that had not answered when the check's time was up.
std::u16string SecureHostSilentLine(const std::u16string& host, std::uint16_t port);

// The line for a dialogue over TLS that was lost after the handshake.
std::u16string SecureDialogueLostLine(const std::u16string& host, std::uint16_t port);

// The line for a plain server that offers no STARTTLS where the other server of the same
// check did (`outgoing`: the line is about the SMTP server): the password is not sent to it
// in clear.
std::u16string StartTlsMissingLine(const std::u16string& host, std::uint16_t port, bool outgoing);

// What follows the lines: no password was sent, what may be the cause, what to try.
std::u16string SecureHostAdvice();
