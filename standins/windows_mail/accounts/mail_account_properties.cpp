/*
 * Maps property tags to registry value names through a fixed table searched in order. It also
 * turns code page 932 text into UTF-16 for storing, refusing input that holds a NUL or that the
 * decoder marks with U+FFFD.
 */
#include "standins/windows_mail/accounts/mail_account_properties.h"

#include <algorithm>
#include <array>
#include <utility>

#include "platform/text/text.h"

namespace platform {
namespace {

constexpr std::array<std::pair<std::uint32_t, std::u16string_view>, 19> kValueNames{{
    {AP_ACCOUNT_NAME, u"Account Name"},
    {AP_RAS_CONNECTION_TYPE, u"Connection Type"},
    {AP_IMAP_SERVER, u"IMAP Server"},
    {AP_IMAP_USERNAME, u"IMAP User Name"},
    {AP_IMAP_PASSWORD, u"IMAP Password"},
    {AP_IMAP_PORT, u"IMAP Port"},
    {AP_IMAP_SSL, u"IMAP Secure Connection"},
    {AP_POP3_SERVER, u"POP3 Server"},
    {AP_POP3_USERNAME, u"POP3 User Name"},
    {AP_POP3_PASSWORD, u"POP3 Password"},
    {AP_POP3_PORT, u"POP3 Port"},
    {AP_POP3_SSL, u"POP3 Secure Connection"},
    {AP_POP3_LEAVE_ON_SERVER, u"Leave Mail On Server"},
    {AP_SMTP_SERVER, u"SMTP Server"},
    {AP_SMTP_USE_SICILY, u"SMTP Use Sicily"},
    {AP_SMTP_PORT, u"SMTP Port"},
    {AP_SMTP_SSL, u"SMTP Secure Connection"},
    {AP_SMTP_DISPLAY_NAME, u"SMTP Display Name"},
    {AP_SMTP_EMAIL_ADDRESS, u"SMTP Email Address"},
}};

}  // namespace

std::optional<std::u16string_view> PropertyValueName(std::uint32_t tag) {
    const auto found =
        std::ranges::find(kValueNames, tag, &decltype(kValueNames)::value_type::first);
    if (found == kValueNames.end()) return std::nullopt;
    return found->second;
}

std::optional<std::u16string> PropertyText(std::string_view codePage932) {
    // The check runs on the raw bytes, before conversion, so the decoder never sees a NUL.
    if (codePage932.find('\0') != codePage932.npos) return std::nullopt;
    // Every byte that is not code page 932 becomes U+FFFD, which the code page cannot hold.
    std::u16string text = FromCodePage932(codePage932);
    if (text.find(u'\uFFFD') != text.npos) return std::nullopt;
    return text;
}

}  // namespace platform
