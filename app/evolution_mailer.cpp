#include "app/evolution_mailer.h"

#include <utility>

#include "app/mail_address_argument.h"
#include "stores/evolution/evolution_account_manager.h"

EvolutionMailer::EvolutionMailer(std::filesystem::path configHome)
    : configHome_(std::move(configHome)) {}

std::u16string EvolutionMailer::Name() const { return u"Evolution"; }

std::u16string EvolutionMailer::PictureId() const { return u"ev"; }

std::unique_ptr<CAccountManager> EvolutionMailer::MakeStore() const {
    return std::make_unique<CEvolutionAccountManager>(configHome_);
}

bool EvolutionMailer::Runs(const CAccountManager&) const { return false; }

bool EvolutionMailer::Close(const CAccountManager&, std::chrono::milliseconds) const {
    return true;
}

LauncherEntry EvolutionMailer::Launcher() const {
    // A file name of our own, so that the customer's own launcher of that name stays.
    return {"kelmora-evolution.desktop",
            "Evolution",
            {"evolution"},
            "org.gnome.Evolution",
            "Evolution でメールを読み書きします"};
}

std::vector<std::string> EvolutionMailer::TestMailCommand(const std::u16string& address) const {
    const std::string encoded = EncodedMailAddress(address);
    if (encoded.empty()) return {};
    return {"evolution", "mailto:" + encoded + "?subject=" + EncodedMailText(kTestMailSubject) +
                             "&body=" + EncodedMailText(kTestMailBody)};
}
