/*
 * Plugs the desktop mail program into the wizard's Linux mailer interface. It keeps the
 * configuration folder only to hand it to each new account store. Runs reports false and Close
 * reports success, so the selection flow never asks the customer to quit the program. The finish
 * note depends on whether the program holds its id on the session bus.
 */
#include "app/evolution_mailer.h"

#include <utility>

#include "app/mail_address_argument.h"
#include "platform/windows/running_application.h"
#include "stores/evolution/evolution_account_manager.h"

namespace {

// Evolution's application id, which it owns on the session bus while it runs.
constexpr const char* kEvolutionApplicationId = "org.gnome.Evolution";

constexpr const char16_t* kPressSendReceive =
    u"Evolution は起動中です。新しいアカウントのメールを受信するには、Evolution の"
    u"［送受信］ボタンを押すか、Evolution を起動し直してください。";

}  // namespace

EvolutionMailer::EvolutionMailer(std::filesystem::path configHome)
    : configHome_(std::move(configHome)) {}

std::u16string EvolutionMailer::Name() const { return u"Evolution"; }

std::u16string EvolutionMailer::PictureId() const { return u"ev"; }

std::unique_ptr<CAccountManager> EvolutionMailer::MakeStore() const {
    return std::make_unique<CEvolutionAccountManager>(configHome_);
}

// False sends SelectLinuxMailer straight to listing accounts, past the close question and the
// reopen of the store.
bool EvolutionMailer::Runs(const CAccountManager&) const { return false; }

// Reports success at once without asking anything to close.
bool EvolutionMailer::Close(const CAccountManager&, std::chrono::milliseconds) const {
    return true;
}

std::u16string EvolutionMailer::FinishNote(const CAccountManager&) const {
    // Empty when the program is not running; CreateAccount adds only non-empty notes, so the
    // finish screen then shows nothing for it.
    return platform::ApplicationRuns(kEvolutionApplicationId) ? kPressSendReceive : u"";
}

LauncherEntry EvolutionMailer::Launcher() const {
    // A file name of our own, so that the customer's own launcher of that name stays.
    return {"kelmora-evolution.desktop",
            "Evolution",
            {"evolution"},
            "org.gnome.Evolution",
            "Evolution でメールを読み書きします"};
}

// The address is encoded first, and only its encoding decides whether any command is returned; the
// subject and body are encoded separately after "?subject=" and "&body=".
std::vector<std::string> EvolutionMailer::TestMailCommand(const std::u16string& address) const {
    const std::string encoded = EncodedMailAddress(address);
    if (encoded.empty()) return {};
    return {"evolution", "mailto:" + encoded + "?subject=" + EncodedMailText(kTestMailSubject) +
                             "&body=" + EncodedMailText(kTestMailBody)};
}
