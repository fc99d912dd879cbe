/*
 * Fills the hive with numbered sample accounts in a single RegistryHive::Change. The old account
 * keys are erased first; then, for each i, a key with id i + 1 gets text and number values of a
 * fixed form.
 */
#include "standins/windows_mail/accounts/sample_account_store.h"

#include <cstdio>
#include <string>

#include "platform/base/win32_errors.h"
#include "platform/registry/registry_hive.h"
#include "standins/windows_mail/accounts/mail_account_keys.h"
#include "standins/windows_mail/accounts/mail_account_properties.h"

namespace platform {
namespace {

// Each char becomes one char16_t, which is right only for ASCII; all the sample text is ASCII.
std::u16string Ascii(const std::string& text) { return std::u16string(text.begin(), text.end()); }

void SetText(RegistryKey& key, std::uint32_t tag, const std::string& text) {
    key.AddValue(*PropertyValueName(tag), RegistryValue::String(Ascii(text)));
}

void SetNumber(RegistryKey& key, std::uint32_t tag, std::uint32_t number) {
    key.AddValue(*PropertyValueName(tag), RegistryValue::Dword(number));
}

}  // namespace

long WriteSampleAccounts(std::size_t count) {
    return RegistryHive::Current()->Change([count](RegistryTree& tree) {
        // key->path belongs to the key being erased, so a copy of it is passed.
        for (const RegistryKey* key : AccountKeys(tree)) tree.Erase(std::u16string(key->path));
        for (std::size_t i = 0; i < count; ++i) {
            char id[24];
            // Ids count from 1: sample 0 gets key 00000001, and sample 41 gets 00000042.
            // NewAccountId later continues from the highest.
            std::snprintf(id, sizeof id, "%08zu", i + 1);
            const std::string n = std::to_string(i);
            RegistryKey& key = tree.Create(AccountKeyPath(Ascii(id)));
            // Leaves only the values set below in the key.
            key.ClearValues();
            SetText(key, AP_ACCOUNT_NAME, "account " + n);
            SetNumber(key, AP_RAS_CONNECTION_TYPE, CONNECTION_TYPE_INETSETTINGS);
            SetText(key, AP_POP3_SERVER, "pop.tk.kelnet.test");
            SetText(key, AP_POP3_USERNAME, "user" + n);
            SetText(key, AP_POP3_PASSWORD, "pw" + n);
            // i % 2 is 1, meaning mail left on the server, for odd i.
            SetNumber(key, AP_POP3_LEAVE_ON_SERVER, i % 2);
            SetText(key, AP_SMTP_SERVER, "smtp.tk.kelnet.test");
            SetNumber(key, AP_SMTP_PORT, 587);
            SetNumber(key, AP_SMTP_USE_SICILY, SMTP_AUTH_USE_POP3ORIMAP_SETTINGS);
            SetText(key, AP_SMTP_DISPLAY_NAME, "Name " + n);
            SetText(key, AP_SMTP_EMAIL_ADDRESS, "user" + n + "@tk.kelnet.test");
        }
        return ERROR_SUCCESS;
    });
}

}  // namespace platform
