#pragma once
// Sets the properties of one account object of the Outlook Express / Windows Mail account
// manager, one call for each, and keeps the first failure; after a failure it sets nothing
// more, so the caller does not save the account. The names the customer sees, the account
// name and the display name, are cut to what the account manager holds; any other text
// (hosts, logins, passwords, addresses) must fit whole, since a cut one would be wrong. No
// text may lose a character or have one turned into another. A writer without an account
// object only checks the values against these rules and writes nothing.

#include <cstdint>
#include <string_view>

#include "platform/base/hresult.h"

namespace platform {
class IImnAccount;
}

class COEAccountWriter {
  public:
    explicit COEAccountWriter(platform::IImnAccount* account) : account_(account) {}

    void Text(std::uint32_t tag, std::u16string_view text);
    void Number(std::uint32_t tag, std::uint32_t number);
    // A port from 1 to 65535.
    void Port(std::uint32_t tag, int port);

    // STORE_OK, STORE_UNSTORABLE_SETTINGS or STORE_FAILED (store_results.h).
    int Result() const { return result_; }

  private:
    void Check(platform::HRESULT hr);

    platform::IImnAccount* account_;
    int result_ = 0;
};
