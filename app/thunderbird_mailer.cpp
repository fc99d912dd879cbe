/*
 * Implements LinuxMailer for Thunderbird around the user's home folder and the installation found
 * at start, if any. The store is a CThunderbirdAccountManager over both. Whether Thunderbird runs
 * is read from the lock of that store's profile folder, and closing asks the lock holder's windows
 * to close, then waits for the lock to go. The launcher and the test mail run the installed
 * program, or without one thunderbird from the PATH.
 */
#include "app/thunderbird_mailer.h"

#include <utility>

#include "app/mail_address_argument.h"
#include "platform/text/text.h"
#include "platform/windows/top_level_windows.h"
#include "platform/windows/user_interface_wait.h"
#include "stores/thunderbird/thunderbird_account_manager.h"
#include "stores/thunderbird/thunderbird_lock.h"

namespace {

// The launcher's tooltip on the desktop.
constexpr const char* kLauncherComment = "Thunderbird でメールを読み書きします";

// How often the wait for Thunderbird to end looks at its lock.
constexpr std::chrono::milliseconds kCloseLookInterval{100};

}  // namespace

ThunderbirdMailer::ThunderbirdMailer(
    std::filesystem::path home, std::optional<thunderbird::ThunderbirdInstallation> installation)
    : home_(std::move(home)), installation_(std::move(installation)) {}

std::u16string ThunderbirdMailer::Name() const { return u"Thunderbird"; }

std::u16string ThunderbirdMailer::PictureId() const { return u"tb"; }

std::unique_ptr<CAccountManager> ThunderbirdMailer::MakeStore() const {
    // Each call builds a new store over the same home and installation, and the caller owns it.
    return std::make_unique<CThunderbirdAccountManager>(
        ThunderbirdStoreLocation{home_, installation_});
}

bool ThunderbirdMailer::Runs(const CAccountManager& store) const {
    const auto* thunderbirdStore = dynamic_cast<const CThunderbirdAccountManager*>(&store);
    return thunderbirdStore && ThunderbirdRunsOn(thunderbirdStore->ProfileFolder());
}

bool ThunderbirdMailer::Close(const CAccountManager& store, std::chrono::milliseconds limit) const {
    const auto* thunderbirdStore = dynamic_cast<const CThunderbirdAccountManager*>(&store);
    // A store of another kind holds no Thunderbird to close, so the answer is true.
    if (!thunderbirdStore) return true;
    return CloseThunderbird(thunderbirdStore->ProfileFolder(), limit);
}

LauncherEntry ThunderbirdMailer::Launcher() const {
    // A file name of our own, so that the customer's own launcher of that name stays.
    return {
        "kelmora-thunderbird.desktop", "Thunderbird", {Program()}, "thunderbird", kLauncherComment};
}

std::vector<std::string> ThunderbirdMailer::TestMailCommand(const std::u16string& address) const {
    std::string argument = ThunderbirdComposeArgument(address);
    if (argument.empty()) return {};
    return {Program(), "-compose", std::move(argument)};
}

std::string ThunderbirdMailer::Program() const {
    if (!installation_) return "thunderbird";
    // E.g. a programFolder of /usr/lib/thunderbird gives /usr/lib/thunderbird/thunderbird.
    return (installation_->programFolder / "thunderbird").string();
}

bool ThunderbirdRunsOn(const std::filesystem::path& profileFolder) {
    return !profileFolder.empty() && thunderbird::ThunderbirdUse(profileFolder).running;
}

bool CloseThunderbird(const std::filesystem::path& profileFolder, std::chrono::milliseconds limit) {
    if (profileFolder.empty()) return true;
    const thunderbird::ProfileUse use = thunderbird::ThunderbirdUse(profileFolder);
    // Nobody holds the profile's lock, so it is already closed and nothing is asked.
    if (!use.running) return true;
    bool asked = false;
    // The lock holder's process id picks the windows; every one is asked, and any one request
    // going through is enough to start waiting.
    for (platform::TopLevelWindow window : platform::WindowsOfProcess(use.pid))
        asked = platform::CloseTopLevelWindow(window) || asked;
    if (!asked) return false;
    // Looks at the lock every 100 ms until it is free or `limit` passes; true only when it is
    // free.
    return platform::WaitWithoutFreezing([&] { return !ThunderbirdRunsOn(profileFolder); }, limit,
                                         kCloseLookInterval);
}

std::string ThunderbirdComposeArgument(const std::u16string& address) {
    const std::string encoded = EncodedMailAddress(address);
    // An empty encoding means the address was refused, and the caller then starts nothing.
    if (encoded.empty()) return {};
    return "to=" + encoded + ",subject='" + kTestMailSubject + "',body='" + kTestMailBody + "'";
}
