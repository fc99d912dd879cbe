/*
 * Tests the Windows-style registry functions on a hive stored in a temporary file. Each test
 * points the hive at a new file, opens keys below HKEY_CURRENT_USER, and checks key and value
 * names, their order and case rules, what survives a reread of the file, and the Windows error
 * code each misuse returns. Handles from Create are closed at teardown. The enumeration helpers
 * ask for index 0, 1, 2 and so on until a call fails.
 */
#include "platform/registry/registry.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/registry/registry_hive.h"
#include "tests/support/temp_folder.h"

namespace platform {
namespace {

class Registry : public testing::Test {
  protected:
    // Every test starts with a hive on its own empty temporary file.
    void SetUp() override { RegistryHive::UseFile(hive_); }
    void TearDown() override {
        // Closes every handle Create handed out, including when a test stopped early.
        for (HKEY key : opened_) RegCloseKey(key);
    }

    HKEY Create(std::u16string_view path) {
        HKEY key = nullptr;
        // Opens the key if it exists; otherwise makes it along with any missing parents.
        EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path, &key), ERROR_SUCCESS);
        opened_.push_back(key);
        return key;
    }

    std::vector<std::u16string> Subkeys(HKEY key) {
        // Asks for the name at the next index until a call fails, so the list ends at the first
        // error of any kind.
        std::vector<std::u16string> names;
        std::u16string name;
        while (RegEnumKeyExW(key, names.size(), &name) == ERROR_SUCCESS) names.push_back(name);
        return names;
    }

    std::vector<std::u16string> ValueNames(HKEY key) {
        std::vector<std::u16string> names;
        std::u16string name;
        while (RegEnumValueW(key, names.size(), &name) == ERROR_SUCCESS) names.push_back(name);
        return names;
    }

    const TempFolder temp_;
    // Declared after temp_, which must exist first.
    const std::filesystem::path hive_ = temp_ / "HKEY_CURRENT_USER.reg";
    std::vector<HKEY> opened_;
};

TEST_F(Registry, CreatesAKeyWithTheKeysAboveIt) {
    Create(u"Software\\Tavelin\\Kelmora");
    for (const std::u16string_view path :
         {u"Software", u"software\\TAVELIN", u"Software\\Tavelin\\Kelmora", u""}) {
        HKEY key = nullptr;
        // Parents made along the way open too, in any case, and the empty path opens
        // HKEY_CURRENT_USER itself.
        EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, path, &key), ERROR_SUCCESS);
        EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    }
    // Creating an existing key in another case opens it, so Software still has only its one
    // subkey.
    EXPECT_EQ(Subkeys(Create(u"SOFTWARE")), std::vector<std::u16string>{u"Tavelin"});
}

TEST_F(Registry, ListsSubkeysInTheOrderOfTheirUpperCaseNames) {
    const HKEY parent = Create(u"Software");
    // Beta\\Below lands under the existing beta key, so it adds no new name at this level.
    for (const char16_t* name : {u"beta", u"_x", u"Alpha", u"alpha2", u"ｶﾅ", u"Beta\\Below"}) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(parent, name, &key), ERROR_SUCCESS);
        RegCloseKey(key);
    }
    // Names sort by their upper-case forms. beta becomes BETA, which comes before _X because 'B'
    // (0x42) is below '_' (0x5F); compared in lower case, _x would come first instead. ALPHA comes
    // before its longer form ALPHA2, and the half-width kana comes after all of them.
    EXPECT_EQ(Subkeys(parent),
              (std::vector<std::u16string>{u"Alpha", u"alpha2", u"beta", u"_x", u"ｶﾅ"}));
}

TEST_F(Registry, KeepsValuesOfEachTypeInTheOrderFirstSet) {
    const HKEY key = Create(u"Software\\Kelmora");
    const RegistryValue text = RegistryValue::String(u"山田 \"太郎\"\\\r\n\t");
    const RegistryValue number = RegistryValue::Dword(0xFFFFFFFF);
    const RegistryValue bytes = RegistryValue::Binary({0, 1, 0xFF});
    ASSERT_EQ(RegSetValueExW(key, u"Text", RegistryValue::String(u"first")), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key, u"Number", number), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key, u"", bytes), ERROR_SUCCESS);
    // Setting "TEXT" replaces the value of "Text" in place, keeping the first spelling and
    // position.
    ASSERT_EQ(RegSetValueExW(key, u"TEXT", text), ERROR_SUCCESS);
    EXPECT_EQ(ValueNames(key), (std::vector<std::u16string>{u"Text", u"Number", u""}));

    RegistryHive::UseFile(hive_);  // a hive that knows only the file
    const HKEY reread = Create(u"Software\\Kelmora");
    // Read back through the new hive, and looked up in another case, each value must equal what
    // was set, quotes and control characters included.
    const std::pair<const char16_t*, RegistryValue> expected[] = {
        {u"text", text}, {u"Number", number}, {u"", bytes}};
    for (const auto& [name, value] : expected) {
        RegistryValue read;
        EXPECT_EQ(RegQueryValueExW(reread, name, &read), ERROR_SUCCESS);
        EXPECT_EQ(read, value);
    }
    // A delete through the new handle also shows through the handle opened before UseFile.
    EXPECT_EQ(RegDeleteValueW(reread, u"number"), ERROR_SUCCESS);
    EXPECT_EQ(ValueNames(key), (std::vector<std::u16string>{u"Text", u""}));
}

TEST_F(Registry, KeysWithJapaneseNamesAndNoValuesAreKept) {
    // Keys with Japanese names and no values; the last one lies three levels below Software.
    Create(u"Software\\テスト\\ｱｶｳﾝﾄ\\空のキー");
    RegistryHive::UseFile(hive_);
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"SOFTWARE\\テスト", &key), ERROR_SUCCESS);
    // Only the one child is listed, found through a path in another case after the file was read
    // again.
    EXPECT_EQ(Subkeys(key), std::vector<std::u16string>{u"ｱｶｳﾝﾄ"});
    RegCloseKey(key);
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\テスト\\ｱｶｳﾝﾄ\\空のキー", &key),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

// Deletes a key with everything below it the way the mail programs' profile code does:
// the first subkey again and again until there is none.
long DeleteTree(HKEY parent, const std::u16string& name) {
    HKEY key = nullptr;
    if (const long error = RegOpenKeyExW(parent, name, &key)) return error;
    std::u16string subkey;
    // Index 0 every time, because each deleted subkey moves the next one down to the front.
    while (RegEnumKeyExW(key, 0, &subkey) == ERROR_SUCCESS) {
        if (const long error = DeleteTree(key, subkey)) return error;
    }
    // The key is closed before it is deleted. Its subkeys must already be gone, since
    // RegDeleteKeyW refuses a key that has any, as the error-code test shows.
    RegCloseKey(key);
    return RegDeleteKeyW(parent, name);
}

TEST_F(Registry, DeletesATreeByItsFirstSubkeys) {
    for (const char16_t* path :
         {u"Profiles\\Outlook\\9375CFF0\\A", u"Profiles\\Outlook\\9375CFF0\\B",
          u"Profiles\\Outlook\\13dbb0c8", u"Profiles\\Other"}) {
        // Each leaf gets a value, so the tree is deleted with values still in it.
        RegSetValueExW(Create(path), u"Value", RegistryValue::Dword(1));
    }
    HKEY profiles = Create(u"Profiles");
    EXPECT_EQ(DeleteTree(profiles, u"Outlook"), ERROR_SUCCESS);
    // Only the sibling outside the deleted tree remains.
    EXPECT_EQ(Subkeys(profiles), std::vector<std::u16string>{u"Other"});
}

TEST_F(Registry, ReportsEachFailureWithItsWindowsCode) {
    const HKEY key = Create(u"Software\\Kelmora");
    Create(u"Software\\Doomed");
    HKEY doomed = nullptr;
    // doomed stays open while its key is deleted, so any later use of it meets a deleted key.
    RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Doomed", &doomed);
    RegDeleteKeyW(HKEY_CURRENT_USER, u"Software\\Doomed");
    HKEY closed = nullptr;
    RegOpenKeyExW(HKEY_CURRENT_USER, u"Software", &closed);
    // closed is a handle that was valid and has since been closed.
    RegCloseKey(closed);
    // A value that no open call ever returned.
    const HKEY never = reinterpret_cast<HKEY>(std::uintptr_t{0x1234});
    HKEY result = nullptr;
    RegistryValue value;
    std::u16string name;
    // With "Software\\Kelmora" above it, 513 levels.
    std::u16string deep = u"k";
    // The loop adds 510 levels to the first k. That gives 511 here, plus Software and Kelmora, for
    // 513, one past the 512 allowed.
    for (int level = 3; level < 513; ++level) deep += u"\\k";

    // Each call must fail with its own code. The create cases check the name rules: empty parts, a
    // leading or trailing backslash, a line break, half a surrogate pair, ']', and the length and
    // depth limits.
    const struct {
        const char* what;
        std::function<long()> call;
        long expected;
    } cases[] = {
        {"open a missing key", [&] { return RegOpenKeyExW(key, u"Missing", &result); },
         ERROR_FILE_NOT_FOUND},
        {"delete a missing key", [&] { return RegDeleteKeyW(key, u"Missing"); },
         ERROR_FILE_NOT_FOUND},
        {"query a missing value", [&] { return RegQueryValueExW(key, u"Missing", &value); },
         ERROR_FILE_NOT_FOUND},
        {"delete a missing value", [&] { return RegDeleteValueW(key, u"Missing"); },
         ERROR_FILE_NOT_FOUND},
        {"delete a key with subkeys", [&] { return RegDeleteKeyW(HKEY_CURRENT_USER, u"Software"); },
         ERROR_ACCESS_DENIED},
        {"list past the last subkey", [&] { return RegEnumKeyExW(key, 0, &name); },
         ERROR_NO_MORE_ITEMS},
        {"list past the last value", [&] { return RegEnumValueW(key, 0, &name); },
         ERROR_NO_MORE_ITEMS},
        {"use a closed handle", [&] { return RegQueryValueExW(closed, u"", &value); },
         ERROR_BADKEY},
        {"close a closed handle", [&] { return RegCloseKey(closed); }, ERROR_BADKEY},
        {"use a made-up handle", [&] { return RegCreateKeyExW(never, u"A", &result); },
         ERROR_BADKEY},
        {"use a null handle", [&] { return RegEnumKeyExW(nullptr, 0, &name); }, ERROR_BADKEY},
        {"use a deleted key", [&] { return RegSetValueExW(doomed, u"", value); },
         ERROR_KEY_DELETED},
        {"open below a deleted key", [&] { return RegOpenKeyExW(doomed, u"", &result); },
         ERROR_KEY_DELETED},
        {"create with no result", [&] { return RegCreateKeyExW(key, u"A", nullptr); },
         ERROR_INVALID_PARAMETER},
        {"create an empty name", [&] { return RegCreateKeyExW(key, u"A\\\\B", &result); },
         ERROR_INVALID_PARAMETER},
        {"create a leading backslash", [&] { return RegCreateKeyExW(key, u"\\A", &result); },
         ERROR_INVALID_PARAMETER},
        {"create a trailing backslash", [&] { return RegCreateKeyExW(key, u"A\\", &result); },
         ERROR_INVALID_PARAMETER},
        {"create a line break", [&] { return RegCreateKeyExW(key, u"A\nB", &result); },
         ERROR_INVALID_PARAMETER},
        {"create half a surrogate pair", [&] { return RegCreateKeyExW(key, u"A\xD800", &result); },
         ERROR_INVALID_PARAMETER},
        {"delete the key itself", [&] { return RegDeleteKeyW(key, u""); }, ERROR_INVALID_PARAMETER},
        {"create a name with ']'", [&] { return RegCreateKeyExW(key, u"A]", &result); },
         ERROR_INVALID_PARAMETER},
        {"create a name of 256 characters",
         [&] { return RegCreateKeyExW(key, std::u16string(256, u'n'), &result); },
         ERROR_INVALID_PARAMETER},
        {"create a key 513 levels deep", [&] { return RegCreateKeyExW(key, deep, &result); },
         ERROR_INVALID_PARAMETER},
        {"set a value whose name holds NUL",
         [&] { return RegSetValueExW(key, std::u16string(u"A\0B", 3), value); },
         ERROR_INVALID_PARAMETER},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.call(), c.expected) << c.what;
        // A failing call must leave the result handle null.
        EXPECT_EQ(result, nullptr) << c.what;
    }
    // None of the refused creates left a key behind under Kelmora.
    EXPECT_EQ(Subkeys(key), std::vector<std::u16string>{});
}

}  // namespace
}  // namespace platform
