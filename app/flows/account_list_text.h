#pragma once
// The text that hands the mail program's accounts to the page: a script object literal
// with one member `items`, one object per account, in the store's order.

#include <memory>
#include <string>
#include <vector>

class CSmtpAccount;

std::u16string FormatAccountListText(const std::vector<std::unique_ptr<CSmtpAccount>>& accounts,
                                     const std::u16string& mailerName);

// A value as it stands between apostrophes in the text: apostrophes, backslashes and line
// breaks escaped, so that the page reads back exactly the value.
std::u16string QuotedLiteralText(const std::u16string& value);
