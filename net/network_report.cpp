#include "net/network_report.h"

#include "platform/text/text.h"

void BuildNetworkReport(std::u16string& report) {
    std::vector<platform::IpAdapterInfo> adapters;
    unsigned long status = platform::GetAdaptersInfo(adapters);
    BuildNetworkReport(status, adapters, report);
}

void BuildNetworkReport(unsigned long status, const std::vector<platform::IpAdapterInfo>& adapters,
                        std::u16string& report) {
    // The system has no adapter, or its list cannot be read: nothing to report.
    if (status != platform::ERROR_SUCCESS) return;
    // It answered, but with too little for even one adapter.
    if (adapters.empty()) {
        report = u"ネットワーク・アダプターが見つかりません";
        return;
    }
    for (const platform::IpAdapterInfo& adapter : adapters) {
        std::u16string block;
        if (!adapter.description.empty()) {
            block = u"[" + platform::FromAnsiCodePage(adapter.description) + u"]\nDHCP: " +
                    platform::FromAnsiCodePage(adapter.dhcpServer) + u"\n";
            for (const std::string& address : adapter.addresses)
                block += u"IPアドレス: " + platform::FromAnsiCodePage(address) + u"\n";
            for (const std::string& gateway : adapter.gateways)
                block += u"ゲートウェイ: " + platform::FromAnsiCodePage(gateway) + u"\n";
        }
        report += block;
    }
}
