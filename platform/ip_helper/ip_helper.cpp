/*
 * Builds the adapter list from getifaddrs, grouping IPv4 addresses by interface name in the order
 * names first appear, then fills in each adapter's description, gateways and DHCP server. The
 * routing table is read once and shared by all adapters.
 */
#include "platform/ip_helper/ip_helper.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/base/win32_errors.h"
#include "platform/ip_helper/dhcp_leases.h"
#include "platform/ip_helper/routes.h"
#include "platform/text/text.h"

namespace platform {
namespace {

// An unreadable file yields empty text, and then no adapter gets a gateway.
std::string ReadRoutingTable() {
    std::ifstream in("/proc/net/route");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

unsigned long GetAdaptersInfo(std::vector<IpAdapterInfo>& adapters) {
    adapters.clear();
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return ERROR_NOT_SUPPORTED;

    // IPv4 adapters in the system's order, each with its addresses in order.
    std::vector<std::string> names;
    // `names` runs parallel to `adapters`: names[i] is the interface of adapters[i].
    for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET) continue;
        if (entry->ifa_flags & IFF_LOOPBACK) continue;
        char dotted[INET_ADDRSTRLEN] = "";
        inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(entry->ifa_addr)->sin_addr, dotted,
                  sizeof dotted);
        auto known = std::find(names.begin(), names.end(), entry->ifa_name);
        if (known == names.end()) {
            names.push_back(entry->ifa_name);
            adapters.push_back({});
            known = names.end() - 1;
        }
        adapters[known - names.begin()].addresses.push_back(dotted);
    }
    freeifaddrs(list);
    // Only loopback or non-IPv4 interfaces present yields ERROR_NO_DATA with the list empty.
    if (adapters.empty()) return ERROR_NO_DATA;

    std::string routes = ReadRoutingTable();
    for (std::size_t i = 0; i < adapters.size(); ++i) {
        // Windows gives texts in its ANSI code page; interface names here are UTF-8.
        adapters[i].description = ToAnsiCodePage(FromUtf8(names[i]));
        adapters[i].gateways = GatewaysOf(routes, names[i]);
        // if_nametoindex gives 0 for an unknown name, so the systemd lease looked for is then
        // named "0".
        adapters[i].dhcpServer = FindDhcpServer("/", names[i], if_nametoindex(names[i].c_str()));
    }
    return ERROR_SUCCESS;
}

}  // namespace platform
