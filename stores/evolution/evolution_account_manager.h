#pragma once
// Evolution's mail accounts behind the account store interface: the source files of
// evolution-data-server ($XDG_CONFIG_HOME/evolution/sources, ~/.config when unset), each
// account three key files (account, identity, transport) linked by their UIDs; the password
// in the Secret Service (evolution_secrets.h); the default mail account in GSettings.
//
// Changes are gathered and saved by EndChanges(true) (or by each operation when no
// BeginChanges came first): the source files, each atomically with mode 0600, then the
// passwords, then the default account. Names: an account is named by its DisplayName.
// DeleteAccount marks the named account to take the next CreateAccount's settings under its
// own UIDs (overwrite), so that its mail and folders stay; further marked accounts are
// disabled, not deleted.

#include <filesystem>

#include "stores/account_manager.h"

class CEvolutionAccountManager : public CAccountManager {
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
};
