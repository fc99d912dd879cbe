/*
 * Implements LinuxMailer for Sylpheed and Claws Mail, which differ only in their
 * SylpheedFamilyProgram value: names, command, icon and a factory that builds the account store
 * for a home folder. Whether the program runs, and when it has ended, is asked of that store: Runs
 * and Close cast the store back to SylpheedFamilyAccountManager and ask it for the running
 * program's process id, so a store of another kind counts as not running.
 */
#include "app/sylpheed_family_mailer.h"

#include <utility>

#include "app/mail_address_argument.h"
#include "platform/text/text.h"
#include "platform/windows/top_level_windows.h"
#include "platform/windows/user_interface_wait.h"
#include "stores/claws_mail/claws_mail_account_manager.h"
#include "stores/sylpheed/sylpheed_account_manager.h"

namespace {

// How often the wait for the program to end asks its socket.
constexpr std::chrono::milliseconds kCloseLookInterval{100};

// Null for a store of another kind; Runs then gives false and Close gives true.
const SylpheedFamilyAccountManager* StoreOf(const CAccountManager& store) {
    return dynamic_cast<const SylpheedFamilyAccountManager*>(&store);
}

}  // namespace

SylpheedFamilyProgram SylpheedProgram() {
    return {u"Sylpheed", u"sy", "sylpheed", "sylpheed", [](const std::filesystem::path& home) {
                return std::make_unique<CSylpheedAccountManager>(SylpheedLocation(home));
            }};
}

SylpheedFamilyProgram ClawsMailProgram() {
    return {u"Claws Mail", u"cm", "claws-mail", "claws-mail",
            [](const std::filesystem::path& home) {
                return std::make_unique<CClawsMailAccountManager>(ClawsMailLocation(home));
            }};
}

SylpheedFamilyMailer::SylpheedFamilyMailer(SylpheedFamilyProgram program,
                                           std::filesystem::path home)
    : program_(std::move(program)), home_(std::move(home)) {}

std::u16string SylpheedFamilyMailer::Name() const { return program_.name; }

std::u16string SylpheedFamilyMailer::PictureId() const { return program_.pictureId; }

std::unique_ptr<CAccountManager> SylpheedFamilyMailer::MakeStore() const {
    return program_.makeStore(home_);
}

bool SylpheedFamilyMailer::Runs(const CAccountManager& store) const {
    const SylpheedFamilyAccountManager* own = StoreOf(store);
    return own && own->RunningProgram().has_value();
}

bool SylpheedFamilyMailer::Close(const CAccountManager& store,
                                 std::chrono::milliseconds limit) const {
    const SylpheedFamilyAccountManager* own = StoreOf(store);
    // A store of another kind holds nothing of this program to close, so the answer is true.
    if (!own) return true;
    const std::optional<pid_t> pid = own->RunningProgram();
    if (!pid) return true;
    bool asked = false;
    // A process id of zero or less cannot be matched with windows, so nothing is asked and the
    // result is false.
    if (*pid > 0) {
        for (platform::TopLevelWindow window : platform::WindowsOfProcess(*pid))
            asked = platform::CloseTopLevelWindow(window) || asked;
    }
    if (!asked) return false;
    // Asks the store every 100 ms until the program no longer runs or `limit` passes, keeping the
    // wizard's window painting; true only in the first case.
    return platform::WaitWithoutFreezing([&] { return !own->RunningProgram().has_value(); }, limit,
                                         kCloseLookInterval);
}

LauncherEntry SylpheedFamilyMailer::Launcher() const {
    // A file name of our own, so that the customer's own launcher of that name stays.
    const std::string name = platform::ToUtf8(program_.name);
    // For Claws Mail, e.g., this gives kelmora-claws-mail.desktop, named "Claws Mail", running
    // claws-mail with the claws-mail icon.
    return {"kelmora-" + program_.command + ".desktop",
            name,
            {program_.command},
            program_.icon,
            name + " でメールを読み書きします"};
}

std::vector<std::string> SylpheedFamilyMailer::TestMailCommand(
    const std::u16string& address) const {
    const std::string encoded = EncodedMailAddress(address);
    // An empty encoding marks an address that is not one plain address, and the empty command
    // starts nothing.
    if (encoded.empty()) return {};
    return {program_.command, "--compose",
            "mailto:" + encoded + "?subject=" + EncodedMailText(kTestMailSubject) +
                "&body=" + EncodedMailText(kTestMailBody)};
}
