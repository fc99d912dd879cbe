// COEAccountManager over a registry hive that is not a correct hive.

#include "stores/store_results.h"
#include "tests/stores/outlook_express/oe_store_test.h"

namespace {

// Saves one account so the hive has a good copy, then appends a dword line whose value is not
// hexadecimal. Every read and write must then fail without touching the file, and restoring the
// good text must bring the account back whole.
TEST_F(OEStore, ADamagedHiveFailsEveryOperationAndLosesNothing) {
    ASSERT_EQ(store_.CreateAccount(Settings(), true), STORE_OK);
    const std::string good = ReadFile(hive_);
    const std::string damaged = good + "\"Broken\"=dword:zz\n";
    WriteFile(hive_, damaged);

    CSmtpAccountList list;
    EXPECT_EQ(store_.EnumAccounts(list), STORE_FAILED);
    EXPECT_TRUE(list.empty());
    EXPECT_FALSE(store_.AccountExists(u"taro"));
    EXPECT_EQ(store_.DeleteAccount(u"taro"), STORE_FAILED);
    EXPECT_EQ(store_.DeleteAccount(u"saburo"), STORE_FAILED);
    NewAccountSettings other = Settings();
    other.accountName = u"jiro";
    EXPECT_EQ(store_.CreateAccount(other, true), STORE_FAILED);
    EXPECT_EQ(store_.CreateOldAccount(other, false), STORE_FAILED);
    EXPECT_EQ(store_.UpdateSmtpSettings(u"taro", u"smtp2", 25), STORE_FAILED);
    EXPECT_EQ(store_.SetEmailAddress(u"taro", u"a@example.jp"), STORE_FAILED);
    // SetDefaultAccount returns nothing, so the byte comparison on the next line is the only check
    // that it left the damaged file alone.
    store_.SetDefaultAccount(u"taro");
    EXPECT_EQ(ReadFile(hive_), damaged);
    // The hive keeps a message naming the line ("行目") where reading stopped.
    EXPECT_NE(platform::RegistryHive::Current()->LastError().find("行目"), std::string::npos);

    WriteFile(hive_, good);
    EXPECT_EQ(store_.EnumAccounts(list), STORE_OK);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list.front()->password, u"secret");
    EXPECT_EQ(DefaultAccount(), u"taro");
}

}  // namespace
