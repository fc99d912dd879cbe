#pragma once
// The account store of Microsoft Outlook. It lists the mail accounts of the default mail
// profile through Outlook's account manager, on a MAPI session of its own, and it replaces
// the whole profile to create an account: the old profile's keys go (ol_profile_registry.h)
// and Outlook imports a profile file (ol_profile_file.h) with the new account.

#include <map>
#include <memory>
#include <string>

#include "standins/outlook/accounts/olk_interfaces.h"
#include "standins/outlook/mapi/mapi.h"
#include "stores/account_manager.h"
#include "stores/store_results.h"

class CAccountHelper;

class COLAccountManager final : public CAccountManager {
  public:
    // `outlookPath` is the Windows path of Outlook's program file. Opens the default profile
    // at once; a store that could not log on lists nothing.
    explicit COLAccountManager(std::u16string outlookPath);
    ~COLAccountManager() override;

    // Saves the profile file for the settings and starts Outlook to import it (makeDefault
    // is ignored: the profile is always the default). STORE_UNSTORABLE_SETTINGS when a
    // value cannot be written as it is, STORE_FAILED when the file could not be saved or
    // Outlook not started.
    int CreateAccount(const NewAccountSettings& settings, bool makeDefault) override;
    int CreateOldAccount(const NewAccountSettings&, bool) override { return STORE_OK; }
    int EnumAccounts(CSmtpAccountList& list) override;
    int UpdateSmtpSettings(std::u16string_view, std::u16string_view, int) override {
        return STORE_OK;
    }
    void SetDefaultAccount(std::u16string_view) override {}
    bool AccountExists(std::u16string_view name) override;
    // Deletes nothing: Outlook's accounts go with their profile. STORE_NOT_FOUND for a name
    // not among the last listing's or without an account manager.
    int DeleteAccount(std::u16string_view name) override;
    // Reads the default profile's name and logs on to it; 1 when there is a default profile.
    int Open() override;
    void Close() override;
    // `key` is the decimal text of the Outlook account id; STORE_NOT_FOUND when it is not a
    // nonzero number.
    int SetEmailAddress(std::u16string_view key, std::u16string_view address) override;
    // Removes the default profile's keys; nothing when there was no default profile.
    void DeleteProfile() override;

    // DeleteProfile and CreateAccount in the order that loses nothing to a failure: the
    // settings are checked, the profile file saved and Outlook's program found before the
    // old profile goes. Results as CreateAccount's; the old profile is kept on any failure.
    int ReplaceProfile(const NewAccountSettings& settings);

    const std::u16string& ProfileName() const { return profileName; }
    bool ProfileFound() const { return profileFound; }
    bool Ready() const { return ready; }

  private:
    void LogOn();
    void ReleaseAccountMap();
    int SaveProfile(const NewAccountSettings& settings, std::u16string& file);
    int StartImport(const std::u16string& file);

    platform::IMAPISession* session = nullptr;
    platform::IOlkAccountManager* accountManager = nullptr;
    CAccountHelper* helper = nullptr;
    platform::IOlkAccountHelper* helperInterface = nullptr;
    std::u16string profileName;
    std::map<std::u16string, std::unique_ptr<CSmtpAccount>, std::less<>> accountsByName;
    std::u16string outlookPath;
    bool profileFound = false;
    bool ready = false;
    bool mapiStarted = false;
};
