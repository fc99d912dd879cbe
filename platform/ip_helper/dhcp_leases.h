#pragma once
// The DHCP server an adapter got its address from, as the system's DHCP clients record it:
// systemd-networkd (/run/systemd/netif/leases/<index>), dhclient (/var/lib/dhcp/*.leases)
// and NetworkManager (/var/lib/NetworkManager/*-<name>.lease).

#include <filesystem>
#include <string>

namespace platform {

// The server's dotted address for the adapter `name` (interface index `index`), from the
// lease records under `root` ("/" on a running system); empty when no record names one.
std::string FindDhcpServer(const std::filesystem::path& root, const std::string& name,
                           unsigned index);

}  // namespace platform
