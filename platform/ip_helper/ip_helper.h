#pragma once
// The computer's network adapters as the IP Helper's adapter list gives them: IPv4 only,
// the loopback adapter left out. Texts are in the ANSI code page (932), as Windows gives
// them.

#include <string>
#include <vector>

#include "platform/base/win32_errors.h"

namespace platform {

inline constexpr unsigned long ERROR_NOT_SUPPORTED = 50;
inline constexpr unsigned long ERROR_BUFFER_OVERFLOW = 111;
inline constexpr unsigned long ERROR_NO_DATA = 232;

struct IpAdapterInfo {
    std::string description;             // the adapter's name
    std::string dhcpServer;              // the DHCP server's address, empty when none
    std::vector<std::string> addresses;  // the IPv4 addresses, dotted
    std::vector<std::string> gateways;   // the IPv4 gateways, dotted
};

// Fills `adapters` with the adapters in the system's order. Returns ERROR_SUCCESS, or
// ERROR_NO_DATA when the computer has no adapter, or another error code when the list
// cannot be read.
unsigned long GetAdaptersInfo(std::vector<IpAdapterInfo>& adapters);

}  // namespace platform
