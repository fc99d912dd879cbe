/*
 * Checks each value against what the account manager can hold before setting it. Once result_
 * leaves STORE_OK, every later call returns at once, so the first failure is the one reported and
 * nothing after it is set.
 */
#include "stores/outlook_express/oe_account_writer.h"

#include "standins/windows_mail/accounts/mail_account.h"
#include "standins/windows_mail/accounts/mail_account_properties.h"
#include "stores/outlook_express/oe_account_text.h"
#include "stores/store_results.h"

namespace {

bool MayBeCut(std::uint32_t tag) {
    return tag == platform::AP_ACCOUNT_NAME || tag == platform::AP_SMTP_DISPLAY_NAME;
}

}  // namespace

void COEAccountWriter::Text(std::uint32_t tag, std::u16string_view text) {
    if (result_ != STORE_OK) return;
    // Account and display names only need an unchanged start, so a long name is cut; any other
    // text must convert whole or the writer stops.
    if (MayBeCut(tag) ? !IsFaithfulOEAccountText(text) : !IsWholeOEAccountText(text)) {
        result_ = STORE_UNSTORABLE_SETTINGS;
        return;
    }
    if (account_) Check(account_->SetPropSz(tag, ToOEAccountText(text)));
}

void COEAccountWriter::Number(std::uint32_t tag, std::uint32_t number) {
    if (result_ != STORE_OK) return;
    if (account_) Check(account_->SetPropDw(tag, number));
}

void COEAccountWriter::Port(std::uint32_t tag, int port) {
    if (result_ != STORE_OK) return;
    if (port < 1 || port > 65535) {
        result_ = STORE_UNSTORABLE_SETTINGS;
        return;
    }
    if (account_) Check(account_->SetPropDw(tag, static_cast<std::uint32_t>(port)));
}

void COEAccountWriter::Check(platform::HRESULT hr) {
    if (platform::Failed(hr)) result_ = STORE_FAILED;
}
