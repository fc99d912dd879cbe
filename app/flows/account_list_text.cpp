/*
 * Builds the account list literal by running WriteList twice. The first ListWriter only counts
 * characters; the second appends into a string reserved to that count. Both passes must produce
 * identical output, so WriteList may depend only on its arguments. QuotedLiteralText uses the
 * escaping on its own.
 */
#include "app/flows/account_list_text.h"

#include <string_view>

#include "stores/smtp_account.h"

namespace {

// ASCII digits widened to UTF-16; for example, 1 gives u"1" and -1 gives u"-1".
std::u16string Decimal(long long number) {
    const std::string digits = std::to_string(number);
    return std::u16string(digits.begin(), digits.end());
}

// Writes the text, or only counts its length, so that the text of a large store is made in
// room of its exact size, with no copy and no room to spare.
class ListWriter {
  public:
    // A null text makes the writer count only; length_ grows in both modes, so Length always
    // matches what a writing pass appends.
    explicit ListWriter(std::u16string* text) : text_(text) {}

    std::size_t Length() const { return length_; }

    void Plain(std::u16string_view part) {
        length_ += part.size();
        if (text_) *text_ += part;
    }

    // A value between apostrophes, escaped so that the page reads back exactly the value.
    void Quoted(std::u16string_view value) {
        // Escapes backslash and apostrophe so the value cannot end the literal early, and escapes
        // the script line terminators. Other control characters become \xHH; for example, a tab
        // (0x09) gives kHex[0] and kHex[9], which is \x09.
        static const char16_t kHex[] = u"0123456789abcdef";
        for (const char16_t c : value) {
            switch (c) {
                case u'\\':
                    Plain(u"\\\\");
                    break;
                case u'\'':
                    Plain(u"\\'");
                    break;
                case u'\n':
                    Plain(u"\\n");
                    break;
                case u'\r':
                    Plain(u"\\r");
                    break;
                case u'\u2028':
                    Plain(u"\\u2028");
                    break;
                case u'\u2029':
                    Plain(u"\\u2029");
                    break;
                default:
                    // Characters from 0x20 up, non-ASCII included, pass one UTF-16 unit at a time,
                    // so surrogate pairs come out unchanged.
                    if (c < 0x20) {
                        const char16_t escaped[] = {u'\\', u'x', kHex[c >> 4], kHex[c & 0xF]};
                        Plain(std::u16string_view(escaped, 4));
                    } else {
                        Plain(std::u16string_view(&c, 1));
                    }
            }
        }
    }

  private:
    std::u16string* text_;
    std::size_t length_ = 0;
};

// One object per account, separated by commas. Every string field is quoted, the mailer name
// repeats in each object, and leaveOnServer goes between apostrophes, so the page receives it as a
// string.
void WriteList(ListWriter& out, const std::vector<std::unique_ptr<CSmtpAccount>>& accounts,
               const std::u16string& mailerName) {
    out.Plain(u"{items:[");
    for (std::size_t i = 0; i < accounts.size(); ++i) {
        const CSmtpAccount& account = *accounts[i];
        if (i > 0) out.Plain(u",");
        out.Plain(u"{ name: '");
        out.Quoted(account.name);
        out.Plain(u"', dispname:'");
        out.Quoted(account.displayName);
        out.Plain(u"', email:'");
        out.Quoted(account.email);
        out.Plain(u"', mailer:'");
        out.Quoted(mailerName);
        out.Plain(u"',popusername:'");
        out.Quoted(account.popUserName);
        out.Plain(u"', pass:'");
        out.Quoted(account.password);
        out.Plain(u"', popserver:'");
        out.Quoted(account.popServer);
        out.Plain(u"', smtpserver:'");
        out.Quoted(account.smtpServer);
        out.Plain(u"', leaveonserver:'");
        out.Plain(Decimal(account.leaveOnServer));
        out.Plain(u"' }");
    }
    out.Plain(u"]}");
}

}  // namespace

std::u16string QuotedLiteralText(const std::u16string& value) {
    std::u16string text;
    ListWriter(&text).Quoted(value);
    return text;
}

// For an empty vector, both passes yield "{items:[]}", 10 units: 8 for the opening and 2 for the
// closing.
std::u16string FormatAccountListText(const std::vector<std::unique_ptr<CSmtpAccount>>& accounts,
                                     const std::u16string& mailerName) {
    ListWriter counter(nullptr);
    WriteList(counter, accounts, mailerName);
    std::u16string text;
    // With the exact length reserved, the writing pass appends without reallocating.
    text.reserve(counter.Length());
    ListWriter writer(&text);
    WriteList(writer, accounts, mailerName);
    return text;
}
