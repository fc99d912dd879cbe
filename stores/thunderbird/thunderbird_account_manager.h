#pragma once
// Thunderbird's accounts behind the account store interface: the default profile of this
// user (thunderbird_profile.h), its prefs.js (thunderbird_accounts.h) and its saved passwords
// (thunderbird_logins.h).
//
// Changes are gathered in memory and saved by EndChanges(true) (or by each operation when no
// BeginChanges came first) as one change under a record of the save in progress
// (thunderbird_save_record.h): the passwords (logins.json) first, then prefs.js, so that no
// stop leaves an account without its password, and the next Open finishes or undoes what a
// stop left. A user without a profile gets one made as Thunderbird's first start makes it,
// filled in before installs.ini and profiles.ini name it. Nothing is saved while a
// Thunderbird runs on the profile.
//
// Names: an account is named as Thunderbird shows it (its `name`, else its address).
// DeleteAccount does not remove the account it names: it marks it to take the next
// CreateAccount's settings, so that the account keeps its mail folder and its place
// (overwrite); CreateAccount then overwrites it instead of adding one. Names of further
// accounts marked so are taken out of the account list only; their settings and folders
// stay, as Thunderbird leaves them when it removes an account. CreateOldAccount overwrites
// the listed account of its name when there is one (a second run of the wizard), else adds
// it.
//
// CreateAccount's and CreateOldAccount's logins go to logins.json (none for an empty
// password: a saved one stays as it is; the companion account then takes the password saved
// for the account it comes with, and without one PasswordNote says that Thunderbird will
// ask for it); when they cannot be saved (a primary password, a key database NSS cannot use)
// the accounts are saved all the same, nothing is saved in clear, and PasswordNote says that
// Thunderbird will ask once. The key of SetEmailAddress is the account's name, as for the
// other operations. Before Open, every operation fails (STORE_FAILED), CheckSettings too.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "stores/gathering_account_manager.h"
#include "stores/thunderbird/thunderbird_accounts.h"
#include "stores/thunderbird/thunderbird_install.h"
#include "stores/thunderbird/thunderbird_logins.h"
#include "stores/thunderbird/thunderbird_prefs.h"
#include "stores/thunderbird/thunderbird_profile.h"

// Where the store looks for Thunderbird.
struct ThunderbirdStoreLocation {
    std::filesystem::path home;  // the user's home folder
    // The installed Thunderbird; without one a user without a profile gets none made.
    std::optional<thunderbird::ThunderbirdInstallation> installation;
};

class CThunderbirdAccountManager : public GatheringAccountManager {
  public:
    explicit CThunderbirdAccountManager(ThunderbirdStoreLocation location);
    ~CThunderbirdAccountManager() override;

    int Open() override;
    void Close() override;
    int EnumAccounts(CSmtpAccountList& list) override;
    bool AccountExists(std::u16string_view name) override;
    int DeleteAccount(std::u16string_view name) override;
    int CreateAccount(const NewAccountSettings& settings, bool makeDefault) override;
    int CreateOldAccount(const NewAccountSettings& settings, bool makeDefault) override;
    int UpdateSmtpSettings(std::u16string_view name, std::u16string_view host, int port) override;
    void SetDefaultAccount(std::u16string_view name) override;
    int SetEmailAddress(std::u16string_view key, std::u16string_view address) override;
    void DeleteProfile() override {}
    int CheckSettings(const NewAccountSettings& settings, bool withOldAccount) override;

    // The profile the store reads and writes; empty before Open, and while the user has no
    // profile yet (one is made by the first save).
    std::filesystem::path ProfileFolder() const;

  private:
    // The listed account of that name that no DeleteAccount has marked, or nothing.
    std::optional<stores::thunderbird::ThunderbirdAccount> Listed(std::u16string_view name) const;
    // Overwrites the account `key` names, or adds one, and gathers its logins.
    int Put(const std::optional<std::string>& key,
            const stores::thunderbird::ThunderbirdAccountValues& values, bool makeDefault,
            const std::u16string& password);
    // The password of the incoming server and login that `values` name: gathered in this
    // change, or saved in logins.json; empty when there is none.
    std::u16string SavedIncomingPassword(
        const stores::thunderbird::ThunderbirdAccountValues& values) const;
    // Takes the accounts marked after the first out of mail.accountmanager.accounts.
    void UnlistFurtherMarked();
    int Save() override;
    int SaveIntoProfile();
    int SaveIntoNewProfile();
    // logins.json with the gathered logins, ready to write; nothing when there are none or
    // they cannot be saved (then PasswordNote says so).
    std::optional<PreparedLogins> PrepareLogins(const std::filesystem::path& profileFolder);
    void WriteLogins(const std::filesystem::path& profileFolder,
                     const std::optional<PreparedLogins>& logins);
    void Drop() override;

    ThunderbirdStoreLocation location_;
    std::optional<thunderbird::ThunderbirdProfile> profile_;  // none: not made yet
    stores::thunderbird::ThunderbirdPrefs prefs_;             // with the changes not yet saved
    stores::thunderbird::ThunderbirdPrefs saved_;             // as the file is
    std::vector<std::string> marked_;       // account keys, in the order DeleteAccount came
    std::vector<ThunderbirdLogin> logins_;  // to save with prefs.js
    // The finish screen's line for a companion account saved without a password.
    std::u16string companionNote_;
};
