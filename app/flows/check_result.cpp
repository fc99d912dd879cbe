// The outcome of the server check: on success the confirmation screen, with the customer's
// own-domain addresses when the provider knows any; on failure the error screen with the
// network report, or a message box over the input screen.

#include "app/kelmora_dlg.h"
#include "app/provider.h"
#include "net/lookup/lookup_key.h"
#include "net/lookup/own_domain_lookup.h"
#include "net/network_report.h"
#include "platform/windows/application.h"

namespace {

constexpr const char16_t* kLookupSucceeded = u"code: 200";
constexpr const char16_t* kLoginFailed = u"メールアドレス、またはパスワードが間違っています";
// The incoming server took the password, the outgoing one did not: some providers give a
// password of its own for sending.
constexpr const char16_t* kSmtpLoginFailed =
    u"送信メールサーバ（SMTP）にログインできませんでした。\n"
    u"受信用のパスワードは確認できましたが、送信メールサーバがこのパスワードを受け付けません。\n"
    u"送信用に別のパスワードが必要な場合があります。ご利用のプロバイダにご確認ください。";

}  // namespace

platform::LRESULT CKelmoraDlg::OnCheckResult(platform::WPARAM code, const CheckOutcome& outcome) {
    // The text belongs to the check and lives only until this handler returns.
    const char16_t* sent = outcome.text;
    switch (code) {
        case CHECK_OK: {
            // The new account uses the secure servers only where this check proved them.
            useSsl = outcome.secure ? 1 : 0;
            incomingStartTls = outcome.incomingStartTls ? 1 : 0;
            outgoingStartTls = outcome.outgoingStartTls ? 1 : 0;
            CallScript(u"setSecure", {useSsl ? u"1" : incomingStartTls ? u"2" : u"0"});
            std::u16string key;
            // An address that cannot be encoded is not looked up.
            if (email.find(PROVIDER_PRIMARY_MAIL_DOMAIN) != std::u16string::npos &&
                EncodeLookupKey(email, key)) {
                std::u16string answer;
                OwnDomainLookup(u"key=" + key, answer);
                if (Ending()) return 0;  // cancelled during the lookup
                if (answer.find(kLookupSucceeded) != std::u16string::npos) {
                    CallScript(u"setPrivateDomain", {answer});
                    return 0;
                }
            }
            CallScript(u"changePage", {u"confirm"});
            return 0;
        }
        case CHECK_SERVER_UNREACHABLE:
            ShowCheckError(sent ? sent : u"");
            return 0;
        case CHECK_LOGIN_FAILED:
            CallScript(u"hideInfo");
            platform::AppMessageBox(kLoginFailed, platform::MB_OK | platform::MB_ICONINFORMATION);
            return 0;
        case CHECK_SMTP_LOGIN_FAILED:
            CallScript(u"hideInfo");
            platform::AppMessageBox(kSmtpLoginFailed,
                                    platform::MB_OK | platform::MB_ICONINFORMATION);
            return 0;
        case CHECK_POP_HOST_UNKNOWN: {
            CallScript(u"hideInfo");
            const std::u16string message = sent ? sent : u"";
            platform::AppMessageBox(message, platform::MB_OK | platform::kForceNoIcon);
            return 0;
        }
        default:
            return 0;
    }
}

void CKelmoraDlg::ShowCheckError(std::u16string message) {
    std::u16string report;
    BuildNetworkReport(report);
    message += u"\nネットワーク設定の情報\n";
    // The page reads the message as markup (its lines hold "<br>"); the report is plain text,
    // and an adapter's name may hold "<" or "&".
    message += HtmlText(report);
    CallScript(u"showError", {message});
}
