/*
 * Gives Outlook store tests a fixture whose SetUp points HKEY_CURRENT_USER at a hive file inside
 * the test's TempFolder. Static helpers build key paths from a profile name and write profiles and
 * mail accounts directly into that hive. AddAccount combines AccountKey with three SetValue calls.
 * KeyExists and Text read the hive back, so tests can check what the store left behind.
 */
#pragma once
// A fixture for the Outlook store over a hive of the test's own, with Outlook profiles and
// their mail accounts written straight into it.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/registry/registry.h"
#include "platform/registry/registry_hive.h"
#include "standins/outlook/accounts/profile_keys.h"
#include "tests/support/temp_folder.h"

struct StoredOutlookAccount {
    std::u16string keyName;  // the id as Outlook writes it, or anything else
    std::u16string name, email, server;
};

class OutlookStoreTest : public testing::Test {
  protected:
    void SetUp() override { platform::RegistryHive::UseFile(temp_ / "HKEY_CURRENT_USER.reg"); }

    // For example, AccountKey(p, k) gives kOutlookProfilesKey\\p\\kMailAccountsKey\\k.
    static std::u16string ProfileKey(const std::u16string& profile) {
        return std::u16string(platform::kOutlookProfilesKey) + u'\\' + profile;
    }
    static std::u16string AccountKey(const std::u16string& profile, const std::u16string& key) {
        return ProfileKey(profile) + u'\\' + platform::kMailAccountsKey + u'\\' + key;
    }

    // RegCreateKeyExW is called first, so the key is created if it is not there yet. A failed
    // ASSERT here ends only this helper, not the calling test.
    static void SetValue(const std::u16string& path, const char16_t* name,
                         const platform::RegistryValue& value) {
        using namespace platform;
        HKEY key = nullptr;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, path, &key));
        ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, name, value));
        RegCloseKey(key);
    }

    // The name, address and POP3 server are each written as string values under the account's key.
    static void AddAccount(const std::u16string& profile, const StoredOutlookAccount& a) {
        using platform::RegistryValue;
        const std::u16string key = AccountKey(profile, a.keyName);
        SetValue(key, platform::kAccountNameValue, RegistryValue::String(a.name));
        SetValue(key, platform::kEmailValue, RegistryValue::String(a.email));
        SetValue(key, platform::kPop3ServerValue, RegistryValue::String(a.server));
    }

    static void SetDefaultProfile(const std::u16string& profile) {
        SetValue(platform::kOutlookProfilesKey, u"DefaultProfile",
                 platform::RegistryValue::String(profile));
    }

    static bool KeyExists(const std::u16string& path) {
        using namespace platform;
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, path, &key) != ERROR_SUCCESS) return false;
        RegCloseKey(key);
        return true;
    }

    // Text returns distinct markers for a missing key and a missing value, so a failed expectation
    // shows which of the two was absent.
    static std::u16string Text(const std::u16string& path, const char16_t* name) {
        using namespace platform;
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, path, &key) != ERROR_SUCCESS) return u"<no key>";
        RegistryValue value;
        const long read = RegQueryValueExW(key, name, &value);
        RegCloseKey(key);
        return read == ERROR_SUCCESS ? value.text : u"<no value>";
    }

    const TempFolder temp_;
};
