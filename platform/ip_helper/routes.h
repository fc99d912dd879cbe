#pragma once
// Gateways from the kernel's IPv4 routing table (/proc/net/route).

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The dotted gateway addresses of the routes through interface `name`, in table order,
// each once, from the text of /proc/net/route.
std::vector<std::string> GatewaysOf(std::string_view routingTable, const std::string& name);

}  // namespace platform
