#pragma once
// The sources folder of evolution-data-server ($XDG_CONFIG_HOME/evolution/sources), one
// <UID>.source key file per source. Read whole; a file that cannot be read is left alone and
// named among the problems, and the others still count; a missing folder holds no sources.
// Changes are kept here until Save writes the changed files, one at a time, in the order
// they were changed.

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "stores/evolution/evolution_mail_account.h"
#include "stores/evolution/evolution_source_file.h"

namespace stores::evolution {

class EvolutionSources {
  public:
    explicit EvolutionSources(std::filesystem::path folder = {});

    // Reads every source file of the folder anew, dropping what was not saved.
    void Load();
    const std::filesystem::path& Folder() const { return folder_; }
    // The files that could not be read, each as "<file>: <why>".
    const std::vector<std::string>& Problems() const { return problems_; }

    // The enabled POP3 and IMAP accounts, in the order of their UIDs.
    std::vector<EvolutionMailAccount> MailAccounts() const;
    // The source of that UID as it is now (with the changes not yet saved); null when there
    // is none.
    const EvolutionSourceFile* Find(const std::string& uid) const;
    // Whether that UID is taken: by a source, or by a file of that name that could not be read.
    bool Taken(const std::string& uid) const;
    // Sets the source of that UID, to be written by Save.
    void Put(const std::string& uid, EvolutionSourceFile source);

    bool HasChanges() const { return !changed_.empty(); }
    // Writes each changed source (the folder made first when missing), with a record of the
    // save in progress around it (evolution_unfinished_save.h). A new mail account is written
    // disabled first, and enabled only after `withNewAccountsDisabled` has run: by then every
    // source of the save exists, so that passwords saved for them stay, and the account
    // appears only once its passwords are there. When a file cannot be written, every file
    // gets its old content back (a new one is removed, with its passwords), `error` says which
    // file and why, and false is returned; the changes are then still here.
    bool Save(std::string& error, const std::function<void()>& withNewAccountsDisabled = {});

    std::filesystem::path FileOf(const std::string& uid) const;

  private:
    std::filesystem::path folder_;
    std::map<std::string, EvolutionSourceFile> sources_;
    std::vector<std::string> unreadable_;  // UIDs of the files that could not be read
    std::vector<std::string> problems_;
    std::vector<std::string> changed_;  // UIDs, in the order they were first changed
};

}  // namespace stores::evolution
