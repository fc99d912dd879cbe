// Feeds bytes, as the text of /proc/net/route, to the reader of the routing table.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/ip_helper/routes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    platform::GatewaysOf({reinterpret_cast<const char*>(data), size}, "eth0");
    return 0;
}
