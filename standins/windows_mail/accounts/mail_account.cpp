/*
 * Keeps one mail account as a private copy of its registry key. The getters read that copy. The
 * setters change it and record each changed value name once. SaveChanges copies just those
 * recorded values into the live hive inside one RegistryHive::Change, and gives a new account its
 * id on the first save. The record and the id are updated only after the hive reports success, so
 * a failed save can be retried with the same changes. SetAsDefault and Delete need a saved,
 * undeleted account, and check inside the change that its key still exists.
 */
#include "standins/windows_mail/accounts/mail_account.h"

#include <algorithm>
#include <optional>

#include "platform/base/win32_errors.h"
#include "platform/registry/registry_hive.h"
#include "platform/text/text.h"
#include "standins/windows_mail/accounts/mail_account_keys.h"
#include "standins/windows_mail/accounts/mail_account_properties.h"
#include "standins/windows_mail/accounts/mail_account_results.h"

namespace platform {
// The id is cut from the stored key's path before the key is moved into values_. This is sound
// because id_ is declared before values_, so it is initialized first.
IImnAccount::IImnAccount(RegistryKey stored) : id_(AccountId(stored)), values_(std::move(stored)) {}

HRESULT IImnAccount::GetPropSz(std::uint32_t tag, std::string* value) const {
    const auto name = PropertyValueName(tag);
    if (!value || !name || !IsTextProperty(tag)) return E_INVALIDARG;
    const auto stored = values_.FindValue(*name);
    // A value under the right name but of another registry type, such as a REG_DWORD for a text
    // tag, counts as missing.
    if (!stored || stored->type != REG_SZ) return E_NO_PROPERTY_DATA;
    *value = ToCodePage932(stored->text);
    return S_OK;
}

HRESULT IImnAccount::GetPropDw(std::uint32_t tag, std::uint32_t* value) const {
    const auto name = PropertyValueName(tag);
    if (!value || !name || !IsNumberProperty(tag)) return E_INVALIDARG;
    const auto stored = values_.FindValue(*name);
    if (!stored || stored->type != REG_DWORD) return E_NO_PROPERTY_DATA;
    *value = stored->dword;
    return S_OK;
}

HRESULT IImnAccount::SetPropSz(std::uint32_t tag, std::string_view value) {
    // Text with a NUL or with bytes outside code page 932 is refused here, before values_ changes.
    std::optional<std::u16string> text = PropertyText(value);
    if (!IsTextProperty(tag) || !text) return E_INVALIDARG;
    return Set(tag, RegistryValue::String(std::move(*text)));
}

HRESULT IImnAccount::SetPropDw(std::uint32_t tag, std::uint32_t value) {
    if (!IsNumberProperty(tag)) return E_INVALIDARG;
    return Set(tag, RegistryValue::Dword(value));
}

HRESULT IImnAccount::Set(std::uint32_t tag, RegistryValue value) {
    const auto name = PropertyValueName(tag);
    if (!name) return E_INVALIDARG;
    values_.SetValue(*name, std::move(value));
    // Each name is kept once, in the order of its first Set. Setting POP3 Server twice and then
    // Account Name leaves two entries. SaveChanges still writes the latest values because it reads
    // them back from values_.
    if (std::ranges::find(changed_, *name) == changed_.end()) changed_.emplace_back(*name);
    return S_OK;
}

HRESULT IImnAccount::SaveChanges() {
    if (deleted_) return HResultFromWin32(ERROR_KEY_DELETED);
    // The name comes from the local copy, so a name set but not yet saved counts.
    const auto name = values_.FindValue(*PropertyValueName(AP_ACCOUNT_NAME));
    if (!name || name->text.empty()) return E_NO_ACCOUNT_NAME;
    // A local copy of the id keeps id_ empty or unchanged when the hive change fails.
    std::u16string id = id_;
    const long error = RegistryHive::Current()->Change([&](RegistryTree& tree) {
        // The check runs inside the change, so it and the write see the same tree. AccountNamed
        // skips the key with this id, so re-saving an account under its own name passes.
        if (AccountNamed(tree, name->text, id)) return ERROR_ALREADY_EXISTS;
        if (id.empty()) {
            id = NewAccountId(tree);
        } else if (!tree.Find(AccountKeyPath(id))) {
            return ERROR_KEY_DELETED;
        }
        RegistryKey& key = tree.Create(AccountKeyPath(id));
        for (const std::u16string& changed : changed_) {
            // Only values set through this object are written; other values already in the key
            // stay as they are.
            key.SetValue(changed, *values_.FindValue(changed));
        }
        return ERROR_SUCCESS;
    });
    if (error == ERROR_ALREADY_EXISTS) return E_DUPLICATE_ACCOUNT_NAME;
    if (error != ERROR_SUCCESS) return HResultFromWin32(error);
    id_ = std::move(id);
    changed_.clear();
    return S_OK;
}

HRESULT IImnAccount::SetAsDefault() {
    if (id_.empty() || deleted_) return HResultFromWin32(ERROR_FILE_NOT_FOUND);
    return HResultFromWin32(RegistryHive::Current()->Change([&](RegistryTree& tree) {
        if (!tree.Find(AccountKeyPath(id_))) return ERROR_KEY_DELETED;
        // Creates the manager key when it is missing and stores the id as REG_SZ.
        tree.Create(kAccountManagerKey)
            .SetValue(kDefaultMailAccountValue, RegistryValue::String(id_));
        return ERROR_SUCCESS;
    }));
}

HRESULT IImnAccount::Delete() {
    if (id_.empty() || deleted_) return HResultFromWin32(ERROR_FILE_NOT_FOUND);
    const long error = RegistryHive::Current()->Change([&](RegistryTree& tree) {
        if (!tree.Find(AccountKeyPath(id_))) return ERROR_KEY_DELETED;
        tree.Erase(AccountKeyPath(id_));
        RegistryKey* manager = tree.Find(kAccountManagerKey);
        const auto marked = manager ? manager->FindValue(kDefaultMailAccountValue) : std::nullopt;
        // The mark is erased only when it names this id, so a mark on another account survives.
        if (marked && marked->type == REG_SZ && SameAccountName(marked->text, id_)) {
            manager->EraseValue(kDefaultMailAccountValue);
        }
        return ERROR_SUCCESS;
    });
    // deleted_ is set only on success; after that, SaveChanges, SetAsDefault and Delete refuse.
    if (error == ERROR_SUCCESS) deleted_ = true;
    return HResultFromWin32(error);
}

}  // namespace platform
