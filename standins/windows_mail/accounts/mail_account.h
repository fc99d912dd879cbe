#pragma once
// One account of the mail programs' account manager (mail_account_manager.h), the object
// behind IImnAccount. It holds the account's properties as they were when the manager
// handed it out; the Set calls change that copy, and SaveChanges writes the changed values
// into the account's key in one step, in the order they were first set. Text crosses this
// interface in code page 932 and is kept in the registry as UTF-16.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/com_object.h"
#include "platform/base/hresult.h"
#include "platform/registry/registry_tree.h"

namespace platform {

class IImnAccount : public ComObject {
  public:
    // A new account, saved into a key of its own by the first SaveChanges.
    IImnAccount() = default;
    // The account kept in `stored`.
    explicit IImnAccount(RegistryKey stored);

    // S_OK; E_INVALIDARG for a tag of another type or unknown; E_NO_PROPERTY_DATA when the
    // account has no such value.
    HRESULT GetPropSz(std::uint32_t tag, std::string* value) const;
    HRESULT GetPropDw(std::uint32_t tag, std::uint32_t* value) const;
    // E_INVALIDARG also for text that is not code page 932 or holds a NUL.
    HRESULT SetPropSz(std::uint32_t tag, std::string_view value);
    HRESULT SetPropDw(std::uint32_t tag, std::uint32_t value);

    // E_NO_ACCOUNT_NAME without a name, E_DUPLICATE_ACCOUNT_NAME when another account has
    // it, HResultFromWin32(ERROR_KEY_DELETED) when the account was deleted meanwhile, and
    // the hive's own failures; then nothing is written.
    HRESULT SaveChanges();
    // Makes the saved account the default mail account.
    HRESULT SetAsDefault();
    // Removes the saved account, and the default mark with it.
    HRESULT Delete();

  private:
    ~IImnAccount() override = default;

    HRESULT Set(std::uint32_t tag, RegistryValue value);

    std::u16string id_;  // empty until saved
    bool deleted_ = false;
    RegistryKey values_;
    std::vector<std::u16string> changed_;  // names of the values to save
};

}  // namespace platform
