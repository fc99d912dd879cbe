#pragma once
// Evolution as the mail program the wizard sets the account up in: its store is the user's
// evolution-data-server sources (stores/evolution/evolution_account_manager.h). The data
// server takes new and changed sources while Evolution runs, so a running Evolution need not
// close; but it fetches the new account's mail only at 送受信 or at its next start, which the
// finish screen says. The launcher and the test mail start the program from the PATH.

#include <filesystem>
#include <string>
#include <vector>

#include "app/linux_mailer.h"

class EvolutionMailer : public LinuxMailer {
  public:
    // `configHome`: the user's configuration folder ($XDG_CONFIG_HOME, else ~/.config).
    explicit EvolutionMailer(std::filesystem::path configHome);

    std::u16string Name() const override;
    std::u16string PictureId() const override;
    std::unique_ptr<CAccountManager> MakeStore() const override;
    bool Runs(const CAccountManager& store) const override;
    bool Close(const CAccountManager& store, std::chrono::milliseconds limit) const override;
    std::u16string FinishNote(const CAccountManager& store) const override;
    LauncherEntry Launcher() const override;
    // `evolution mailto:<address>?subject=...&body=...`; empty, so that nothing is started,
    // for an address that is not one plain address.
    std::vector<std::string> TestMailCommand(const std::u16string& address) const override;

  private:
    std::filesystem::path configHome_;
};
