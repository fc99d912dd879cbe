/*
 * Reads gateways out of the text of /proc/net/route: the heading is skipped, each line's
 * interface, destination, gateway and flags fields are taken, and only lines for the named
 * interface whose route is up and goes through a gateway add an address.
 */
#include "platform/ip_helper/routes.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <sstream>

namespace platform {

std::vector<std::string> GatewaysOf(std::string_view routingTable, const std::string& name) {
    constexpr unsigned long ROUTE_UP = 0x1;
    constexpr unsigned long ROUTE_GATEWAY = 0x2;
    std::vector<std::string> gateways;
    std::istringstream lines{std::string(routingTable)};
    std::string line;
    std::getline(lines, line);  // the heading
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string interfaceName, destination, gateway, flags;
        // Lines with fewer than four fields are skipped.
        if (!(fields >> interfaceName >> destination >> gateway >> flags)) continue;
        if (interfaceName != name) continue;
        unsigned long flagBits = 0, gatewayBits = 0;
        try {
            flagBits = std::stoul(flags, nullptr, 16);
            // A field that is not hex makes stoul throw, and the line is skipped.
            gatewayBits = std::stoul(gateway, nullptr, 16);
        } catch (...) {
            continue;
        }
        // Both the up bit (0x1) and the gateway bit (0x2) must be set; a zero gateway or one wider
        // than 32 bits is skipped.
        if ((flagBits & (ROUTE_UP | ROUTE_GATEWAY)) != (ROUTE_UP | ROUTE_GATEWAY) ||
            gatewayBits == 0 || gatewayBits > 0xFFFFFFFFul)
            continue;
        // The table holds the address as it lies in memory (network byte order).
        in_addr address;
        // On a little-endian machine "0100A8C0" parses to 0x0100A8C0, whose bytes in memory C0 A8
        // 00 01 print as 192.168.0.1.
        address.s_addr = static_cast<in_addr_t>(gatewayBits);
        char dotted[INET_ADDRSTRLEN] = "";
        inet_ntop(AF_INET, &address, dotted, sizeof dotted);
        // A gateway seen again on a later line is not added twice.
        if (std::find(gateways.begin(), gateways.end(), dotted) == gateways.end())
            gateways.push_back(dotted);
    }
    return gateways;
}

}  // namespace platform
