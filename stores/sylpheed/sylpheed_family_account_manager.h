#pragma once
// The accounts of Sylpheed or of Claws Mail behind the account store interface: their
// accountrc (sylpheed_account_section.h) in the program's settings folder. What differs
// between the two, where the password is kept and what else the first start writes, a
// program's store adds through the hooks below.
//
// Changes are gathered in memory and saved by EndChanges(true) (or by each operation when
// no BeginChanges came first): where the program has never run, first its settings folder
// (0700) and its mailbox (sylpheed_mailbox.h), as its first start makes them; then the
// store's own passwords (PasswordSave); then accountrc, atomically with mode 0600; then the
// passwords of the accounts taken out (PasswordForgetSave). A stop between two files
// so leaves no account without its password, at most a password of no account. Nothing is
// saved while the program runs: it rewrites its files from memory when it ends. Open, while
// the program does not run, removes the temporary files of a save that was stopped.
// Account sections that cannot be read are named in FailureText and keep their bytes; an
// accountrc that cannot be read at all fails Open and is left untouched.

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "stores/linux_account_manager.h"
#include "stores/sylpheed/sylpheed_account_section.h"
#include "stores/sylpheed/sylpheed_rc_file.h"

// Where the store finds the program's files of this user.
struct SylpheedStoreLocation {
    std::filesystem::path home;            // where the first start puts the mailbox "Mail"
    std::filesystem::path settingsFolder;  // "~/.sylpheed-2.0", "~/.claws-mail"
    // The socket the program listens on while it runs.
    std::filesystem::path socket;
};

class SylpheedFamilyAccountManager : public LinuxAccountManager {
  public:
    int Open() override;
    void Close() override;

    const SylpheedStoreLocation& Location() const { return location_; }
    // The process of the program running on these files (0 when its id is unknown);
    // nothing when none runs.
    std::optional<pid_t> RunningProgram() const;

  protected:
    SylpheedFamilyAccountManager(SylpheedStoreLocation location,
                                 stores::sylpheed::SylpheedDialect dialect,
                                 std::u16string programName);

    std::filesystem::path AccountrcFile() const { return location_.settingsFolder / "accountrc"; }
    const std::u16string& ProgramName() const { return programName_; }

    // The files the store replaces, each through "<file>.tmp".
    virtual std::vector<std::filesystem::path> SavedFiles() const;
    // Reads the store's own files at Open; STORE_OK or a failure (Fail).
    virtual int PasswordOpen() { return STORE_OK; }
    // Gathers the password of the account of that section, for a program that keeps it
    // outside accountrc.
    virtual void PasswordGather(const std::string& /*section*/, const std::string& /*password*/) {}
    // The account of that section is gone: its password goes too.
    virtual void PasswordForget(const std::string& /*section*/) {}
    // Saves what was gathered, before accountrc; STORE_OK or a failure (Fail).
    virtual int PasswordSave() { return STORE_OK; }
    // Takes out the passwords of the accounts gone, after accountrc.
    virtual void PasswordForgetSave() {}
    virtual void PasswordDrop() {}

  private:
    std::vector<stores::LinuxAccountRecord> Accounts() const override;
    int Write(const std::optional<std::string>& key, const stores::LinuxAccountValues& values,
              bool makeDefault, const std::u16string& password) override;
    void Unlist(const std::string& key) override;
    int MakeDefault(const std::string& key) override;
    int WriteSmtp(const std::string& key, const std::string& host, int port) override;
    int WriteAddress(const std::string& key, const std::string& address) override;
    int Save() override;
    void Drop() override;
    // Reads accountrc into both copies; STORE_OK or a failure.
    int Load();

    SylpheedStoreLocation location_;
    stores::sylpheed::SylpheedDialect dialect_;
    std::u16string programName_;
    stores::sylpheed::SylpheedRcFile accountrc_;  // with the changes not yet saved
    std::string savedText_;                       // as the file is
    bool firstStart_ = false;  // the settings folder or its mailbox is still to be made
};
