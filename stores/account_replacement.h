#pragma once
// Putting the customer's account into a store in place of the accounts it replaces, so that
// a failure, or a stop at any moment, never costs the customer an account: the settings are
// checked against every rule of the store before anything is touched, and the deletions,
// the creation, the default mark and the companion account are one change of the store
// (CAccountManager::BeginChanges), kept whole or dropped whole.

#include <string>
#include <vector>

#include "stores/account_manager.h"
#include "stores/new_account_settings.h"

struct AccountReplacement {
    // The accounts to delete first, in this order; names the store lacks are passed over.
    std::vector<std::u16string> deleteNames;
    // The account to create; an account named like its address is deleted too.
    NewAccountSettings settings;
    bool makeDefault = true;
    // Whether the companion account for the old mail system is created too.
    bool withOldAccount = false;
};

// STORE_OK when everything is done; STORE_NOT_MADE_DEFAULT when everything is done but the
// default mark; otherwise the store's refusal (STORE_UNSTORABLE_SETTINGS, STORE_FAILED) and
// the store is as it was.
int ReplaceAccounts(CAccountManager& store, const AccountReplacement& replacement);
