#pragma once
// The plain TCP probe of one of the provider's servers: can the name be resolved, and does
// the port take a connection? A failure adds its text to the check's message.

#include <chrono>
#include <cstdint>
#include <string>

#include "platform/sockets/stream_socket.h"

enum ProbeResult : int {
    PROBE_OK = 0,          // resolved, connected and closed again
    PROBE_UNRESOLVED = 1,  // the name could not be resolved; no connection was tried
    PROBE_NO_CONNECT = 2,  // resolved, but the connection attempt failed
};

// Probes `host` on `port`. On PROBE_UNRESOLVED the message is replaced by the resolution
// failure text, on PROBE_NO_CONNECT the connection failure line is appended to it.
int ProbeServerPort(const std::u16string& host, std::uint16_t port, std::u16string& message,
                    std::chrono::milliseconds limit = platform::kConnectTimeLimit);

// The two halves of the probe, for a check that resolves first and connects later.
// Resolves the host name (converted to code page 932) to its first IPv4 address.
bool ResolveServerName(const std::u16string& host, std::uint32_t& address);
// Connects to the address and port and closes again; true when the connection was made.
bool ConnectServerPort(std::uint32_t address, std::uint16_t port,
                       std::chrono::milliseconds limit = platform::kConnectTimeLimit);

// The texts a failed probe leaves in the message.
std::u16string ServerUnresolvedText(const std::u16string& host);
std::u16string ServerNoConnectLine(const std::u16string& host, std::uint16_t port);
