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
// Names: an account is named by its DisplayName. DeleteAccount marks the accounts of that
// name; the first marked takes the next CreateAccount's settings under its own UIDs
// (overwrite), so that its mail and folders stay; further marked accounts are disabled, not
// deleted.

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "stores/evolution/evolution_mail_account.h"
#include "stores/evolution/evolution_sources.h"
#include "stores/gathering_account_manager.h"

class CEvolutionAccountManager : public GatheringAccountManager {
  public:
    // `configHome`: the folder holding evolution/sources.
    explicit CEvolutionAccountManager(std::filesystem::path configHome);
    ~CEvolutionAccountManager() override;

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

  private:
    // The enabled account of that name that no DeleteAccount has marked, or nothing.
    std::optional<stores::evolution::EvolutionMailAccount> Listed(std::u16string_view name) const;
    std::optional<stores::evolution::EvolutionMailAccount> ByUid(const std::string& uid) const;
    // Overwrites `existing` under its own UIDs, or adds a new account, and gathers its
    // passwords and default mark.
    int Put(const std::optional<stores::evolution::EvolutionMailAccount>& existing,
            const stores::evolution::EvolutionAccountValues& values, bool makeDefault,
            const std::u16string& password);
    // Disables the accounts marked after the first.
    void DisableFurtherMarked();
    std::string NewUid() const;
    int Save() override;
    void Drop() override;
    int Refuse(std::u16string why);

    struct PendingPassword {
        std::string uid;
        std::string label;
        std::string password;
    };

    std::filesystem::path configHome_;
    stores::evolution::EvolutionSources sources_;
    std::vector<std::string> marked_;         // account UIDs, in the order DeleteAccount came
    std::vector<PendingPassword> passwords_;  // saved after the files
    std::optional<std::pair<std::string, std::string>> default_;  // account and identity UIDs
    std::string lastAccountUid_;                                  // the account the last Put wrote
    // The companions that get no password, for the finish screen.
    std::vector<std::u16string> companionsWithoutPassword_;
};
