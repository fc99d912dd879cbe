// What COEAccountManager writes into the account manager, value by value in the order
// written, and nothing else.

#include "stores/store_results.h"
#include "tests/stores/outlook_express/oe_store_test.h"

namespace {

// Each case holds its name for the test, the settings it passes, and every value expected in the
// order the store writes them.
struct Creation {
    const char* what;
    NewAccountSettings settings;
    Values written;
};

// This lets gtest print a failing case by its name.
void PrintTo(const Creation& c, std::ostream* out) { *out << c.what; }

// The settings are taken by value, so only this copy loses smtpAuth. With smtpAuth at 0, the
// ImapWithoutSmtpAuth case writes no "SMTP Use Sicily" value.
NewAccountSettings WithoutSmtpAuth(NewAccountSettings s) {
    s.smtpAuth = 0;
    return s;
}

NewAccountSettings WithProtocol(int protocol) {
    NewAccountSettings s = Settings();
    s.incomingProtocol = protocol;
    return s;
}

class CreateAccount : public OEStore, public testing::WithParamInterface<Creation> {};

// Each case expects exactly one account holding exactly the listed values. Passing false must
// leave the default account unset.
TEST_P(CreateAccount, WritesTheAccountsProperties) {
    EXPECT_EQ(store_.CreateAccount(GetParam().settings, false), STORE_OK);
    EXPECT_EQ(Accounts(), std::vector<Values>{GetParam().written});
    EXPECT_EQ(DefaultAccount(), std::nullopt);
}

// Comparing Pop3 with Pop3WithSsl shows what SSL adds. After the password come "POP3 Secure
// Connection" 1 and port 995. "SMTP Secure Connection" comes before the SMTP server, and the SMTP
// port becomes 465 instead of 587. For IMAP the incoming values take IMAP names and port 993.
// Protocol 2 writes no incoming server values at all.
INSTANTIATE_TEST_SUITE_P(
    Cases, CreateAccount,
    testing::Values(
        Creation{"Pop3",
                 Settings(INCOMING_POP3, 0),
                 {Text(u"Account Name", u"taro"), Number(u"Connection Type", 3),
                  Text(u"POP3 Server", u"mx1.example.jp"), Text(u"POP3 User Name", u"taro.y"),
                  Text(u"POP3 Password", u"secret"), Number(u"Leave Mail On Server", 1),
                  Text(u"SMTP Server", u"smtp.example.jp"), Number(u"SMTP Port", 587),
                  Number(u"SMTP Use Sicily", 2), Text(u"SMTP Display Name", u"山田 太郎"),
                  Text(u"SMTP Email Address", u"taro@example.jp")}},
        Creation{"Pop3WithSsl",
                 Settings(INCOMING_POP3, 1),
                 {Text(u"Account Name", u"taro"), Number(u"Connection Type", 3),
                  Text(u"POP3 Server", u"pops.example.jp"), Text(u"POP3 User Name", u"taro.y"),
                  Text(u"POP3 Password", u"secret"), Number(u"POP3 Secure Connection", 1),
                  Number(u"POP3 Port", 995), Number(u"Leave Mail On Server", 1),
                  Number(u"SMTP Secure Connection", 1), Text(u"SMTP Server", u"smtps.example.jp"),
                  Number(u"SMTP Port", 465), Number(u"SMTP Use Sicily", 2),
                  Text(u"SMTP Display Name", u"山田 太郎"),
                  Text(u"SMTP Email Address", u"taro@example.jp")}},
        Creation{"ImapWithoutSmtpAuth",
                 WithoutSmtpAuth(Settings(INCOMING_IMAP, 0)),
                 {Text(u"Account Name", u"taro"), Number(u"Connection Type", 3),
                  Text(u"IMAP Server", u"imap.example.jp"), Text(u"IMAP User Name", u"taro.y"),
                  Text(u"IMAP Password", u"secret"), Number(u"Leave Mail On Server", 1),
                  Text(u"SMTP Server", u"smtp.example.jp"), Number(u"SMTP Port", 587),
                  Text(u"SMTP Display Name", u"山田 太郎"),
                  Text(u"SMTP Email Address", u"taro@example.jp")}},
        Creation{"ImapWithSsl",
                 Settings(INCOMING_IMAP, 1),
                 {Text(u"Account Name", u"taro"), Number(u"Connection Type", 3),
                  Text(u"IMAP Server", u"imaps.example.jp"), Text(u"IMAP User Name", u"taro.y"),
                  Text(u"IMAP Password", u"secret"), Number(u"IMAP Secure Connection", 1),
                  Number(u"IMAP Port", 993), Number(u"Leave Mail On Server", 1),
                  Number(u"SMTP Secure Connection", 1), Text(u"SMTP Server", u"smtps.example.jp"),
                  Number(u"SMTP Port", 465), Number(u"SMTP Use Sicily", 2),
                  Text(u"SMTP Display Name", u"山田 太郎"),
                  Text(u"SMTP Email Address", u"taro@example.jp")}},
        Creation{"UnknownProtocolHasNoIncomingServer",
                 WithProtocol(2),
                 {Text(u"Account Name", u"taro"), Number(u"Connection Type", 3),
                  Number(u"Leave Mail On Server", 1), Text(u"SMTP Server", u"smtp.example.jp"),
                  Number(u"SMTP Port", 587), Number(u"SMTP Use Sicily", 2),
                  Text(u"SMTP Display Name", u"山田 太郎"),
                  Text(u"SMTP Email Address", u"taro@example.jp")}}),
    [](const auto& info) { return info.param.what; });

class CreateOldAccount : public OEStore, public testing::WithParamInterface<NewAccountSettings> {};

// The companion is plain POP3 on the old server, whatever the settings ask for.
TEST_P(CreateOldAccount, PrefixesTheNameAndPopServerWithOld) {
    // The name and server become "oldhome" and "oldmx1". leaveOnServer 0 is written as 0. Even
    // with smtpAuth cleared, "SMTP Use Sicily" 2 is still written, and it comes last here. The
    // IMAP case with SSL yields the same plain POP3 values and SMTP port 587.
    NewAccountSettings s = GetParam();
    s.accountName = u"home";
    s.popServer = u"mx1";
    s.smtpAuth = 0;
    s.leaveOnServer = 0;
    EXPECT_EQ(store_.CreateOldAccount(s, true), STORE_OK);
    EXPECT_EQ(Accounts(), std::vector<Values>({{
                              Text(u"Account Name", u"oldhome"),
                              Number(u"Connection Type", 3),
                              Text(u"POP3 Server", u"oldmx1"),
                              Text(u"POP3 User Name", u"taro.y"),
                              Text(u"POP3 Password", u"secret"),
                              Number(u"Leave Mail On Server", 0),
                              Text(u"SMTP Server", u"smtp.example.jp"),
                              Number(u"SMTP Port", 587),
                              Text(u"SMTP Display Name", u"山田 太郎"),
                              Text(u"SMTP Email Address", u"taro@example.jp"),
                              Number(u"SMTP Use Sicily", 2),
                          }}));
    EXPECT_EQ(DefaultAccount(), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(WhateverTheProtocol, CreateOldAccount,
                         testing::Values(Settings(INCOMING_POP3, 0), Settings(INCOMING_IMAP, 1)));

// Passing true makes the new account the default, and passing false leaves the current default in
// place. A later true moves the default to the newer account.
TEST_F(OEStore, CreateAccountMakesTheAccountTheDefaultWhenAsked) {
    ASSERT_EQ(store_.CreateAccount(Settings(), true), STORE_OK);
    EXPECT_EQ(DefaultAccount(), u"taro");
    NewAccountSettings second = Settings();
    second.accountName = u"jiro";
    ASSERT_EQ(store_.CreateAccount(second, false), STORE_OK);
    EXPECT_EQ(DefaultAccount(), u"taro");
    second.accountName = u"saburo";
    ASSERT_EQ(store_.CreateAccount(second, true), STORE_OK);
    EXPECT_EQ(DefaultAccount(), u"saburo");
}

// "TARO" is refused because "taro" already exists, so names are compared without regard to case.
// The first CreateOldAccount makes "oldtaro", even with an empty POP3 server. The second is
// refused because "oldtaro" now exists. The first account keeps its values, and there are two
// accounts in all.
TEST_F(OEStore, ANameInUseIsRefusedWithoutTouchingTheAccountThatHasIt) {
    ASSERT_EQ(store_.CreateAccount(Settings(), true), STORE_OK);
    const std::vector<Values> before = Accounts();
    NewAccountSettings again = Settings(INCOMING_IMAP);
    again.accountName = u"TARO";
    EXPECT_EQ(store_.CreateAccount(again, true), STORE_FAILED);
    again.accountName = u"taro";
    again.popServer = u"";
    ASSERT_EQ(store_.CreateOldAccount(again, false), STORE_OK);
    EXPECT_EQ(store_.CreateOldAccount(again, false), STORE_FAILED);
    EXPECT_EQ(Accounts().front(), before.front());
    EXPECT_EQ(Accounts().size(), 2u);
}

// An empty account name is refused, and nothing is written.
TEST_F(OEStore, AnAccountWithoutANameIsNotCreated) {
    NewAccountSettings s = Settings();
    s.accountName = u"";
    EXPECT_EQ(store_.CreateAccount(s, true), STORE_FAILED);
    EXPECT_TRUE(Accounts().empty());
}

}  // namespace
