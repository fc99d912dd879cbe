#include "platform/ip_helper/ip_helper.h"

namespace platform {

// FIXME: reading the system's adapters is still to come.
unsigned long GetAdaptersInfo(std::vector<IpAdapterInfo>& adapters) {
    adapters.clear();
    return ERROR_NO_DATA;
}

}  // namespace platform
