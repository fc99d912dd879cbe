#pragma once
// A listing of the mail programs' accounts (mail_account_manager.h), the object behind
// IImnEnumAccounts: the accounts as they were when the listing was made, in the order of
// their ids. It holds the hive's keys of that moment, which later changes leave as they were,
// and copies an account only when it is handed out.

#include <cstddef>
#include <memory>
#include <vector>

#include "platform/base/com_object.h"
#include "platform/base/hresult.h"
#include "platform/registry/registry_tree.h"

namespace platform {

class IImnAccount;

class IImnEnumAccounts : public ComObject {
  public:
    IImnEnumAccounts(std::shared_ptr<const RegistryTree> keys,
                     std::vector<const RegistryKey*> accounts);

    HRESULT GetCount(unsigned long* count) const;
    // The next account, which the caller releases; E_ENUM_FINISHED after the last.
    HRESULT GetNext(IImnAccount** account);

  private:
    ~IImnEnumAccounts() override = default;

    std::shared_ptr<const RegistryTree> keys_;
    std::vector<const RegistryKey*> accounts_;  // in keys_
    std::size_t next_ = 0;
};

}  // namespace platform
