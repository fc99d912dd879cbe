// How the text of an account crosses to the account manager, which holds code page 932 in
// 127 bytes.

#include <functional>

#include "stores/store_results.h"
#include "tests/stores/outlook_express/oe_store_test.h"

namespace {

using namespace std::literals;

// 70 characters of two bytes each in code page 932.
const std::u16string kSeventyKanji = [] {
    std::u16string text;
    // Ten characters repeated seven times make seventy.
    for (int i = 0; i < 7; ++i) text += u"山田太郎花子東京都横浜";
    return text;
}();

// Lists the store, expects exactly one account, and returns the field picked by the member
// pointer. An empty list returns "" instead of reading front().
std::u16string Listed(COEAccountManager& store, std::u16string CSmtpAccount::*field) {
    CSmtpAccountList list;
    EXPECT_EQ(store.EnumAccounts(list), STORE_OK);
    EXPECT_EQ(list.size(), 1u);
    return list.empty() ? u"" : (*list.front()).*field;
}

TEST_F(OEStore, ADisplayNameIsCutToTheWholeCharactersThatFitIn127Bytes) {
    NewAccountSettings s = Settings();
    s.displayName = kSeventyKanji;
    ASSERT_EQ(store_.CreateAccount(s, false), STORE_OK);
    // Sixty-three kanji take 126 bytes and fit in 127. A 64th would need 128, so it is dropped
    // whole rather than split.
    EXPECT_EQ(Listed(store_, &CSmtpAccount::displayName), kSeventyKanji.substr(0, 63));

    ASSERT_EQ(store_.DeleteAccount(u"taro"), STORE_OK);
    s.displayName = u"a" + kSeventyKanji;  // 1 + 63 * 2 bytes fit, the 64th character not
    ASSERT_EQ(store_.CreateAccount(s, false), STORE_OK);
    EXPECT_EQ(Listed(store_, &CSmtpAccount::displayName), s.displayName.substr(0, 64));
}

TEST_F(OEStore, ALongAccountNameIsCutAndStillFoundByTheWholeName) {
    NewAccountSettings s = Settings();
    s.accountName = kSeventyKanji;
    ASSERT_EQ(store_.CreateAccount(s, true), STORE_OK);
    // The account is stored, listed and made default under its first 63 characters. AccountExists
    // and DeleteAccount take the full 70-character name and still find it.
    EXPECT_EQ(Listed(store_, &CSmtpAccount::name), kSeventyKanji.substr(0, 63));
    EXPECT_EQ(DefaultAccount(), kSeventyKanji.substr(0, 63));
    EXPECT_TRUE(store_.AccountExists(kSeventyKanji));
    EXPECT_EQ(store_.DeleteAccount(kSeventyKanji), STORE_OK);
}

class OddText : public OEStore, public testing::WithParamInterface<std::u16string> {};

TEST_P(OddText, RoundTripsInEveryField) {
    const std::u16string& odd = GetParam();
    NewAccountSettings s;
    // Each field gets a different trailing digit, so a value landing in the wrong field fails the
    // comparison.
    s.accountName = odd + u"1";
    s.email = odd + u"2";
    s.displayName = odd + u"3";
    s.popServer = odd + u"4";
    s.smtpServer = odd + u"5";
    s.userName = odd + u"6";
    s.password = odd + u"7";
    ASSERT_EQ(store_.CreateAccount(s, true), STORE_OK);

    CSmtpAccountList list;
    ASSERT_EQ(store_.EnumAccounts(list), STORE_OK);
    ASSERT_EQ(list.size(), 1u);
    const CSmtpAccount& a = *list.front();
    EXPECT_EQ((std::vector<std::u16string>{a.name, a.email, a.displayName, a.popServer,
                                           a.smtpServer, a.popUserName, a.password}),
              (std::vector<std::u16string>{s.accountName, s.email, s.displayName, s.popServer,
                                           s.smtpServer, s.userName, s.password}));
    // Index 2 is the third value written for a POP3 account, which is the POP3 server.
    EXPECT_EQ(Accounts().front()[2], Text(u"POP3 Server", s.popServer));  // as UTF-16
    EXPECT_EQ(DefaultAccount(), s.accountName);
    // SetEmailAddress and DeleteAccount must both find the account by its odd name.
    EXPECT_EQ(store_.SetEmailAddress(s.accountName, odd), STORE_OK);
    EXPECT_EQ(store_.DeleteAccount(s.accountName), STORE_OK);
    EXPECT_TRUE(Accounts().empty());
}

// The texts include quotes, backslashes, format specifiers, half-width katakana and a lone "?".
// One contains a line break followed by text shaped like a hive section and a value.
INSTANTIATE_TEST_SUITE_P(Texts, OddText,
                         testing::Values(u"\"quoted\" 'single'", u"back\\slash\\\\", u"山田 太郎",
                                         u"tab\there", u"ﾊﾝｶｸｶﾅ", u"%s%n%d%%",
                                         u"line\r\n[HKEY_CURRENT_USER\\X]\n\"A\"=dword:zz",
                                         u"ゴールド、①Ⅱ＼￥", u"?", u"=@;,[]{}<>&"));

// Each case pairs a name with the one change that makes the base settings unstorable.
struct Unstorable {
    const char* what;
    std::function<void(NewAccountSettings&)> change;
};

void PrintTo(const Unstorable& u, std::ostream* out) { *out << u.what; }

class UnstorableSettings : public OEStore, public testing::WithParamInterface<Unstorable> {};

// A cut host, login, password or address, or any text with "?" or another character in
// place of one it had, would be wrong; CheckSettings knows it before anything is written.
TEST_P(UnstorableSettings, AreRefusedAndNothingIsWritten) {
    NewAccountSettings s = Settings();
    // The base settings must pass first, so a refusal below comes only from the change. It must
    // then be refused whether or not the companion is included, by both create calls, and without
    // any account or default being written.
    ASSERT_EQ(store_.CheckSettings(s, true), STORE_OK);
    GetParam().change(s);
    EXPECT_EQ(store_.CheckSettings(s, false), STORE_UNSTORABLE_SETTINGS);
    EXPECT_EQ(store_.CheckSettings(s, true), STORE_UNSTORABLE_SETTINGS);
    EXPECT_TRUE(Accounts().empty());
    EXPECT_EQ(store_.CreateAccount(s, true), STORE_UNSTORABLE_SETTINGS);
    EXPECT_EQ(store_.CreateOldAccount(s, true), STORE_UNSTORABLE_SETTINGS);
    EXPECT_TRUE(Accounts().empty());
    EXPECT_EQ(DefaultAccount(), std::nullopt);
}

// A 128-byte user name and 64 kanji as the address (128 bytes) exceed the 127 bytes. The other
// texts hold a NUL or a character that code page 932 cannot hold as it is. Submission ports 0 and
// 65536 are both refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnstorableSettings,
    testing::Values(
        Unstorable{"PasswordWithEuro", [](auto& s) { s.password = u"pa€ss"; }},
        Unstorable{"UserNameOf128Bytes", [](auto& s) { s.userName = std::u16string(128, u'u'); }},
        Unstorable{"PopServerOutsideTheCodePage", [](auto& s) { s.popServer = u"𠮷.example.jp"; }},
        Unstorable{"SmtpServerWithNul", [](auto& s) { s.smtpServer = std::u16string(u"a\0b", 3); }},
        Unstorable{"EmailOf64Kanji", [](auto& s) { s.email = kSeventyKanji.substr(0, 64); }},
        Unstorable{"PasswordWithYenSign", [](auto& s) { s.password = u"pa\u00a5ss"; }},
        Unstorable{"EmailWithYenSign", [](auto& s) { s.email = u"ta\u00a5ro@example.jp"; }},
        Unstorable{"UserNameWithOverline", [](auto& s) { s.userName = u"taro\u203e"; }},
        Unstorable{"SmtpServerWithMinusSign", [](auto& s) { s.smtpServer = u"smtp\u2212a.jp"; }},
        Unstorable{"PopServerWithEmDash", [](auto& s) { s.popServer = u"pop\u2014a.jp"; }},
        Unstorable{"PasswordWithPoundSign", [](auto& s) { s.password = u"\u00a3\u00a2\u00ac"; }},
        Unstorable{"DisplayNameWithEuro", [](auto& s) { s.displayName = u"€uro"; }},
        Unstorable{"DisplayNameWithWaveDash", [](auto& s) { s.displayName = u"山田\u301c"; }},
        Unstorable{"AccountNameOutsideTheCodePage", [](auto& s) { s.accountName = u"𠮷野"; }},
        Unstorable{"SubmissionPort0", [](auto& s) { s.smtpSubmissionPort = 0; }},
        Unstorable{"SubmissionPort65536", [](auto& s) { s.smtpSubmissionPort = 65536; }}),
    [](const auto& info) { return info.param.what; });

// A negative SSL port is refused. On an existing account, UpdateSmtpSettings with port 0 and an
// address containing € are both refused. Index 7, the SMTP port in POP3 write order, still holds
// 587.
TEST_F(OEStore, ASslPortOutsideTheRangeIsRefused) {
    NewAccountSettings s = Settings(INCOMING_IMAP, 1);
    s.imapSslPort = -993;
    EXPECT_EQ(store_.CreateAccount(s, false), STORE_UNSTORABLE_SETTINGS);
    ASSERT_EQ(store_.CreateAccount(Settings(), false), STORE_OK);
    EXPECT_EQ(store_.UpdateSmtpSettings(u"taro", u"smtp2", 0), STORE_UNSTORABLE_SETTINGS);
    EXPECT_EQ(store_.SetEmailAddress(u"taro", u"€@example.jp"), STORE_UNSTORABLE_SETTINGS);
    EXPECT_EQ(Accounts().front()[7], Number(u"SMTP Port", 587));
}

TEST_F(OEStore, TextThatFitsExactlyIsKeptWhole) {
    NewAccountSettings s = Settings();
    // A password of 127 single-byte characters, and an address of 63 × 2 + 1 = 127 bytes, both fit
    // exactly and come back unchanged.
    s.password = std::u16string(127, u'p');
    s.email = kSeventyKanji.substr(0, 63) + u"@";
    ASSERT_EQ(store_.CreateAccount(s, false), STORE_OK);
    EXPECT_EQ(Listed(store_, &CSmtpAccount::password), s.password);
    EXPECT_EQ(Listed(store_, &CSmtpAccount::email), s.email);
}

// The names only the customer reads are cut to what the account manager holds, but lose no
// character otherwise.
TEST_F(OEStore, ADisplayNameEndsAtANulAsAStringDoes) {
    NewAccountSettings s = Settings();
    // The sv literal keeps the NUL and the tail inside the string, but only the part before the
    // NUL is stored.
    s.displayName = u"山田 太郎\0after"sv;
    ASSERT_EQ(store_.CreateAccount(s, false), STORE_OK);
    EXPECT_EQ(Listed(store_, &CSmtpAccount::displayName), u"山田 太郎");
}

// The companion's POP3 server is the account's with "old" before it, and must fit too.
TEST_F(OEStore, APopServerThatFitsOnlyWithoutOldIsRefusedWithTheCompanion) {
    NewAccountSettings s = Settings();
    // Alone, 125 bytes fit. The companion's "old" makes 128, so checking with the companion is
    // refused, and so is CreateOldAccount. CreateAccount on its own still succeeds.
    s.popServer = std::u16string(125, u'p');
    EXPECT_EQ(store_.CheckSettings(s, false), STORE_OK);
    EXPECT_EQ(store_.CheckSettings(s, true), STORE_UNSTORABLE_SETTINGS);
    EXPECT_TRUE(Accounts().empty());
    EXPECT_EQ(store_.CreateOldAccount(s, false), STORE_UNSTORABLE_SETTINGS);
    EXPECT_EQ(store_.CreateAccount(s, false), STORE_OK);
}

}  // namespace
