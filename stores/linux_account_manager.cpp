/*
 * Carries out the account operations that all Linux mail stores share, over a few hooks each store
 * supplies. Most public calls first need open_. They find the named account among Accounts() with
 * FindListed, which also consults marks_. Values are checked with the linux_store_rules functions
 * before a hook is called and the change is saved through SaveUnlessGathering. DeleteAccount only
 * marks an account. The next CreateAccount writes under marks_.First(), and Put then unlists the
 * further marks and clears them all.
 */
#include "stores/linux_account_manager.h"

#include <utility>

#include "platform/text/text.h"

using platform::ToUtf8;
using stores::FindListed;
using stores::LinuxAccountRecord;
using stores::LinuxAccountValues;

LinuxAccountManager::LinuxAccountManager(stores::StorableRules rules) : rules_(std::move(rules)) {}

// Keeps the reason for the customer in failure_, so the caller can show why once
// STORE_UNSTORABLE_SETTINGS comes back.
int LinuxAccountManager::Refuse(std::u16string why) {
    failure_ = std::move(why);
    return STORE_UNSTORABLE_SETTINGS;
}

int LinuxAccountManager::EnumAccounts(CSmtpAccountList& list) {
    if (!open_) return STORE_FAILED;
    // A result of 0 from AppendListed gives STORE_EMPTY, so a closed store (STORE_FAILED) and a
    // store without accounts stay apart.
    return stores::AppendListed(Accounts(), marks_, list) == 0 ? STORE_EMPTY : STORE_OK;
}

bool LinuxAccountManager::AccountExists(std::u16string_view name) {
    return open_ && FindListed(Accounts(), marks_, name).has_value();
}

int LinuxAccountManager::DeleteAccount(std::u16string_view name) {
    if (!open_) return STORE_FAILED;
    const std::optional<LinuxAccountRecord> account = FindListed(Accounts(), marks_, name);
    if (!account) return STORE_NOT_FOUND;
    // Nothing to save yet: the mark is used by the next CreateAccount.
    marks_.Mark(account->key);
    return STORE_OK;
}

int LinuxAccountManager::CheckSettings(const NewAccountSettings& settings, bool withOldAccount) {
    if (!open_) return STORE_FAILED;
    if (auto why = stores::UnstorableReason(settings, withOldAccount, rules_)) {
        return Refuse(std::move(*why));
    }
    return STORE_OK;
}

int LinuxAccountManager::CreateAccount(const NewAccountSettings& settings, bool makeDefault) {
    // CheckSettings also returns STORE_FAILED for a closed store, before anything is written.
    if (const int checked = CheckSettings(settings, false); checked != STORE_OK) return checked;
    // After a DeleteAccount, First() gives the marked account's key, so Write overwrites that
    // account in place rather than adding one.
    return Put(marks_.First(), stores::AccountValuesOf(settings), makeDefault, settings.password);
}

int LinuxAccountManager::CreateOldAccount(const NewAccountSettings& settings,
                                          bool /*makeDefault*/) {
    if (const int checked = CheckSettings(settings, true); checked != STORE_OK) return checked;
    std::optional<std::string> key;
    // A companion left by an earlier run is found by its "old"-prefixed name, so a second run
    // overwrites it instead of adding a duplicate.
    if (const auto existing = FindListed(Accounts(), marks_, stores::CompanionName(settings))) {
        key = existing->key;
    }
    // Never the default: the customer's own account is.
    return Put(key, stores::CompanionValuesOf(settings), false, CompanionPassword(key, settings));
}

// This default hook ignores the companion and always returns the settings' own password; a store
// may override it.
std::u16string LinuxAccountManager::CompanionPassword(
    const std::optional<std::string>& /*companion*/, const NewAccountSettings& settings) {
    return settings.password;
}

int LinuxAccountManager::Put(const std::optional<std::string>& key,
                             const LinuxAccountValues& values, bool makeDefault,
                             const std::u16string& password) {
    const int written = Write(key, values, makeDefault, password);
    // STORE_NOT_MADE_DEFAULT still counts as written, so the marks are used up and the save runs;
    // that code is then returned in place of STORE_OK.
    if (written != STORE_OK && written != STORE_NOT_MADE_DEFAULT) return written;
    // The marks have done their work.
    if (key && marks_.First() == key) {
        // This runs only when the write used the first mark. The further marked accounts are
        // unlisted, and clearing the marks makes the next CreateAccount add a new account.
        for (const std::string& further : marks_.Further()) Unlist(further);
        marks_.Clear();
    }
    const int saved = SaveUnlessGathering();
    // A failed save outranks the write's own result; for example, STORE_NOT_MADE_DEFAULT followed
    // by a failed save returns the save's failure.
    return saved == STORE_OK ? written : saved;
}

int LinuxAccountManager::UpdateSmtpSettings(std::u16string_view name, std::u16string_view host,
                                            int port) {
    if (!open_) return STORE_FAILED;
    const std::optional<LinuxAccountRecord> account = FindListed(Accounts(), marks_, name);
    if (!account) return STORE_NO_SUCH_ACCOUNT;
    // An empty host passes, and the account then sends through its own host, as WriteSmtp takes
    // it.
    if (!stores::IsPort(port) || (!host.empty() && !stores::IsPlainHostName(host))) {
        return STORE_UNSTORABLE_SETTINGS;
    }
    if (const int written = WriteSmtp(account->key, ToUtf8(host), port); written != STORE_OK) {
        return written;
    }
    return SaveUnlessGathering();
}

void LinuxAccountManager::SetDefaultAccount(std::u16string_view name) {
    if (!open_) return;
    const std::optional<LinuxAccountRecord> account = FindListed(Accounts(), marks_, name);
    if (!account) return;
    // The save runs only when the default actually changed; since this call returns nothing, any
    // failure is dropped.
    if (MakeDefault(account->key) == STORE_OK) SaveUnlessGathering();
}

int LinuxAccountManager::SetEmailAddress(std::u16string_view key, std::u16string_view address) {
    if (!open_) return STORE_FAILED;
    // Here `key` is looked up as an account name, the same way as in the other calls.
    const std::optional<LinuxAccountRecord> account = FindListed(Accounts(), marks_, key);
    if (!account) return STORE_NO_SUCH_ACCOUNT;
    // The address must be non-empty, come back unchanged from UTF-8 and hold no control character.
    if (address.empty() || !stores::SurvivesUtf8(address) || stores::HasControlCharacter(address)) {
        return STORE_UNSTORABLE_SETTINGS;
    }
    if (const int written = WriteAddress(account->key, ToUtf8(address)); written != STORE_OK) {
        return written;
    }
    return SaveUnlessGathering();
}
