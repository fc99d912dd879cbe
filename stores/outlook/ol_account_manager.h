#pragma once
// The account store of Microsoft Outlook. It lists the mail accounts of the default mail
// profile through Outlook's account manager, on a MAPI session of its own, and it replaces
// the whole profile to create an account: the old profile's keys go (ol_profile_registry.h)
// and Outlook imports a profile file (ol_profile_file.h) with the new account.

#include <chrono>
#include <map>
#include <memory>
#include <string>

#include "standins/outlook/accounts/olk_interfaces.h"
#include "standins/outlook/mapi/mapi.h"
#include "stores/account_manager.h"
#include "stores/store_results.h"

class CAccountHelper;

// How a replacement of the profile ended, and what became of the old profile then.
struct ProfileReplacement {
    enum Step {
        Done,
        ValuesUnstorable,  // a value the profile file cannot hold as it is
        NoOutlook,         // no Outlook program file to import with
        FileNotSaved,      // the profile file could not be saved
        OldNotRemoved,     // the old profile could not be removed from the registry
        ImportNotStarted,  // Outlook could not be started
        ImportNotDone,     // Outlook started, but the new profile did not come in time
    } step = Done;
    enum Old {
        NoOldProfile,  // there was no profile of that name
        Kept,          // it was never touched
        Restored,      // it was removed and has been put back
        Lost,          // it was removed and could not be put back
    } old = NoOldProfile;
};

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
    // nonzero number, STORE_NO_SUCH_ACCOUNT when the account manager knows no such account,
    // STORE_FAILED when the store is not connected or the address could not be saved.
    int SetEmailAddress(std::u16string_view key, std::u16string_view address) override;
    // Removes the default profile's keys in one change of the registry; nothing when there
    // was no default profile.
    void DeleteProfile() override;

    // DeleteProfile and CreateAccount in the order that loses nothing to a failure: the
    // settings are checked, Outlook's program found and the profile file saved before the
    // old profile goes; a copy of it is kept, and put back when Outlook cannot be started or
    // has not made the new profile within ImportWait(). Results as CreateAccount's, also
    // STORE_FAILED when the old profile could not be removed or the import did not come;
    // LastReplacement() says which step failed and what became of the old profile.
    int ReplaceProfile(const NewAccountSettings& settings);
    const ProfileReplacement& LastReplacement() const { return replacement; }

    // How long ReplaceProfile waits for Outlook's import, the windows painting meanwhile.
    static std::chrono::milliseconds ImportWait();
    static void SetImportWait(std::chrono::milliseconds wait);

    const std::u16string& ProfileName() const { return profileName; }
    bool ProfileFound() const { return profileFound; }
    bool Ready() const { return ready; }
    // Whether a profile exists that creating the account would delete or overwrite.
    bool ProfileToReplaceExists() const;
    // Why the registry could not be read when the store was opened; empty when it could.
    // EnumAccounts fails then.
    const std::u16string& OpenFailure() const { return openFailure; }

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
    bool unreadable = false;
    std::u16string openFailure;
    ProfileReplacement replacement;
};
