/*
 * Checks that BuildNetworkReport writes one block per adapter, in the order given, into a text
 * that already holds "before\n". With success and no adapters, the text becomes a not-found
 * message. With the other statuses tested, the text is left alone. The last test uses the
 * one-argument overload, which reads the machine's own adapters.
 */
#include "net/network_report.h"

#include <gtest/gtest.h>

#include "platform/text/text.h"
#include "tests/support/local_provider.h"

namespace {

using platform::IpAdapterInfo;

// Starting from "before\n" lets each expectation show whether the builder appended to, replaced or
// kept the existing text.
std::u16string Report(unsigned long status, const std::vector<IpAdapterInfo>& adapters) {
    std::u16string report = u"before\n";
    BuildNetworkReport(status, adapters, report);
    return report;
}

// The fields are the description, the DHCP server, the addresses and the gateways, in the order
// the expected blocks print them.
const IpAdapterInfo ETHERNET = {"eth0", "192.168.1.1", {"192.168.1.20"}, {"192.168.1.1"}};

TEST(NetworkReport, DescribesEachAdapterInTheSystemsOrder) {
    struct Case {
        const char* name;
        std::vector<IpAdapterInfo> adapters;
        std::u16string expected;
    };
    // Each address and each gateway gets a line of its own. An empty DHCP server still prints
    // "DHCP: ", and an empty gateway list prints no gateway line. An adapter with an empty
    // description is dropped along with all its lines.
    const Case cases[] = {
        {"one adapter, one address and gateway",
         {ETHERNET},
         u"before\n[eth0]\nDHCP: 192.168.1.1\nIPアドレス: 192.168.1.20\nゲートウェイ: "
         u"192.168.1.1\n"},
        {"two addresses, no DHCP server, no gateway",
         {{"wlan0", "", {"10.0.0.7", "172.16.5.9"}, {}}},
         u"before\n[wlan0]\nDHCP: \nIPアドレス: 10.0.0.7\nIPアドレス: 172.16.5.9\n"},
        {"two adapters, two gateways",
         {ETHERNET, {"v0", "", {"10.9.0.2"}, {"10.9.0.1", "10.9.0.254"}}},
         u"before\n[eth0]\nDHCP: 192.168.1.1\nIPアドレス: 192.168.1.20\nゲートウェイ: 192.168.1.1\n"
         u"[v0]\nDHCP: \nIPアドレス: 10.9.0.2\nゲートウェイ: 10.9.0.1\nゲートウェイ: 10.9.0.254\n"},
        {"an adapter without description is left out, the next one is not",
         {{"", "10.1.1.1", {"10.1.1.2"}, {"10.1.1.1"}}, ETHERNET},
         u"before\n[eth0]\nDHCP: 192.168.1.1\nIPアドレス: 192.168.1.20\nゲートウェイ: "
         u"192.168.1.1\n"},
        {"a description in code page 932",
         {{"\x83\x43\x81\x5b\x83\x54\x83\x6c\x83\x62\x83\x67", "", {"10.0.0.1"}, {}}},
         u"before\n[イーサネット]\nDHCP: \nIPアドレス: 10.0.0.1\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Report(platform::ERROR_SUCCESS, c.adapters), c.expected) << c.name;
}

TEST(NetworkReport, SaysSoWhenTheSystemAnswersWithoutAnyAdapter) {
    // The message replaces "before\n" instead of being appended to it.
    EXPECT_EQ(Report(platform::ERROR_SUCCESS, {}), u"ネットワーク・アダプターが見つかりません");
}

TEST(NetworkReport, StaysEmptyWhenTheSystemHasNoAdapterData) {
    // Neither of these statuses changes the text, even when an adapter is passed with it.
    EXPECT_EQ(Report(platform::ERROR_NO_DATA, {}), u"before\n");
    EXPECT_EQ(Report(platform::ERROR_NOT_SUPPORTED, {ETHERNET}), u"before\n");
}

// Inside the local provider the namespace has one adapter besides loopback: the veth v0
// with its address and the gateway of its default route.
TEST(NetworkReport, ReportsTheMachinesRealAdapters) {
    SKIP_WITHOUT_LOCAL_PROVIDER();
    std::u16string report;
    // This overload asks the system for its adapters, so the report here starts empty.
    BuildNetworkReport(report);
    EXPECT_EQ(report, u"[v0]\nDHCP: \nIPアドレス: 10.9.0.2\nゲートウェイ: 10.9.0.1\n");
}

}  // namespace
