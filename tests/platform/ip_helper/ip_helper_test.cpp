/*
 * Checks three sources of network facts: gateways read from a routing table laid out like Linux's
 * /proc/net/route, DHCP server addresses found in lease files under a chosen root folder, and the
 * adapter list with its IPv4 addresses. The routing and lease tests run on fixed text and a
 * temporary folder. The adapter test runs against the machine it runs on, so it checks only
 * properties that hold for any set of adapters.
 */
#include "platform/ip_helper/ip_helper.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/ip_helper/dhcp_leases.h"
#include "platform/ip_helper/routes.h"
#include "tests/support/temp_folder.h"

namespace platform {
namespace {

// The eth0 rows test the cases one at a time. A row with an all-zero gateway and flags 0001, a row
// repeating the first row's gateway, and a row with flags 0002 (no 0001 bit) are each expected to
// add no gateway. The eth1 row is cut short and must be passed over without failing the whole
// table.
const char ROUTING_TABLE[] =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
    "eth0\t00000000\t0101A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
    "eth0\t0001A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n"
    "eth0\t0000000A\tFE01A8C0\t0003\t0\t0\t0\t000000FF\t0\t0\t0\n"
    "eth0\t0000000B\t0101A8C0\t0003\t0\t0\t0\t000000FF\t0\t0\t0\n"
    "eth0\t0000000C\t0201A8C0\t0002\t0\t0\t0\t000000FF\t0\t0\t0\n"
    "wlan0\t00000000\t01000A0A\t0003\t0\t0\t600\t00000000\t0\t0\t0\n"
    "eth1\tgarbage\n";

TEST(Routes, GivesEachGatewayOfTheAdapterOnceInTableOrder) {
    EXPECT_EQ(GatewaysOf(ROUTING_TABLE, "eth0"),
              (std::vector<std::string>{"192.168.1.1", "192.168.1.254"}));
    EXPECT_EQ(GatewaysOf(ROUTING_TABLE, "wlan0"), (std::vector<std::string>{"10.10.0.1"}));
    // eth1 has only the malformed row, so nothing is found for it; an empty table is not an error
    // either.
    EXPECT_TRUE(GatewaysOf(ROUTING_TABLE, "eth1").empty());
    EXPECT_TRUE(GatewaysOf("", "eth0").empty());
}

void Write(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    // The stream is a temporary, so it is closed and flushed at the end of the statement, before
    // any lookup reads the file.
    std::ofstream(file) << text;
}

TEST(DhcpLeases, FindsTheServerInEachClientsRecords) {
    TempFolder root;
    // The number goes with the interface: the lease written below at run/systemd/netif/leases/2 is
    // found when eth0 is asked for with 2. With an empty root, no source exists yet.
    EXPECT_EQ(FindDhcpServer(root.Path(), "eth0", 2), "");

    Write(root / "var/lib/NetworkManager/internal-6f1d-eth0.lease",
          "# This is private data.\nADDRESS=192.168.1.20\nSERVER_ADDRESS=192.168.1.3\n");
    // This file's interface only starts with the name asked for, and it must not match eth0.
    Write(root / "var/lib/NetworkManager/internal-6f1d-eth01.lease", "SERVER_ADDRESS=10.0.0.9\n");
    // Read first, and another interface's: its name only ends as the one asked for does.
    Write(root / "var/lib/NetworkManager/internal-0a2b-veth0.lease", "SERVER_ADDRESS=10.0.0.8\n");
    // So far only the NetworkManager lease matches; its comment line and ADDRESS line are passed
    // over for SERVER_ADDRESS.
    EXPECT_EQ(FindDhcpServer(root.Path(), "eth0", 2), "192.168.1.3");

    Write(root / "var/lib/dhcp/dhclient.leases",
          "lease {\n  interface \"eth0\";\n  fixed-address 192.168.1.20;\n"
          "  option dhcp-server-identifier 192.168.1.2;\n}\n"
          "lease {\n  interface \"wlan0\";\n  option dhcp-server-identifier 10.10.0.1;\n}\n"
          "lease {\n  interface \"eth0\";\n  option dhcp-server-identifier 192.168.1.4;\n}\n");
    // Once a dhclient lease file exists it wins over the NetworkManager lease. Among the eth0
    // blocks, the last block's server identifier is taken, not the first.
    EXPECT_EQ(FindDhcpServer(root.Path(), "eth0", 2), "192.168.1.4");
    // The wlan0 block is picked by its interface line, not by its position in the file.
    EXPECT_EQ(FindDhcpServer(root.Path(), "wlan0", 3), "10.10.0.1");

    Write(root / "run/systemd/netif/leases/2",
          "# This is private data. Do not "
          "parse.\nADDRESS=192.168.1.20\nSERVER_ADDRESS=192.168.1.1\n");
    // The systemd lease for index 2 now wins over both other sources.
    EXPECT_EQ(FindDhcpServer(root.Path(), "eth0", 2), "192.168.1.1");
    // An interface with no lease anywhere gives an empty string.
    EXPECT_EQ(FindDhcpServer(root.Path(), "eth9", 9), "");
}

TEST(DhcpLeases, TakesOnlyWellFormedAddresses) {
    TempFolder root;
    Write(root / "run/systemd/netif/leases/2", "SERVER_ADDRESS=<script>\n");
    Write(root / "var/lib/dhcp/dhclient.leases",
          "lease {\n  interface \"eth0\";\n  option dhcp-server-identifier 300.1.1.1;\n}\n"
          "lease {\n  interface \"eth0\";\n  option dhcp-server-identifier 192.168.1");
    // Every candidate here is malformed: text that is no address, an octet above 255, and a dotted
    // address cut off before its semicolon. None may be returned, so the result is empty even
    // though lease files exist.
    EXPECT_EQ(FindDhcpServer(root.Path(), "eth0", 2), "");
}

TEST(IpHelper, LeavesOutLoopbackAndGivesDottedAddresses) {
    std::vector<IpAdapterInfo> adapters;
    unsigned long status = GetAdaptersInfo(adapters);
    // ERROR_NO_DATA is accepted so the test also passes on a machine with no usable adapters; it
    // must come exactly when the list is empty.
    ASSERT_TRUE(status == ERROR_SUCCESS || status == ERROR_NO_DATA);
    EXPECT_EQ(status == ERROR_NO_DATA, adapters.empty());
    for (const IpAdapterInfo& adapter : adapters) {
        EXPECT_NE(adapter.description, "lo");
        // Each adapter reported must carry at least one address.
        EXPECT_FALSE(adapter.addresses.empty()) << adapter.description;
        for (const std::string& address : adapter.addresses) {
            EXPECT_FALSE(address.starts_with("127.")) << address;
            // Exactly three dots means a dotted IPv4 address.
            EXPECT_EQ(std::count(address.begin(), address.end(), '.'), 3) << address;
        }
    }
}

}  // namespace
}  // namespace platform
