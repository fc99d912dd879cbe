#pragma once
// What every Linux mail program's store does alike, over the few things only the store
// knows: its accounts as records (linux_account_list.h), how one account is written
// (overwritten under its key, or added), taken out of the list, made the default, and its
// sending server and address changed. Changes are gathered and saved as
// GatheringAccountManager saves them.
//
// Names: an account is named as the program shows it. DeleteAccount marks the named account
// to take the next CreateAccount's settings under its own key (overwrite, so that its folders
// and its place stay); further marked accounts are taken out of the list then.
// CreateOldAccount overwrites the companion of its name when there is one (a second run of the
// wizard), else adds it, and never makes it the default. Before Open every operation fails
// (STORE_FAILED), CheckSettings too.

#include <optional>
#include <string>
#include <vector>

#include "stores/gathering_account_manager.h"
#include "stores/linux_account_list.h"
#include "stores/linux_store_rules.h"

class LinuxAccountManager : public GatheringAccountManager {
  public:
    int EnumAccounts(CSmtpAccountList& list) override;
    bool AccountExists(std::u16string_view name) override;
    int DeleteAccount(std::u16string_view name) override;
    int CheckSettings(const NewAccountSettings& settings, bool withOldAccount) override;
    int CreateAccount(const NewAccountSettings& settings, bool makeDefault) override;
    int CreateOldAccount(const NewAccountSettings& settings, bool makeDefault) override;
    int UpdateSmtpSettings(std::u16string_view name, std::u16string_view host, int port) override;
    void SetDefaultAccount(std::u16string_view name) override;
    int SetEmailAddress(std::u16string_view key, std::u16string_view address) override;
    void DeleteProfile() override {}

  protected:
    explicit LinuxAccountManager(stores::StorableRules rules);

    // The program's accounts with the changes gathered so far.
    virtual std::vector<stores::LinuxAccountRecord> Accounts() const = 0;
    // Writes the values over the account of `key`, or as a new account without one, and
    // gathers the password (none for an empty one: a saved one stays). STORE_OK, or
    // STORE_NOT_MADE_DEFAULT when the account is written but cannot be made the default, or a
    // failure (then nothing is written).
    virtual int Write(const std::optional<std::string>& key,
                      const stores::LinuxAccountValues& values, bool makeDefault,
                      const std::u16string& password) = 0;
    // Takes the account out of the program's list: a further marked account, once the first
    // marked (marks_.First(), still standing) has taken the settings.
    virtual void Unlist(const std::string& key) = 0;
    // The hooks below return STORE_OK, or a failure when nothing was changed.
    virtual int MakeDefault(const std::string& key) = 0;
    // The account sends through `host` (its own when empty) on `port`, logging on as it
    // receives.
    virtual int WriteSmtp(const std::string& key, const std::string& host, int port) = 0;
    virtual int WriteAddress(const std::string& key, const std::string& address) = 0;
    // The password the companion account is written with; `companion` is the account it
    // overwrites, when there is one. The settings' own by default; a store that can find the
    // password saved for the customer's account gives that when the settings bring none
    // (an overwrite from the list), and says so in PasswordNote when it finds none either.
    virtual std::u16string CompanionPassword(const std::optional<std::string>& companion,
                                             const NewAccountSettings& settings);

    // Records why and returns STORE_UNSTORABLE_SETTINGS.
    int Refuse(std::u16string why);

    stores::AccountMarks marks_;

  private:
    int Put(const std::optional<std::string>& key, const stores::LinuxAccountValues& values,
            bool makeDefault, const std::u16string& password);

    stores::StorableRules rules_;
};
