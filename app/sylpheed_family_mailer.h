#pragma once
// Sylpheed, or Claws Mail which grew from it, as the mail program the wizard sets the account
// up in: the store is the program's accountrc of this user
// (stores/sylpheed/sylpheed_account_manager.h, stores/claws_mail/claws_mail_account_manager.h);
// the program runs while it listens on its socket, and it is closed as its windows' close
// buttons close it; the launcher and the test mail (`<program> --compose mailto:...`) start
// the program from the PATH.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/linux_mailer.h"
#include "stores/sylpheed/sylpheed_family_account_manager.h"

// What tells the two programs apart.
struct SylpheedFamilyProgram {
    std::u16string name;       // "Sylpheed"
    std::u16string pictureId;  // the finish screen's page/gifs/icon_<id>.gif
    std::string command;       // "sylpheed", on the PATH
    std::string icon;          // the theme's icon name
    std::function<std::unique_ptr<SylpheedFamilyAccountManager>(const std::filesystem::path&)>
        makeStore;  // for the home folder
};

SylpheedFamilyProgram SylpheedProgram();
SylpheedFamilyProgram ClawsMailProgram();

class SylpheedFamilyMailer : public LinuxMailer {
  public:
    SylpheedFamilyMailer(SylpheedFamilyProgram program, std::filesystem::path home);

    std::u16string Name() const override;
    std::u16string PictureId() const override;
    std::unique_ptr<CAccountManager> MakeStore() const override;
    bool Runs(const CAccountManager& store) const override;
    // False at once when none of the program's windows could be found or asked.
    bool Close(const CAccountManager& store, std::chrono::milliseconds limit) const override;
    LauncherEntry Launcher() const override;
    // `<program> --compose mailto:<address>?subject=...&body=...`; empty, so that nothing is
    // started, for an address that is not one plain address.
    std::vector<std::string> TestMailCommand(const std::u16string& address) const override;

  private:
    SylpheedFamilyProgram program_;
    std::filesystem::path home_;
};
