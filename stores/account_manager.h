#pragma once
// The one interface through which the wizard reaches the installed mail program's accounts.
// All text is UTF-16; each store converts to its mail program's encoding itself. The
// results are the codes of store_results.h.

#include <string>
#include <string_view>

#include "stores/new_account_settings.h"
#include "stores/smtp_account.h"
#include "stores/store_results.h"

class CAccountManager {
  public:
    virtual ~CAccountManager() = default;

    // Creates and saves the customer's account; when makeDefault, makes it the default
    // (STORE_NOT_MADE_DEFAULT when the account is saved but that failed).
    virtual int CreateAccount(const NewAccountSettings& settings, bool makeDefault) = 0;
    // Creates the companion account for the provider's old mail system.
    virtual int CreateOldAccount(const NewAccountSettings& settings, bool makeDefault) = 0;
    // Appends a record of each mail account to `list`; STORE_EMPTY when there is none.
    virtual int EnumAccounts(CSmtpAccountList& list) = 0;
    // Sets the account's outgoing server to log on as the incoming server does, its port,
    // and its host when `host` is not empty; STORE_NO_SUCH_ACCOUNT for an unknown name.
    virtual int UpdateSmtpSettings(std::u16string_view name, std::u16string_view host,
                                   int port) = 0;
    // Makes the named account the default mail account; an unknown name is ignored.
    virtual void SetDefaultAccount(std::u16string_view name) = 0;
    virtual bool AccountExists(std::u16string_view name) = 0;
    // STORE_NOT_FOUND for an unknown name.
    virtual int DeleteAccount(std::u16string_view name) = 0;
    // Connects to the mail program's account store.
    virtual int Open() = 0;
    // Disconnects.
    virtual void Close() = 0;
    // Sets the sender address of the account with that key; what the key is depends on the
    // store.
    virtual int SetEmailAddress(std::u16string_view key, std::u16string_view address) = 0;
    // Removes the mail program's default profile, for stores that have one.
    virtual void DeleteProfile() = 0;

    // Whether CreateAccount, and CreateOldAccount when withOldAccount, would take the settings
    // as they are: STORE_OK or STORE_UNSTORABLE_SETTINGS. Writes nothing.
    virtual int CheckSettings(const NewAccountSettings&, bool /*withOldAccount*/) {
        return STORE_OK;
    }
    // Gathers the changes that follow into one, for stores that can: until EndChanges the
    // mail program sees none of them, and EndChanges(true) saves them all at once,
    // EndChanges(false) drops them. STORE_OK or STORE_FAILED (then nothing was saved), or
    // STORE_NOT_MADE_DEFAULT when everything was saved but the default could not be set.
    virtual int BeginChanges() { return STORE_OK; }
    virtual int EndChanges(bool /*keep*/) { return STORE_OK; }

    // Why the last operation that failed failed, in words for the customer (the file and the
    // line where there is one); empty when the store has nothing to add to its result.
    virtual std::u16string FailureText() const { return {}; }
    // Not empty when the account was saved but its password could not be: the line for the
    // finish screen, saying how the mail program will get the password instead.
    virtual std::u16string PasswordNote() const { return {}; }
};
