#pragma once
// A fixture for the Outlook Express / Windows Mail store over a hive of the test's own, and
// what the account manager keeps in it, read straight from the hive.

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/win32_errors.h"
#include "platform/registry/registry_hive.h"
#include "platform/registry/registry_value.h"
#include "stores/new_account_settings.h"
#include "stores/outlook_express/oe_account_manager.h"
#include "tests/support/temp_folder.h"

using Values = std::vector<std::pair<std::u16string, platform::RegistryValue>>;

inline std::pair<std::u16string, platform::RegistryValue> Text(std::u16string name,
                                                               std::u16string text) {
    return {std::move(name), platform::RegistryValue::String(std::move(text))};
}

inline std::pair<std::u16string, platform::RegistryValue> Number(std::u16string name,
                                                                 std::uint32_t number) {
    return {std::move(name), platform::RegistryValue::Dword(number)};
}

// Settings whose every host and name differs from the others.
inline NewAccountSettings Settings(int incomingProtocol = INCOMING_POP3, int useSsl = 0) {
    NewAccountSettings s;
    s.accountName = u"taro";
    s.email = u"taro@example.jp";
    s.displayName = u"山田 太郎";
    s.popServer = u"mx1.example.jp";
    s.popServerSecure = u"pops.example.jp";
    s.imapServer = u"imap.example.jp";
    s.imapServerSecure = u"imaps.example.jp";
    s.smtpServer = u"smtp.example.jp";
    s.smtpServerSecure = u"smtps.example.jp";
    s.userName = u"taro.y";
    s.password = u"secret";
    s.smtpAuth = 1;
    s.incomingProtocol = incomingProtocol;
    s.useSsl = useSsl;
    s.leaveOnServer = 1;
    return s;
}

inline void PrintTo(const NewAccountSettings& s, std::ostream* out) {
    *out << (s.incomingProtocol == INCOMING_IMAP ? "IMAP" : "POP3")
         << (s.useSsl ? " with SSL" : "");
}

class OEStore : public testing::Test {
  protected:
    static constexpr std::u16string_view kManager =
        u"Software\\Microsoft\\Internet Account Manager";
    static constexpr std::u16string_view kAccounts =
        u"Software\\Microsoft\\Internet Account Manager\\Accounts";

    void SetUp() override { platform::RegistryHive::UseFile(hive_); }

    // Calls `read` with each account key of the hive, in the order of their names.
    template <typename Read>
    void ForEachAccountKey(Read read) {
        using namespace platform;
        const long error = RegistryHive::Current()->Read([&](const RegistryTree& tree) {
            for (std::size_t i = 0; const auto id = tree.Subkey(kAccounts, i); ++i) {
                read(*tree.Find(std::u16string(kAccounts) + u'\\' + *id));
            }
            return ERROR_SUCCESS;
        });
        ASSERT_EQ(error, ERROR_SUCCESS);
    }

    // The values of each account, in the order the account manager keeps them.
    std::vector<Values> Accounts() {
        std::vector<Values> accounts;
        ForEachAccountKey(
            [&](const platform::RegistryKey& key) { accounts.push_back(key.Values()); });
        return accounts;
    }

    // The name of the account the default mark points at, if any.
    std::optional<std::u16string> DefaultAccount() {
        using namespace platform;
        std::optional<std::u16string> id, name;
        RegistryHive::Current()->Read([&](const RegistryTree& tree) {
            const RegistryKey* manager = tree.Find(kManager);
            const auto value = manager ? manager->FindValue(u"Default Mail Account") : std::nullopt;
            if (value) id = value->text;
            return ERROR_SUCCESS;
        });
        if (!id) return std::nullopt;
        ForEachAccountKey([&](const RegistryKey& key) {
            if (key.path.ends_with(u'\\' + *id)) name = key.FindValue(u"Account Name")->text;
        });
        return name ? name : u"<missing " + *id + u">";
    }

    const TempFolder temp_;
    const std::filesystem::path hive_ = temp_ / "HKEY_CURRENT_USER.reg";
    COEAccountManager store_;
};
