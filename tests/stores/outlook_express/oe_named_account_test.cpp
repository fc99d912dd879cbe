// The operations of COEAccountManager on one account found by its name.

#include "stores/store_results.h"
#include "tests/stores/outlook_express/oe_store_test.h"

namespace {

// Each test starts from a hive holding two accounts, taro and jiro, both created with the second
// argument false.
class NamedAccount : public OEStore {
  protected:
    void SetUp() override {
        OEStore::SetUp();
        for (const char16_t* name : {u"taro", u"jiro"}) {
            NewAccountSettings s = Settings();
            s.accountName = name;
            ASSERT_EQ(store_.CreateAccount(s, false), STORE_OK);
        }
    }

    Values ValuesOf(std::u16string_view name) {
        for (const Values& values : Accounts()) {
            if (values.front().second.text == name) return values;
        }
        return {};
    }
};

// Names match without regard to case but must match in full: "tar", a prefix of taro, is not
// found, and the empty name matches nothing.
TEST_F(NamedAccount, IsFoundWithoutRegardToCase) {
    EXPECT_TRUE(store_.AccountExists(u"taro"));
    EXPECT_TRUE(store_.AccountExists(u"JiRo"));
    EXPECT_FALSE(store_.AccountExists(u"saburo"));
    EXPECT_FALSE(store_.AccountExists(u"tar"));
    EXPECT_FALSE(store_.AccountExists(u""));
}

TEST_F(NamedAccount, DeletingAnUnknownNameChangesNothing) {
    const std::string before = ReadFile(hive_);
    // Deleting an unknown name reports STORE_NOT_FOUND, while UpdateSmtpSettings and
    // SetEmailAddress report STORE_NO_SUCH_ACCOUNT for the same case.
    EXPECT_EQ(store_.DeleteAccount(u"saburo"), STORE_NOT_FOUND);
    EXPECT_EQ(store_.DeleteAccount(u""), STORE_NOT_FOUND);
    EXPECT_EQ(ReadFile(hive_), before);
}

TEST_F(NamedAccount, DeletesTheNamedAccountOnly) {
    EXPECT_EQ(store_.DeleteAccount(u"TARO"), STORE_OK);
    EXPECT_FALSE(store_.AccountExists(u"taro"));
    EXPECT_EQ(store_.DeleteAccount(u"taro"), STORE_NOT_FOUND);
    ASSERT_EQ(Accounts().size(), 1u);
    EXPECT_EQ(Accounts().front().front(), Text(u"Account Name", u"jiro"));
}

TEST_F(NamedAccount, SetDefaultAccountMarksTheNamedAccountAndIgnoresUnknownNames) {
    store_.SetDefaultAccount(u"JIRO");
    EXPECT_EQ(DefaultAccount(), u"jiro");
    // An unknown name leaves the mark where it was, on jiro.
    store_.SetDefaultAccount(u"saburo");
    EXPECT_EQ(DefaultAccount(), u"jiro");
    store_.SetDefaultAccount(u"taro");
    EXPECT_EQ(DefaultAccount(), u"taro");
}

TEST_F(NamedAccount, DeletingTheDefaultAccountLeavesNoDefault) {
    store_.SetDefaultAccount(u"taro");
    ASSERT_EQ(store_.DeleteAccount(u"taro"), STORE_OK);
    // DefaultAccount gives nullopt only when the mark value itself is gone. A mark left pointing
    // at the deleted key would come back as "<missing id>", so this shows the mark was removed
    // too.
    EXPECT_EQ(DefaultAccount(), std::nullopt);
}

TEST_F(NamedAccount, UpdateSmtpSettingsSetsTheLogonThePortAndAGivenHost) {
    NewAccountSettings s = Settings();
    s.accountName = u"noauth";
    s.smtpAuth = 0;
    ASSERT_EQ(store_.CreateAccount(s, false), STORE_OK);

    EXPECT_EQ(store_.UpdateSmtpSettings(u"saburo", u"smtp2", 25), STORE_NO_SUCH_ACCOUNT);
    Values expected = ValuesOf(u"noauth");
    // An empty host leaves "SMTP Server" (index 6) as it was and only the port at index 7 changes.
    // Because the account was made with smtpAuth 0, "SMTP Use Sicily" 2 is added after the
    // existing values.
    EXPECT_EQ(store_.UpdateSmtpSettings(u"NOAUTH", u"", 25), STORE_OK);
    expected[7] = Number(u"SMTP Port", 25);
    expected.push_back(Number(u"SMTP Use Sicily", 2));
    EXPECT_EQ(ValuesOf(u"noauth"), expected);

    EXPECT_EQ(store_.UpdateSmtpSettings(u"noauth", u"smtp2.example.jp", 465), STORE_OK);
    expected[6] = Text(u"SMTP Server", u"smtp2.example.jp");
    expected[7] = Number(u"SMTP Port", 465);
    EXPECT_EQ(ValuesOf(u"noauth"), expected);
}

TEST_F(NamedAccount, SetEmailAddressChangesTheAddressOnly) {
    EXPECT_EQ(store_.SetEmailAddress(u"saburo", u"s@example.jp"), STORE_NO_SUCH_ACCOUNT);
    Values expected = ValuesOf(u"taro");
    EXPECT_EQ(store_.SetEmailAddress(u"Taro", u"new@example.jp"), STORE_OK);
    expected.back() = Text(u"SMTP Email Address", u"new@example.jp");
    EXPECT_EQ(ValuesOf(u"taro"), expected);
    EXPECT_EQ(ValuesOf(u"jiro").back(), Text(u"SMTP Email Address", u"taro@example.jp"));
}

// After Close every operation fails. Open then returns STORE_OK even when the store is already
// open, and listing sees both accounts again.
TEST_F(NamedAccount, OpenAndCloseConnectAndDisconnect) {
    store_.Close();
    CSmtpAccountList list;
    EXPECT_EQ(store_.EnumAccounts(list), STORE_FAILED);
    EXPECT_FALSE(store_.AccountExists(u"taro"));
    EXPECT_EQ(store_.DeleteAccount(u"taro"), STORE_FAILED);
    EXPECT_EQ(store_.CreateAccount(Settings(), false), STORE_FAILED);
    EXPECT_EQ(store_.Open(), STORE_OK);
    EXPECT_EQ(store_.Open(), STORE_OK);
    EXPECT_EQ(store_.EnumAccounts(list), STORE_OK);
    EXPECT_EQ(list.size(), 2u);
}

}  // namespace
