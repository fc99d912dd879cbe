/*
 * Builds the error screen's lines for a secure host that could not be proven, choosing the line by
 * how far the opening got: no TCP connection, a failure in TLS itself with its reason, or a
 * dialogue lost after the handshake. Each line names the host and port, breaks inside with "<br>"
 * and ends with a newline, so lines can be concatenated before the advice.
 */
#include "net/secure_host_proof.h"

namespace {

// The port's digits are ASCII, so each byte widens to the same code unit: 995 becomes u"995".
std::u16string Digits(std::uint16_t port) {
    const std::string digits = std::to_string(port);
    return {digits.begin(), digits.end()};
}

// kHandshake and kNone fall through to the general sentence after the switch.
const char16_t* Reason(platform::TlsFailure failure) {
    switch (failure) {
        case platform::TlsFailure::kOldVersion:
            return u"サーバが TLS 1.2 より古い暗号化方式にしか対応していません。";
        case platform::TlsFailure::kUntrusted:
            return u"サーバ証明書の発行元を確認できません（自己署名の証明書、"
                   u"または中間証明書の不足）。";
        case platform::TlsFailure::kExpired:
            return u"サーバ証明書の有効期限が切れています。";
        case platform::TlsFailure::kWrongName:
            return u"サーバ証明書が別のサーバ名に対するものです。";
        case platform::TlsFailure::kCertificate:
            return u"サーバ証明書を検証できません。";
        case platform::TlsFailure::kHandshake:
        case platform::TlsFailure::kNone:
            break;
    }
    return u"暗号化の開始に応答がないか、暗号化された通信になりません。";
}

}  // namespace

std::u16string SecureHostFailureLine(const std::u16string& host, std::uint16_t port,
                                     const SecureHostProof& proof) {
    // No connection outranks any TLS failure; a connected host with tls kNone gets the
    // lost-dialogue line.
    if (!proof.connected) {
        return u"・暗号化された接続用のメールサーバ(" + host +
               u")に接続できませんでした。<br>ポート " + Digits(port) + u" で通信できません。\n";
    }
    if (proof.tls != platform::TlsFailure::kNone) {
        return u"・メールサーバ(" + host + u")の証明書を確認できませんでした（ポート " +
               Digits(port) + u"）。<br>" + Reason(proof.tls) + u"\n";
    }
    return SecureDialogueLostLine(host, port);
}

std::u16string SecureHostSilentLine(const std::u16string& host, std::uint16_t port) {
    return u"・暗号化された接続用のメールサーバ(" + host +
           u")から、時間内に応答がありませんでした（ポート " + Digits(port) + u"）。\n";
}

std::u16string SecureDialogueLostLine(const std::u16string& host, std::uint16_t port) {
    return u"・メールサーバ(" + host +
           u")との暗号化された通信が、応答の途中で途切れました（ポート " + Digits(port) + u"）。\n";
}

// `outgoing` names this server as sending or receiving, and the second sentence names the other
// kind as offering encryption.
std::u16string StartTlsMissingLine(const std::u16string& host, std::uint16_t port, bool outgoing) {
    return std::u16string(outgoing ? u"・送信" : u"・受信") + u"メールサーバ(" + host +
           u")が暗号化された通信（STARTTLS）を提供していません（ポート " + Digits(port) +
           u"）。<br>" + (outgoing ? u"受信" : u"送信") +
           u"メールサーバは暗号化された通信に対応しています。\n";
}

std::u16string SecureHostAdvice() {
    return u"暗号化された通信を確認できないため、パスワードを暗号化せずに送信することはしていません"
           u"。\n"
           u"通信が遮断されているか、途中で妨害されている可能性があります。\n"
           u"別のネットワークでお試しいただくか、ご利用のプロバイダのサポートにお問い合わせください"
           u"。\n";
}
