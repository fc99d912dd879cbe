#pragma once
// Does the provider's secure SMTP server take TLS from the first byte? Connects, makes the
// handshake with the certificate verified for the host name, reads the "220" greeting and
// closes again. Nothing else is sent.

#include <chrono>
#include <cstdint>
#include <string>

#include "net/secure_host_proof.h"
#include "platform/sockets/stream_socket.h"

inline constexpr std::uint16_t SMTP_TLS_PORT = 465;

// Proven when `host` on `port` greeted with "220" over a verified TLS connection, all within
// `limit` (the name's resolution aside); any other greeting proves nothing.
SecureHostProof ProbeSecureSmtp(const std::u16string& host, std::uint16_t port = SMTP_TLS_PORT,
                                std::chrono::milliseconds limit = platform::kConnectTimeLimit);
