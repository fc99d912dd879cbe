/*
 * Replaces accounts as one store change: the settings are checked first, then the listed and
 * same-address accounts are deleted and the new account and its optional companion created. The
 * change is kept only when every step succeeds, while a refused default mark still keeps it.
 */
#include "stores/account_replacement.h"

#include "stores/store_results.h"

int ReplaceAccounts(CAccountManager& store, const AccountReplacement& r) {
    const NewAccountSettings& settings = r.settings;
    if (const int checked = store.CheckSettings(settings, r.withOldAccount); checked != STORE_OK) {
        return checked;
    }
    if (store.BeginChanges() != STORE_OK) return STORE_FAILED;
    for (const std::u16string& name : r.deleteNames) store.DeleteAccount(name);
    if (store.AccountExists(settings.email)) store.DeleteAccount(settings.email);
    const int created = store.CreateAccount(settings, r.makeDefault);
    // STORE_NOT_MADE_DEFAULT still counts as saved, and it becomes the result unless the final
    // save fails.
    const bool saved = created == STORE_OK || created == STORE_NOT_MADE_DEFAULT;
    if (!saved ||
        (r.withOldAccount && store.CreateOldAccount(settings, r.makeDefault) != STORE_OK)) {
        store.EndChanges(false);
        return saved ? STORE_FAILED : created;
    }
    // Some stores learn only as they save that the default could not be set.
    const int ended = store.EndChanges(true);
    if (ended == STORE_NOT_MADE_DEFAULT) return STORE_NOT_MADE_DEFAULT;
    return ended == STORE_OK ? created : STORE_FAILED;
}
