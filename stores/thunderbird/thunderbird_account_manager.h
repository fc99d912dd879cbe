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
// Names: an account is named as Thunderbird shows it (its `name`, else its address); marks
// and overwrites as linux_account_manager.h says. Further marked accounts are taken out of
// the account list only; their settings and folders stay, as Thunderbird leaves them when it
// removes an account.
//
// CreateAccount's and CreateOldAccount's logins go to logins.json (none for an empty
// password: a saved one stays as it is; the companion account then takes the password saved
// for the account it comes with, and without one PasswordNote says that Thunderbird will
// ask for it); when they cannot be saved (a primary password, a key database NSS cannot use)
// the accounts are saved all the same, nothing is saved in clear, and PasswordNote says that
// Thunderbird will ask once. The key of SetEmailAddress is the account's name, as for the
// other operations.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "stores/linux_account_manager.h"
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

class CThunderbirdAccountManager : public LinuxAccountManager {
  public:
    explicit CThunderbirdAccountManager(ThunderbirdStoreLocation location);
    ~CThunderbirdAccountManager() override;

    int Open() override;
    void Close() override;
    // The shared checks, then what the preferences cannot take, tried on a copy of them.
    int CheckSettings(const NewAccountSettings& settings, bool withOldAccount) override;

    // The profile the store reads and writes; empty before Open, and while the user has no
    // profile yet (one is made by the first save).
    std::filesystem::path ProfileFolder() const;

  private:
    std::vector<stores::LinuxAccountRecord> Accounts() const override;
    int Write(const std::optional<std::string>& key, const stores::LinuxAccountValues& values,
              bool makeDefault, const std::u16string& password) override;
    // Takes the account out of mail.accountmanager.accounts only.
    void Unlist(const std::string& key) override;
    int MakeDefault(const std::string& key) override;
    int WriteSmtp(const std::string& key, const std::string& host, int port) override;
    int WriteAddress(const std::string& key, const std::string& address) override;
    std::u16string CompanionPassword(const std::optional<std::string>& companion,
                                     const NewAccountSettings& settings) override;
    // The password of the incoming server and login that `values` name: gathered in this
    // change, or saved in logins.json; empty when there is none.
    std::u16string SavedIncomingPassword(
        const stores::thunderbird::ThunderbirdAccountValues& values) const;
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
    std::vector<ThunderbirdLogin> logins_;                    // to save with prefs.js
    // The finish screen's line for a companion account saved without a password.
    std::u16string companionNote_;
};
