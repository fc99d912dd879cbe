// Outlook's profiles in the registry: the default profile's name, deleting key trees, and
// removing a profile in one change with a copy that puts it back.

#include "stores/outlook/ol_profile_registry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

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
    // T\\P\\a and T\\P\\a\\b were only made as parents of the deepest key, so DeleteKeyTree has to
    // descend three levels below T\\P. T\\P2 begins with the same characters as T\\P, so matching
    // by name prefix would wrongly remove it too.
    EXPECT_EQ(ERROR_SUCCESS, DeleteKeyTree(HKEY_CURRENT_USER, u"T\\P"));
    for (const char16_t* gone :
         {u"T\\P", u"T\\P\\a", u"T\\P\\a\\b", u"T\\P\\a\\b\\c", u"T\\P\\e"}) {
        EXPECT_FALSE(KeyExists(gone)) << ToUtf8(gone);
    }
    EXPECT_TRUE(KeyExists(u"T\\P2\\keep")) << "a key whose name only begins the same";
    EXPECT_TRUE(KeyExists(u"T\\Q"));
    EXPECT_TRUE(KeyExists(u"T"));
}

// Each refused call, including the empty path and the null one, leaves the tree alone. The last
// check shows that T\\P\\a survived all three.
TEST_F(ProfileRegistry, DeleteKeyTreeGivesTheExactErrorsAndDeletesNothingThen) {
    MakeKey(u"T\\P\\a");
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, DeleteKeyTree(HKEY_CURRENT_USER, u"T\\Missing"));
    EXPECT_EQ(ERROR_BADKEY, DeleteKeyTree(HKEY_CURRENT_USER, u""));
    EXPECT_EQ(ERROR_BADKEY, DeleteKeyTree(HKEY_CURRENT_USER, nullptr));
    EXPECT_TRUE(KeyExists(u"T\\P\\a"));
}

// When the lookup is Absent, ReadDefaultProfile still writes "Outlook" into name. The first two
// checks cover a hive with no Profiles key, then a Profiles key that holds a subkey but no
// DefaultProfile value.
TEST_F(ProfileRegistry, TheDefaultProfileNameUpTo63Characters) {
    std::u16string name;
    EXPECT_EQ(ProfileLookup::Absent, ReadDefaultProfile(name)) << "no Profiles key";
    EXPECT_EQ(u"Outlook", name);

    MakeKey(
        u"Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows Messaging "
        u"Subsystem\\Profiles\\Outlook");
    EXPECT_EQ(ProfileLookup::Absent, ReadDefaultProfile(name)) << "no DefaultProfile value";
    EXPECT_EQ(u"Outlook", name);

    // Each case gives the stored value, whether the lookup should find it, and the name expected
    // afterwards. The limit is 63 characters: 63 gives Found, while 64 and 200 give Absent with
    // "Outlook". The 9-unit value "Main\0tail" is read only up to its NUL, giving "Main".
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
        // Not one key name: the first would name a key inside the profile "Main", the second
        // a key the hive cannot hold.
        {u"Main\\9375CFF0413111d3B88A00104B2A6676", false, u"Outlook"},
        {u"a]b", false, u"Outlook"},
    };
    for (const Case& c : cases) {
        SetDefaultProfile(RegistryValue::String(c.value));
        // Resetting name to "stale" before each call proves that an Absent case writes "Outlook"
        // itself, rather than leaving the previous case's answer.
        name = u"stale";
        EXPECT_EQ(c.found ? ProfileLookup::Found : ProfileLookup::Absent, ReadDefaultProfile(name))
            << ToUtf8(c.value);
        EXPECT_EQ(c.name, name);
    }
    // A DWORD under DefaultProfile counts as Absent, the same as a missing value.
    SetDefaultProfile(RegistryValue::Dword(7));
    EXPECT_EQ(ProfileLookup::Absent, ReadDefaultProfile(name)) << "not a string";
}

TEST_F(ProfileRegistry, ADamagedHiveIsUnreadableAndNotTakenForNoProfile) {
    std::ofstream(temp_ / "HKEY_CURRENT_USER.reg")
        << "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\a]b]\n";
    std::u16string name;
    EXPECT_EQ(ProfileLookup::Unreadable, ReadDefaultProfile(name));
    EXPECT_EQ(u"Outlook", name);
    EXPECT_NE(std::string::npos, RegistryHive::Current()->LastError().find("3 行目"));
}

namespace {

// The file is read in binary, so the counts see exactly the bytes the hive wrote.
std::string HiveText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The search restarts one character past each match, so matches that overlap are all counted.
std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != text.npos; at = text.find(part, at + 1)) ++n;
    return n;
}

}  // namespace

// The pattern ends in a backslash, so it counts only sections below Main. Main's own section and
// Main2's sections do not match. That gives 440, made of 40 k keys plus 40 × 10 v keys.
TEST_F(ProfileRegistry, AProfileGoesInOneSaveAndItsCopyComesBackWhole) {
    const std::u16string main = std::u16string(kProfilesKeyPath) + u"\\Main";
    // The 401 MakeKey calls are grouped into a single commit.
    ASSERT_EQ(ERROR_SUCCESS, RegistryHive::Current()->BeginTransaction());
    for (int i = 0; i < 40; ++i) {
        for (int j = 0; j < 10; ++j) {
            MakeKey(main + u"\\k" + FromUtf8(std::to_string(i)) + u"\\v" +
                    FromUtf8(std::to_string(j)));
        }
    }
    MakeKey(std::u16string(kProfilesKeyPath) + u"\\Main2\\keep");
    ASSERT_EQ(ERROR_SUCCESS, RegistryHive::Current()->CommitTransaction());
    const std::filesystem::path file = temp_ / "HKEY_CURRENT_USER.reg";
    const std::string section = "[HKEY_CURRENT_USER\\" + ToUtf8(main) + "\\";
    ASSERT_EQ(440u, Count(HiveText(file), section));

    // What another program sees at each save: the whole profile, until it is gone at once.
    std::vector<std::size_t> seen;
    // The hook runs before each replacement of the hive file and records how many Main sections
    // the file still holds at that moment. One entry therefore means one save.
    RegistryHive::Current()->SetBeforeReplaceHook(
        [&] { seen.push_back(Count(HiveText(file), section)); });
    CopiedKeyTree copy;
    // The copy holds 441 keys: Main itself plus the 440 below it.
    EXPECT_EQ(ERROR_SUCCESS, RemoveProfile(u"Main", copy));
    // The single save still saw all 440 sections just before replacing the file, so no partly
    // removed profile ever reached the file.
    EXPECT_EQ(std::vector<std::size_t>{440}, seen) << "saved once";
    EXPECT_EQ(0u, Count(HiveText(file), section));
    EXPECT_FALSE(KeyExists(main));
    EXPECT_TRUE(KeyExists(std::u16string(kProfilesKeyPath) + u"\\Main2\\keep"));
    EXPECT_EQ(441u, copy.size());

    seen.clear();
    EXPECT_EQ(ERROR_SUCCESS, RestoreProfile(u"Main", copy));
    // The restore also takes one save: the file it replaces has 0 sections, and afterwards it has
    // 440 again.
    EXPECT_EQ(std::vector<std::size_t>{0}, seen) << "put back in one save";
    EXPECT_EQ(440u, Count(HiveText(file), section));
    // A spot check of the last key written, k39\\v9, shows its value came back too.
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, main + u"\\k39\\v9", &key));
    RegistryValue value;
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExW(key, u"v", &value));
    EXPECT_EQ(u"x", value.text);
    RegCloseKey(key);

    // A profile that has come meanwhile is not overwritten by the copy.
    RegistryHive::Current()->SetBeforeReplaceHook({});
    // The profile is removed again, and then a new key appears under Main. RestoreProfile then
    // refuses with ERROR_ALREADY_EXISTS and writes none of the copy, so k0 stays absent.
    EXPECT_EQ(ERROR_SUCCESS, RemoveProfile(u"Main", copy));
    MakeKey(main + u"\\new");
    EXPECT_EQ(ERROR_ALREADY_EXISTS, RestoreProfile(u"Main", copy));
    EXPECT_FALSE(KeyExists(main + u"\\k0"));

    // Removing a profile that does not exist counts as success and copies nothing.
    CopiedKeyTree none;
    EXPECT_EQ(ERROR_SUCCESS, RemoveProfile(u"Missing", none));
    EXPECT_TRUE(none.empty());
}
