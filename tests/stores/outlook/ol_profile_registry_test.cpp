// Outlook's profiles in the registry: the default profile's name and deleting key trees.

#include "stores/outlook/ol_profile_registry.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/registry/registry.h"
#include "platform/registry/registry_hive.h"
#include "platform/text/text.h"
#include "tests/support/temp_folder.h"

namespace {

using namespace platform;

bool KeyExists(const std::u16string& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

void MakeKey(const std::u16string& path) {
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, path, &key));
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, u"v", RegistryValue::String(u"x")));
    RegCloseKey(key);
}

void SetDefaultProfile(const RegistryValue& value) {
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, kProfilesKeyPath, &key));
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, u"DefaultProfile", value));
    RegCloseKey(key);
}

class ProfileRegistry : public testing::Test {
  protected:
    void SetUp() override { RegistryHive::UseFile(temp_ / "HKEY_CURRENT_USER.reg"); }
    const TempFolder temp_;
};

}  // namespace

TEST_F(ProfileRegistry, DeleteKeyTreeRemovesThreeLevelsAndNothingBeside) {
    for (const char16_t* path :
         {u"T\\P\\a\\b\\c", u"T\\P\\a\\d", u"T\\P\\e", u"T\\P2\\keep", u"T\\Q"}) {
        MakeKey(path);
    }
    EXPECT_EQ(ERROR_SUCCESS, DeleteKeyTree(HKEY_CURRENT_USER, u"T\\P"));
    for (const char16_t* gone :
         {u"T\\P", u"T\\P\\a", u"T\\P\\a\\b", u"T\\P\\a\\b\\c", u"T\\P\\e"}) {
        EXPECT_FALSE(KeyExists(gone)) << ToUtf8(gone);
    }
    EXPECT_TRUE(KeyExists(u"T\\P2\\keep")) << "a key whose name only begins the same";
    EXPECT_TRUE(KeyExists(u"T\\Q"));
    EXPECT_TRUE(KeyExists(u"T"));
}

TEST_F(ProfileRegistry, DeleteKeyTreeGivesTheExactErrorsAndDeletesNothingThen) {
    MakeKey(u"T\\P\\a");
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, DeleteKeyTree(HKEY_CURRENT_USER, u"T\\Missing"));
    EXPECT_EQ(ERROR_BADKEY, DeleteKeyTree(HKEY_CURRENT_USER, u""));
    EXPECT_EQ(ERROR_BADKEY, DeleteKeyTree(HKEY_CURRENT_USER, nullptr));
    EXPECT_TRUE(KeyExists(u"T\\P\\a"));
}

TEST_F(ProfileRegistry, TheDefaultProfileNameUpTo63Characters) {
    std::u16string name;
    EXPECT_FALSE(ReadDefaultProfile(name)) << "no Profiles key";
    EXPECT_EQ(u"Outlook", name);

    MakeKey(
        u"Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows Messaging "
        u"Subsystem\\Profiles\\Outlook");
    EXPECT_FALSE(ReadDefaultProfile(name)) << "no DefaultProfile value";
    EXPECT_EQ(u"Outlook", name);

    struct Case {
        std::u16string value;
        bool found;
        std::u16string name;
    };
    const Case cases[] = {
        {u"仕事", true, u"仕事"},
        {std::u16string(63, u'p'), true, std::u16string(63, u'p')},
        {std::u16string(64, u'p'), false, u"Outlook"},
        {std::u16string(200, u'p'), false, u"Outlook"},
        {std::u16string(u"Main\0tail", 9), true, u"Main"},
        {u"", false, u"Outlook"},
    };
    for (const Case& c : cases) {
        SetDefaultProfile(RegistryValue::String(c.value));
        name = u"stale";
        EXPECT_EQ(c.found, ReadDefaultProfile(name)) << c.value.size() << " characters";
        EXPECT_EQ(c.name, name);
    }
    SetDefaultProfile(RegistryValue::Dword(7));
    EXPECT_FALSE(ReadDefaultProfile(name)) << "not a string";
}
