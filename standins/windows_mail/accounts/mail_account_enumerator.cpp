/*
 * Hands out accounts from a fixed list of key pointers into a shared snapshot tree. keys_ keeps
 * that tree alive while the pointers are used.
 */
#include "standins/windows_mail/accounts/mail_account_enumerator.h"

#include <utility>

#include "standins/windows_mail/accounts/mail_account.h"
#include "standins/windows_mail/accounts/mail_account_results.h"

namespace platform {

IImnEnumAccounts::IImnEnumAccounts(std::shared_ptr<const RegistryTree> keys,
                                   std::vector<const RegistryKey*> accounts)
    : keys_(std::move(keys)), accounts_(std::move(accounts)) {}

HRESULT IImnEnumAccounts::GetCount(unsigned long* count) const {
    if (!count) return E_INVALIDARG;
    *count = accounts_.size();
    return S_OK;
}

HRESULT IImnEnumAccounts::GetNext(IImnAccount** account) {
    if (!account) return E_INVALIDARG;
    *account = nullptr;
    if (next_ == accounts_.size()) return E_ENUM_FINISHED;
    *account = new IImnAccount(*accounts_[next_++]);
    return S_OK;
}

}  // namespace platform
