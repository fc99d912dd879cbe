#pragma once
// The Outlook Express / Windows Mail store of the tests' Windows environment, as the display
// tests set it up and read it back.

#include "stores/outlook_express/oe_account_manager.h"
#include "stores/smtp_account.h"

namespace testing_support {

// Deletes every account of the store.
inline void ClearMailStore() {
    COEAccountManager store;
    CSmtpAccountList accounts;
    store.EnumAccounts(accounts);
    for (const auto& account : accounts) store.DeleteAccount(account->name);
}

}  // namespace testing_support
