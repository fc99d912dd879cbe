// What the stand-in Outlook does with "/importprf": the profile file's profile in the
// registry, where the Outlook store finds it again.

#include "standins/outlook/profile_import.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/files/windows_paths.h"
#include "platform/registry/registry.h"
#include "stores/outlook/ol_account_manager.h"
#include "tests/stores/outlook/ol_store_test.h"

namespace {

using namespace platform;
namespace fs = std::filesystem;

// Resolves a fixture file inside the directory named by the KELMORA_OUTLOOK_FIXTURES macro.
fs::path Fixture(const char* name) { return fs::path(KELMORA_OUTLOOK_FIXTURES) / name; }

// Reads the whole file as raw bytes. Binary mode keeps CR/LF untranslated, and a file that cannot
// be opened yields an empty string.
std::string Bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class ProfileImport : public OutlookStoreTest {
  protected:
    // Reads a text value of one account key under the profile "Outlook", the profile the fixture
    // file imports.
    std::u16string Value(const std::u16string& key, const char16_t* name) {
        return Text(AccountKey(u"Outlook", key), name);
    }
    std::uint32_t Number(const std::u16string& key, const char16_t* name) {
        HKEY opened = nullptr;
        RegistryValue value;
        // A key that cannot be opened gives 999, which none of the expected values equal, so a
        // missing account fails the comparison instead of reading an empty value.
        if (RegOpenKeyExW(HKEY_CURRENT_USER, AccountKey(u"Outlook", key), &opened) != 0) return 999;
        RegQueryValueExW(opened, name, &value);
        RegCloseKey(opened);
        return value.dword;
    }
};

}  // namespace

TEST_F(ProfileImport, ReplacesTheProfileOfThatNameMakesItTheDefaultAndTheStoreListsIt) {
    // The default starts as "Other", so the import's switch of DefaultProfile to "Outlook" can be
    // seen.
    SetDefaultProfile(u"Other");
    AddAccount(u"Outlook", {u"00000003", u"Old", u"old@x.jp", u"pop.old"});
    // A nested subkey under the old profile checks that the whole old subtree goes, not just the
    // account keys.
    SetValue(ProfileKey(u"Outlook") + u"\\deep\\er", u"v", RegistryValue::String(u"x"));
    AddAccount(u"Other", {u"00000001", u"Kept", u"kept@x.jp", u"pop.kept"});
    AddAccount(u"Outlook2", {u"00000001", u"Also kept", u"kept2@x.jp", u"pop.kept"});
    // ProfileKey("Outlook") + "2" is the key of profile "Outlook2", whose name begins with
    // "Outlook"; a deletion by name prefix would remove it.
    SetValue(ProfileKey(u"Outlook") + u"2", u"v", RegistryValue::String(u"kept too"));

    std::string error;
    ASSERT_TRUE(ImportProfileFile(Fixture("profile_pop3.prf"), error)) << error;
    EXPECT_EQ(u"Outlook", Text(kOutlookProfilesKey, u"DefaultProfile"));
    EXPECT_FALSE(KeyExists(AccountKey(u"Outlook", u"00000003")));
    EXPECT_FALSE(KeyExists(ProfileKey(u"Outlook") + u"\\deep"));
    EXPECT_TRUE(KeyExists(AccountKey(u"Other", u"00000001")));
    EXPECT_EQ(u"kept2@x.jp", Text(AccountKey(u"Outlook2", u"00000001"), kEmailValue))
        << "only the profile of exactly that name is replaced";
    EXPECT_EQ(u"kept too", Text(ProfileKey(u"Outlook2"), u"v"));
    EXPECT_EQ(u"home", Value(u"00000001", kAccountNameValue));
    EXPECT_EQ(u"a1@example.jp", Value(u"00000001", kEmailValue));
    EXPECT_EQ(u"山田 花子", Value(u"00000001", kDisplayNameValue));
    EXPECT_EQ(u"mx1", Value(u"00000001", kPop3ServerValue));
    EXPECT_EQ(u"mx2", Value(u"00000001", kSmtpServerValue));
    EXPECT_EQ(u"a1", Value(u"00000001", kUserNameValue));
    // The ports and the leave-on-server setting are stored as DWORDs, so they are read through
    // Number rather than Text.
    EXPECT_EQ(110u, Number(u"00000001", kIncomingPortValue));
    EXPECT_EQ(587u, Number(u"00000001", kSmtpPortValue));
    EXPECT_EQ(0x50001u, Number(u"00000001", kLeaveOnServerValue));

    // The Outlook store reads the same registry and must list exactly the one imported account.
    // Key "00000001" comes back as accountId 1.
    COLAccountManager store(u"");
    CSmtpAccountList list;
    store.EnumAccounts(list);
    ASSERT_EQ(1u, list.size());
    EXPECT_EQ(u"home", list[0]->name);
    EXPECT_EQ(u"a1@example.jp", list[0]->email);
    EXPECT_EQ(u"mx1", list[0]->popServer);
    EXPECT_EQ(1u, list[0]->accountId);
}

TEST_F(ProfileImport, ImapFileGivesAnImapAccount) {
    std::string error;
    ASSERT_TRUE(ImportProfileFile(Fixture("profile_imap.prf"), error)) << error;
    EXPECT_EQ(u"仕事", Text(kOutlookProfilesKey, u"DefaultProfile"));
    EXPECT_EQ(u"imap.example.jp", Text(AccountKey(u"仕事", u"00000001"), kImapServerValue));
}

TEST_F(ProfileImport, AFileItCannotUseLeavesTheRegistryAsItWas) {
    SetDefaultProfile(u"Outlook");
    AddAccount(u"Outlook", {u"00000001", u"Old", u"old@x.jp", u"pop.old"});
    // The bytes of the stored hive file are compared before and after, so any rewrite of the hive
    // by a refused import shows up.
    const fs::path hive = temp_ / "HKEY_CURRENT_USER.reg";
    const std::string before = Bytes(hive);

    const fs::path garbage = temp_ / "garbage.prf";
    std::ofstream(garbage, std::ios::binary)
        << "\x81\xff\x00 not a profile at all\r\n[General]\r\n";
    const fs::path noAccount = temp_ / "no-account.prf";
    // This file has a [General] section but no account list, so there is neither a POP3 nor an
    // IMAP account to import.
    std::ofstream(noAccount, std::ios::binary)
        << "[General]\r\nProfileName=Outlook\r\nOverwriteProfile=Yes\r\n";
    const fs::path keep = temp_ / "keep.prf";
    // This file lacks OverwriteProfile=Yes, so the existing profile "Outlook" must not be
    // replaced.
    std::ofstream(keep, std::ios::binary)
        << "[General]\r\nProfileName=Outlook\r\n[Internet Account List]\r\nAccount1=I_Mail\r\n"
           "[Account1]\r\nAccountName=x\r\n";
    // Profile names that are not one key name: one reaches into the profile "Outlook", the
    // other would make the whole hive unreadable.
    const auto named = [&](const char* file, const std::string& profile) {
        std::ofstream(temp_ / file, std::ios::binary)
            << "[General]\r\nProfileName=" << profile
            << "\r\nOverwriteProfile=Yes\r\nDefaultProfile=Yes\r\n"
               "[Internet Account List]\r\nAccount1=I_Mail\r\n[Account1]\r\nAccountName=x\r\n";
        return temp_ / file;
    };
    const fs::path inside = named("inside.prf", "Outlook\\9375CFF0413111d3B88A00104B2A6676");
    const fs::path bracket = named("bracket.prf", "a]b");
    struct Case {
        fs::path file;
        const char* reason;
    };
    // Each case pairs a file with a phrase that the error text must contain. "missing.prf" is
    // never written, so opening it fails.
    for (const Case& c :
         {Case{temp_ / "missing.prf", "cannot open"}, Case{garbage, "no usable profile"},
          Case{noAccount, "no POP3 or IMAP"}, Case{keep, "OverwriteProfile"},
          Case{inside, "no usable profile"}, Case{bracket, "no usable profile"}}) {
        std::string error;
        EXPECT_FALSE(ImportProfileFile(c.file, error)) << c.file;
        EXPECT_NE(std::string::npos, error.find(c.reason)) << error;
        EXPECT_EQ(before, Bytes(hive)) << c.file;
    }
    // After all six refusals the old account of "Outlook" still holds its old address.
    EXPECT_EQ(u"old@x.jp", Text(AccountKey(u"Outlook", u"00000001"), kEmailValue));
}
