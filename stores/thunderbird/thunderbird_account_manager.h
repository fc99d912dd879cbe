#pragma once
// Thunderbird's accounts behind the account store interface: the default profile of this
// user (thunderbird_profile.h), its prefs.js (thunderbird_accounts.h) and its saved passwords
// (thunderbird_logins.h).
//
// Changes are gathered in memory and saved by EndChanges(true) (or by each operation when no
// BeginChanges came first), in this order: the profile itself when the user has none yet
// (made as Thunderbird's first start makes it), prefs.js, the new accounts' mail folders,
// then the passwords. Nothing is saved while a Thunderbird runs on the profile.
//
// Names: an account is named as Thunderbird shows it (its `name`, else its address).
// DeleteAccount does not remove the account it names: it marks it to take the next
// CreateAccount's settings, so that the account keeps its mail folder and its place
// (overwrite); CreateAccount then overwrites it instead of adding one. Names of further
// accounts marked so are taken out of the account list only; their settings and folders
// stay, as Thunderbird leaves them when it removes an account.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "stores/account_manager.h"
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

class CThunderbirdAccountManager : public CAccountManager {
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
    int UpdateSmtpSettings(std::u16string_view name, std::u16string_view host,
                           int port) override;
    void SetDefaultAccount(std::u16string_view name) override;
    int SetEmailAddress(std::u16string_view key, std::u16string_view address) override;
    void DeleteProfile() override {}
    int CheckSettings(const NewAccountSettings& settings, bool withOldAccount) override;
    int BeginChanges() override;
    int EndChanges(bool keep) override;
    std::u16string FailureText() const override;
    std::u16string PasswordNote() const override;

    // The profile the store reads and writes; empty before Open, and while the user has no
    // profile yet (one is made by the first save).
    std::filesystem::path ProfileFolder() const;
};
