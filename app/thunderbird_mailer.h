#pragma once
// Thunderbird as the mail program the wizard sets the account up in: its store is this
// user's default profile (stores/thunderbird/thunderbird_account_manager.h); it runs on that
// profile while it holds the profile's lock (thunderbird_lock.h), and it is closed as the
// close buttons of its windows close it; the launcher and the test mail start the installed
// program.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/linux_mailer.h"
#include "stores/thunderbird/thunderbird_install.h"

class ThunderbirdMailer : public LinuxMailer {
  public:
    // `home` is the user's home folder; `installation` the Thunderbird installed on this
    // machine, nothing when none was found (the program is then looked up on the PATH).
    ThunderbirdMailer(std::filesystem::path home,
                      std::optional<thunderbird::ThunderbirdInstallation> installation);

    std::u16string Name() const override;
    std::u16string PictureId() const override;
    std::unique_ptr<CAccountManager> MakeStore() const override;
    // False for a store that is not Thunderbird's or that has no profile yet.
    bool Runs(const CAccountManager& store) const override;
    bool Close(const CAccountManager& store, std::chrono::milliseconds limit) const override;
    LauncherEntry Launcher() const override;
    // Empty, so that nothing is started, for an address that Thunderbird would not take as
    // one recipient (see ThunderbirdComposeArgument).
    std::vector<std::string> TestMailCommand(const std::u16string& address) const override;

  private:
    // The program that starts this Thunderbird.
    std::string Program() const;

    std::filesystem::path home_;
    std::optional<thunderbird::ThunderbirdInstallation> installation_;
};

// Whether a Thunderbird runs on the profile; false for an empty folder.
bool ThunderbirdRunsOn(const std::filesystem::path& profileFolder);

// Asks the Thunderbird running on the profile to close each of its windows on the display
// (as their close buttons do) and waits, the wizard's window painting meanwhile, at most
// `limit` for it to let go of the profile. True when no Thunderbird runs on it any longer;
// false at once when none of its windows could be found or asked (another display, a
// sandbox that hides its process id), since then only the customer can close it.
bool CloseThunderbird(const std::filesystem::path& profileFolder, std::chrono::milliseconds limit);

// The value of Thunderbird's -compose option for a new message to `address` with the test
// mail's subject and body: "to=<address>,subject='<subject>',body='<body>'". The address is
// percent-encoded (all but ASCII letters, digits and "@.-_+"), which Thunderbird decodes in
// a value without quotes, so that no character of it can end the value or the option early.
// Empty for an address that is not one plain address: none or more than one "@", an "@" at
// either end, white space or control characters, half of a surrogate pair, or any of
// ,;:<>()[]\" which Thunderbird's recipient field would read as a list, a name or a group.
std::string ThunderbirdComposeArgument(const std::u16string& address);
