/*
 * Builds account key paths and ids, and searches the accounts key of a RegistryTree. Ids are
 * decimal key names, and a new id counts up from the highest numeric one found.
 */
#include "standins/windows_mail/accounts/mail_account_keys.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "standins/windows_mail/accounts/mail_account_properties.h"

namespace platform {

std::u16string AccountKeyPath(std::u16string_view id) {
    return std::u16string(kAccountsKey) + u'\\' + std::u16string(id);
}

std::u16string AccountId(const RegistryKey& key) {
    // For a path with no backslash, rfind gives npos, and npos + 1 wraps to 0, so the whole path
    // comes back.
    return key.path.substr(key.path.rfind(u'\\') + 1);
}

std::vector<const RegistryKey*> AccountKeys(const RegistryTree& tree) {
    return tree.Subkeys(kAccountsKey);
}

namespace {

// The number of an id of decimal digits; nothing for a key named otherwise.
std::optional<unsigned long> IdNumber(std::u16string_view id) {
    // At most nine digits are accepted, 999999999 at the highest, so number * 10 stays within a
    // 32-bit unsigned long.
    if (id.empty() || id.size() > 9) return std::nullopt;
    unsigned long number = 0;
    for (const char16_t c : id) {
        if (c < u'0' || c > u'9') return std::nullopt;
        number = number * 10 + (c - u'0');
    }
    return number;
}

}  // namespace

std::u16string NewAccountId(const RegistryTree& tree) {
    unsigned long highest = 0;
    for (const RegistryKey* key : AccountKeys(tree)) {
        // Keys that are not all digits count as 0. With ids 00000001 and 00000007, the next id is
        // 00000008.
        highest = std::max(highest, IdNumber(AccountId(*key)).value_or(0));
    }
    char text[24];
    // %08lu pads to eight digits; a larger number is written in full, so 999999999 + 1 gives ten
    // digits.
    const int length = std::snprintf(text, sizeof text, "%08lu", highest + 1);
    return std::u16string(text, text + length);
}

bool SameAccountName(std::u16string_view a, std::u16string_view b) {
    return UpperCaseName(a) == UpperCaseName(b);
}

const RegistryKey* AccountNamed(const RegistryTree& tree, std::u16string_view name,
                                std::u16string_view id) {
    const std::u16string_view valueName = *PropertyValueName(AP_ACCOUNT_NAME);
    for (const RegistryKey* key : AccountKeys(tree)) {
        const auto value = key->FindValue(valueName);
        if (value && value->type == REG_SZ && SameAccountName(value->text, name) &&
            !SameAccountName(AccountId(*key), id)) {
            return key;
        }
    }
    return nullptr;
}

}  // namespace platform
