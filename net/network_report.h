#pragma once
// The short description of the computer's network set-up shown below a connection error:
// per adapter its name, DHCP server, addresses and gateways.

#include <string>
#include <vector>

#include "platform/ip_helper/ip_helper.h"

// Appends the report on the computer's adapters to `report`.
void BuildNetworkReport(std::u16string& report);

// The same from an adapter list as the system gave it: `status` is the result of the
// query (ERROR_SUCCESS, ERROR_NO_DATA or another error code), `adapters` its list.
void BuildNetworkReport(unsigned long status, const std::vector<platform::IpAdapterInfo>& adapters,
                        std::u16string& report);
