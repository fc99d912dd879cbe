/*
 * Each call reaches the hive afresh through RegistryHive::Current(). Lookups copy the matching key
 * out under Read and wrap the copy in a new IImnAccount, while Enumerate takes a snapshot that the
 * listing keeps. Every call that returns an object clears its out pointer first, so the caller
 * sees null on any later failure. BeginChanges and EndChanges only forward to the hive's
 * transaction calls.
 */
#include "standins/windows_mail/accounts/mail_account_manager.h"

#include <memory>
#include <optional>
#include <vector>

#include "platform/base/win32_errors.h"
#include "platform/registry/registry_hive.h"
#include "standins/windows_mail/accounts/mail_account.h"
#include "standins/windows_mail/accounts/mail_account_enumerator.h"
#include "standins/windows_mail/accounts/mail_account_keys.h"
#include "standins/windows_mail/accounts/mail_account_properties.h"
#include "standins/windows_mail/accounts/mail_account_results.h"

namespace platform {
namespace {

// A server type counts when its value exists, whatever its registry type. An account with POP3
// Server and SMTP Server values gives SRV_POP3 | SRV_SMTP, which is 12.
std::uint32_t ServerTypes(const RegistryKey& account) {
    std::uint32_t types = 0;
    if (account.FindValue(*PropertyValueName(AP_IMAP_SERVER))) types |= SRV_IMAP;
    if (account.FindValue(*PropertyValueName(AP_POP3_SERVER))) types |= SRV_POP3;
    if (account.FindValue(*PropertyValueName(AP_SMTP_SERVER))) types |= SRV_SMTP;
    return types;
}

// Hands out a copy of the account key that `find` picks from the hive.
template <typename Find>
HRESULT HandOut(Find find, IImnAccount** account) {
    std::optional<RegistryKey> found;
    const long error = RegistryHive::Current()->Read([&](const RegistryTree& tree) {
        // The key is copied inside the callback, so the account object owns its values and needs
        // no tree afterwards.
        if (const RegistryKey* key = find(tree)) found = *key;
        return ERROR_SUCCESS;
    });
    if (error != ERROR_SUCCESS) return HResultFromWin32(error);
    // A read that succeeds but matches nothing gives E_ACCOUNT_NOT_FOUND, kept apart from hive
    // errors.
    if (!found) return E_ACCOUNT_NOT_FOUND;
    *account = new IImnAccount(std::move(*found));
    return S_OK;
}

}  // namespace

HRESULT IImnAccountManager::Init() { return S_OK; }

HRESULT IImnAccountManager::CreateAccountObject(std::uint32_t type, IImnAccount** account) {
    if (!account) return E_INVALIDARG;
    *account = nullptr;
    // Checked after the out pointer is cleared, so a wrong type still leaves null.
    if (type != ACCT_MAIL) return E_INVALIDARG;
    *account = new IImnAccount();
    return S_OK;
}

HRESULT IImnAccountManager::Enumerate(std::uint32_t serverTypes, IImnEnumAccounts** accounts) {
    if (!accounts) return E_INVALIDARG;
    *accounts = nullptr;
    std::shared_ptr<const RegistryTree> keys;
    // The listing keeps pointers into this snapshot, so the snapshot is moved into it along with
    // them.
    const long error = RegistryHive::Current()->Snapshot(keys);
    if (error != ERROR_SUCCESS) return HResultFromWin32(error);
    std::vector<const RegistryKey*> listed = AccountKeys(*keys);
    // Keeps keys with any server of the requested types. A serverTypes of 0 keeps none, and
    // SRV_POP3 keeps an account that has both POP3 and SMTP servers.
    std::erase_if(listed,
                  [&](const RegistryKey* key) { return !(ServerTypes(*key) & serverTypes); });
    *accounts = new IImnEnumAccounts(std::move(keys), std::move(listed));
    return S_OK;
}

HRESULT IImnAccountManager::FindAccount(std::uint32_t tag, std::string_view value,
                                        IImnAccount** account) {
    if (!account) return E_INVALIDARG;
    *account = nullptr;
    const auto name = PropertyValueName(tag);
    if (!name || !IsTextProperty(tag)) return E_INVALIDARG;
    // The wanted text is converted up front, so bad text gives E_INVALIDARG rather than
    // E_ACCOUNT_NOT_FOUND.
    const std::optional<std::u16string> wanted = PropertyText(value);
    if (!wanted) return E_INVALIDARG;
    return HandOut(
        [&](const RegistryTree& tree) -> const RegistryKey* {
            for (const RegistryKey* key : AccountKeys(tree)) {
                const auto stored = key->FindValue(*name);
                // Every text property is compared through SameAccountName, not only the account
                // name.
                if (stored && stored->type == REG_SZ && SameAccountName(stored->text, *wanted)) {
                    return key;
                }
            }
            return nullptr;
        },
        account);
}

HRESULT IImnAccountManager::GetDefaultAccount(std::uint32_t type, IImnAccount** account) {
    if (!account) return E_INVALIDARG;
    *account = nullptr;
    if (type != ACCT_MAIL) return E_INVALIDARG;
    return HandOut(
        [](const RegistryTree& tree) -> const RegistryKey* {
            const RegistryKey* manager = tree.Find(kAccountManagerKey);
            const auto id = manager ? manager->FindValue(kDefaultMailAccountValue) : std::nullopt;
            // A missing, non-text or empty mark means no default. So does a mark holding a
            // backslash, which would make AccountKeyPath reach a deeper key.
            if (!id || id->type != REG_SZ || id->text.empty() ||
                id->text.find(u'\\') != id->text.npos) {
                return nullptr;
            }
            // A mark naming an id that has no key also ends in E_ACCOUNT_NOT_FOUND through
            // HandOut.
            return tree.Find(AccountKeyPath(id->text));
        },
        account);
}

HRESULT IImnAccountManager::BeginChanges() {
    return HResultFromWin32(RegistryHive::Current()->BeginTransaction());
}

HRESULT IImnAccountManager::EndChanges(bool keep) {
    if (keep) return HResultFromWin32(RegistryHive::Current()->CommitTransaction());
    // Abandoning reports no error, so EndChanges(false) returns S_OK.
    RegistryHive::Current()->AbandonTransaction();
    return S_OK;
}

}  // namespace platform
