// The text that hands the listed accounts to the page.

#include "app/flows/account_list_text.h"

#include <gtest/gtest.h>

#include "stores/smtp_account.h"

namespace {

// Every field is derived from the name, so Item can build the matching expected text from the same
// name.
std::unique_ptr<CSmtpAccount> Listed(std::u16string name, int leaveOnServer) {
    auto account = std::make_unique<CSmtpAccount>(name, name + u"@tk.kelnet.test", 0);
    account->displayName = u"D " + name;
    account->popUserName = name;
    account->password = u"pw";
    account->popServer = u"pop.tk.kelnet.test";
    account->smtpServer = u"smtp.tk.kelnet.test";
    account->leaveOnServer = leaveOnServer;
    return account;
}

// The expected text of one item as FormatAccountListText writes it for an account from Listed,
// with the mailer name fixed.
std::u16string Item(const std::u16string& name, const char16_t* leave) {
    return u"{ name: '" + name + u"', dispname:'D " + name + u"', email:'" + name +
           u"@tk.kelnet.test', mailer:'Windowsメール',popusername:'" + name +
           u"', pass:'pw', popserver:'pop.tk.kelnet.test', smtpserver:'smtp.tk.kelnet.test', "
           u"leaveonserver:'" +
           leave + u"' }";
}

}  // namespace

TEST(AccountListText, ItemsInStoreOrderSeparatedByCommas) {
    CSmtpAccountList one;
    one.push_back(Listed(u"a", 1));
    // A single account gives one item with no comma.
    EXPECT_EQ(u"{items:[" + Item(u"a", u"1") + u"]}", FormatAccountListText(one, u"Windowsメール"));

    CSmtpAccountList three;
    three.push_back(Listed(u"a", 0));
    three.push_back(Listed(u"b", 1));
    // leaveOnServer is written as its number, negative values included, and items keep the list's
    // order.
    three.push_back(Listed(u"c", -1));
    EXPECT_EQ(
        u"{items:[" + Item(u"a", u"0") + u"," + Item(u"b", u"1") + u"," + Item(u"c", u"-1") + u"]}",
        FormatAccountListText(three, u"Windowsメール"));
}

TEST(AccountListText, QuotedValuesEscapeWhatWouldEndOrBreakTheLiteral) {
    struct Case {
        std::u16string value, text;
    };
    const Case cases[] = {
        {u"O'Brien", u"O\\'Brien"},
        {u"back\\slash", u"back\\\\slash"},
        {u"two\nlines\r\n", u"two\\nlines\\r\\n"},
        {u"tab\tand\x01", u"tab\\x09and\\x01"},
        {u"\u2028\u2029", u"\\u2028\\u2029"},
        {u"<b>\"markup\" & 日本語</b>", u"<b>\"markup\" & 日本語</b>"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.text, QuotedLiteralText(c.value));
}
