#include "stores/evolution/evolution_source_uid.h"

#include <unistd.h>

#include <atomic>
#include <ctime>

namespace stores::evolution {

namespace {

// The host name as far as it may stand in a file name; "localhost" when there is none.
std::string HostPart() {
    char name[256] = {};
    std::string host;
    if (::gethostname(name, sizeof name - 1) == 0) {
        for (const char* c = name; *c; ++c) {
            const bool plain = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') ||
                               (*c >= '0' && *c <= '9') || *c == '-' || *c == '.';
            if (plain) host += *c;
        }
    }
    return host.empty() ? "localhost" : host;
}

}  // namespace

std::string NewEvolutionSourceUid() {
    static std::atomic<unsigned> counter{0};
    return std::to_string(static_cast<long long>(std::time(nullptr))) + "." +
           std::to_string(::getpid()) + "." + std::to_string(++counter) + "@" + HostPart();
}

}  // namespace stores::evolution
