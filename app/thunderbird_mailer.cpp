#include "app/thunderbird_mailer.h"

#include <cstdio>
#include <utility>

#include "platform/text/text.h"
#include "platform/windows/top_level_windows.h"
#include "platform/windows/user_interface_wait.h"
#include "stores/thunderbird/thunderbird_account_manager.h"
#include "stores/thunderbird/thunderbird_lock.h"

namespace {

// The test mail, as the Windows mail programs get it.
constexpr const char* kTestSubject = "メールスタート・テスト";
constexpr const char* kTestBody = "テストです";

// The launcher's tooltip on the desktop.
constexpr const char* kLauncherComment = "Thunderbird でメールを読み書きします";

// How often the wait for Thunderbird to end looks at its lock.
constexpr std::chrono::milliseconds kCloseLookInterval{100};

// Control characters and every kind of space, which no address holds.
bool IsSpaceOrControl(char16_t c) {
    return c <= u' ' || (c >= 0x7F && c <= 0xA0) || c == 0x1680 || (c >= 0x2000 && c <= 0x200B) ||
           c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

bool IsPlainAddress(std::u16string_view address) {
    const std::size_t at = address.find(u'@');
    if (at == std::u16string_view::npos || at == 0 || at + 1 == address.size() ||
        address.find(u'@', at + 1) != std::u16string_view::npos) {
        return false;
    }
    for (std::size_t i = 0; i < address.size(); ++i) {
        const char16_t c = address[i];
        if (IsSpaceOrControl(c)) return false;
        if (std::u16string_view(u",;:<>()[]\\\"").find(c) != std::u16string_view::npos)
            return false;
        // Half of a surrogate pair without its other half is no character at all.
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 == address.size() || address[i + 1] < 0xDC00 || address[i + 1] > 0xDFFF)
                return false;
            ++i;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return false;
        }
    }
    return true;
}

std::string PercentEncoded(std::string_view utf8) {
    std::string encoded;
    for (unsigned char c : utf8) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           (c >= '0' && c <= '9') || c == '@' || c == '.' || c == '-' || c == '_' ||
                           c == '+';
        if (plain) {
            encoded += static_cast<char>(c);
        } else {
            char escape[4];
            std::snprintf(escape, sizeof escape, "%%%02X", c);
            encoded += escape;
        }
    }
    return encoded;
}

}  // namespace

ThunderbirdMailer::ThunderbirdMailer(
    std::filesystem::path home, std::optional<thunderbird::ThunderbirdInstallation> installation)
    : home_(std::move(home)), installation_(std::move(installation)) {}

std::u16string ThunderbirdMailer::Name() const { return u"Thunderbird"; }

std::u16string ThunderbirdMailer::PictureId() const { return u"tb"; }

std::unique_ptr<CAccountManager> ThunderbirdMailer::MakeStore() const {
    return std::make_unique<CThunderbirdAccountManager>(
        ThunderbirdStoreLocation{home_, installation_});
}

bool ThunderbirdMailer::Runs(const CAccountManager& store) const {
    const auto* thunderbirdStore = dynamic_cast<const CThunderbirdAccountManager*>(&store);
    return thunderbirdStore && ThunderbirdRunsOn(thunderbirdStore->ProfileFolder());
}

bool ThunderbirdMailer::Close(const CAccountManager& store, std::chrono::milliseconds limit) const {
    const auto* thunderbirdStore = dynamic_cast<const CThunderbirdAccountManager*>(&store);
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
    return (installation_->programFolder / "thunderbird").string();
}

bool ThunderbirdRunsOn(const std::filesystem::path& profileFolder) {
    return !profileFolder.empty() && thunderbird::ThunderbirdUse(profileFolder).running;
}

bool CloseThunderbird(const std::filesystem::path& profileFolder, std::chrono::milliseconds limit) {
    if (profileFolder.empty()) return true;
    const thunderbird::ProfileUse use = thunderbird::ThunderbirdUse(profileFolder);
    if (!use.running) return true;
    bool asked = false;
    for (platform::TopLevelWindow window : platform::WindowsOfProcess(use.pid))
        asked = platform::CloseTopLevelWindow(window) || asked;
    if (!asked) return false;
    return platform::WaitWithoutFreezing([&] { return !ThunderbirdRunsOn(profileFolder); }, limit,
                                         kCloseLookInterval);
}

std::string ThunderbirdComposeArgument(const std::u16string& address) {
    if (!IsPlainAddress(address)) return {};
    return "to=" + PercentEncoded(platform::ToUtf8(address)) + ",subject='" + kTestSubject +
           "',body='" + kTestBody + "'";
}
