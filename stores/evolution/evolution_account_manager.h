#pragma once
// Evolution's mail accounts behind the account store interface: the source files of
// evolution-data-server ($XDG_CONFIG_HOME/evolution/sources, ~/.config when unset), each
// account three key files (account, identity, transport) linked by their UIDs; the password
// in the Secret Service (evolution_secrets.h); the default mail account in GSettings.
//
// Changes are gathered and saved by EndChanges(true) (or by each operation when no
// BeginChanges came first): the source files, each atomically with mode 0600, with the
// passwords saved once the sources exist and before a new account is enabled, then the
// default account. A save stopped midway is finished or undone by the next Open.
// Names: an account is named by its DisplayName. DeleteAccount marks every account of that
// name (linux_account_manager.h); the first marked takes the next CreateAccount's settings
// under its own UIDs, so that its mail and folders stay; further marked accounts are
// disabled, not deleted, so that none stays beside the new one without its password.

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "stores/evolution/evolution_mail_account.h"
#include "stores/evolution/evolution_sources.h"
#include "stores/linux_account_manager.h"

class CEvolutionAccountManager : public LinuxAccountManager {
  public:
    // `configHome`: the folder holding evolution/sources.
    explicit CEvolutionAccountManager(std::filesystem::path configHome);
    ~CEvolutionAccountManager() override;

    int Open() override;
    void Close() override;
    int DeleteAccount(std::u16string_view name) override;

  private:
    std::vector<stores::LinuxAccountRecord> Accounts() const override;
    int Write(const std::optional<std::string>& key, const stores::LinuxAccountValues& values,
              bool makeDefault, const std::u16string& password) override;
    // Disables the account: its sources stay, as Evolution keeps a disabled account.
    void Unlist(const std::string& key) override;
    int MakeDefault(const std::string& key) override;
    int WriteSmtp(const std::string& key, const std::string& host, int port) override;
    int WriteAddress(const std::string& key, const std::string& address) override;
    std::u16string CompanionPassword(const std::optional<std::string>& companion,
                                     const NewAccountSettings& settings) override;
    int Save() override;
    void Drop() override;

    std::optional<stores::evolution::EvolutionMailAccount> ByUid(const std::string& uid) const;
    std::string NewUid() const;

    struct PendingPassword {
        std::string uid;
        std::string label;
        std::string password;
    };

    std::filesystem::path configHome_;
    stores::evolution::EvolutionSources sources_;
    std::vector<PendingPassword> passwords_;                      // saved after the files
    std::optional<std::pair<std::string, std::string>> default_;  // account and identity UIDs
    std::string lastAccountUid_;  // the account the last Write wrote
    // The companions that get no password, for the finish screen.
    std::vector<std::u16string> companionsWithoutPassword_;
};
