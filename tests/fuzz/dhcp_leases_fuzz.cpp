// Writes bytes as the lease record of each DHCP client and looks for the server in them.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/ip_helper/dhcp_leases.h"

namespace fs = std::filesystem;

namespace {

const fs::path& Root() {
    static const fs::path root = [] {
        char folder[] = "/tmp/kelmora-fuzz-XXXXXX";
        if (!::mkdtemp(folder)) std::abort();
        return fs::path(folder);
    }();
    return root;
}

void Write(const fs::path& file, const std::uint8_t* data, std::size_t size) {
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The first byte chooses the client whose record the rest is.
    if (size == 0) return 0;
    const fs::path records[] = {Root() / "run/systemd/netif/leases/2",
                                Root() / "var/lib/dhcp/dhclient.leases",
                                Root() / "var/lib/NetworkManager/internal-6f1d-eth0.lease"};
    std::error_code ignored;
    for (const fs::path& record : records) fs::remove(record, ignored);
    Write(records[data[0] % 3], data + 1, size - 1);
    platform::FindDhcpServer(Root(), "eth0", 2);
    return 0;
}
