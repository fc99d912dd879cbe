#pragma once
// Claws Mail's accounts behind the account store interface: ~/.claws-mail/accountrc, as
// Sylpheed's (sylpheed_family_account_manager.h), with certificates that verify taken
// without asking; the passwords encrypted in passwordstorerc as Claws Mail encrypts them
// (claws_password_cipher.h), under the salt of clawsrc, which is made when missing.
//
// With a primary passphrase in use (clawsrc use_master_passphrase=1) no password can be
// stored without it: the accounts are saved without their passwords, and PasswordNote says
// that Claws Mail will ask once. Claws Mail runs while it listens on its socket
// "<runtime folder>/claws-mail/<MD5 of the settings folder's path>".

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "stores/claws_mail/claws_password_store_file.h"
#include "stores/sylpheed/sylpheed_family_account_manager.h"
#include "stores/sylpheed/sylpheed_rc_file.h"

class CClawsMailAccountManager : public SylpheedFamilyAccountManager {
  public:
    explicit CClawsMailAccountManager(SylpheedStoreLocation location);

  private:
    std::vector<std::filesystem::path> SavedFiles() const override;
    int PasswordOpen() override;
    void PasswordGather(const std::string& section, const std::string& password) override;
    void PasswordForget(const std::string& section) override;
    int PasswordSave() override;
    void PasswordForgetSave() override;
    // Writes passwordstorerc when it changed; false with `error` when it could not.
    bool WritePasswordStore(std::string& error);
    void PasswordDrop() override;

    std::filesystem::path ClawsrcFile() const;
    std::filesystem::path PasswordStoreFile() const;

    stores::sylpheed::SylpheedRcFile clawsrc_;
    std::string clawsrcText_;  // as the file is
    stores::claws_mail::ClawsPasswordStoreFile passwords_;
    std::string passwordsText_;                   // as the file is
    std::map<std::string, std::string> pending_;  // account section -> password
    std::vector<std::string> forgotten_;          // account sections
    bool primaryPassphrase_ = false;
};

// Where Claws Mail keeps the files of the user of that home, and its socket, from the
// environment's XDG_RUNTIME_DIR (else XDG_CACHE_HOME, else ~/.cache), as GLib finds them.
SylpheedStoreLocation ClawsMailLocation(const std::filesystem::path& home);
