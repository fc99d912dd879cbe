#include "app/flows/account_list_text.h"

#include "stores/smtp_account.h"

namespace {

std::u16string Decimal(long long number) {
    const std::string digits = std::to_string(number);
    return std::u16string(digits.begin(), digits.end());
}

}  // namespace

std::u16string QuotedLiteralText(const std::u16string& value) {
    static const char16_t kHex[] = u"0123456789abcdef";
    std::u16string text;
    text.reserve(value.size());
    for (char16_t c : value) {
        switch (c) {
            case u'\\':
                text += u"\\\\";
                break;
            case u'\'':
                text += u"\\'";
                break;
            case u'\n':
                text += u"\\n";
                break;
            case u'\r':
                text += u"\\r";
                break;
            case u'\u2028':
                text += u"\\u2028";
                break;
            case u'\u2029':
                text += u"\\u2029";
                break;
            default:
                if (c < 0x20) {
                    text += u"\\x";
                    text += kHex[c >> 4];
                    text += kHex[c & 0xF];
                } else {
                    text += c;
                }
        }
    }
    return text;
}

std::u16string FormatAccountListText(const std::vector<std::unique_ptr<CSmtpAccount>>& accounts,
                                     const std::u16string& mailerName) {
    std::u16string text = u"{items:[";
    for (std::size_t i = 0; i < accounts.size(); ++i) {
        const CSmtpAccount& account = *accounts[i];
        if (i > 0) text += u",";
        text += u"{ name: '" + QuotedLiteralText(account.name) + u"', dispname:'" +
                QuotedLiteralText(account.displayName) + u"', email:'" +
                QuotedLiteralText(account.email) + u"', mailer:'" + QuotedLiteralText(mailerName) +
                u"',popusername:'" + QuotedLiteralText(account.popUserName) + u"', pass:'" +
                QuotedLiteralText(account.password) + u"', popserver:'" +
                QuotedLiteralText(account.popServer) + u"', smtpserver:'" +
                QuotedLiteralText(account.smtpServer) + u"', leaveonserver:'" +
                Decimal(account.leaveOnServer) + u"' }";
    }
    return text + u"]}";
}
