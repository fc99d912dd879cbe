#include "net/server_check_worker.h"

#include <algorithm>
#include <future>
#include <memory>
#include <optional>
#include <thread>

#include "net/imap_login_probe.h"
#include "net/pop3_login_probe.h"
#include "net/secure_host_proof.h"
#include "net/server_port_probe.h"
#include "net/smtp_tls_probe.h"
#include "platform/text/text.h"

namespace {

void Send(const ServerCheckRequest& request, CheckResult code, const std::u16string* text,
          bool secure = false, bool incomingStartTls = false) {
    // A window that is gone takes no message; the check simply ends.
    const CheckOutcome outcome{request.check, text ? text->c_str() : nullptr,
                               code == CHECK_OK && secure, code == CHECK_OK && incomingStartTls};
    platform::SendMessage(request.window, WM_CHECK_RESULT, code,
                          reinterpret_cast<platform::LPARAM>(&outcome));
}

constexpr std::chrono::milliseconds kPollStep{5};

// Runs `probe` on a thread of its own that nothing joins: the check may answer before a
// probe it no longer needs has ended, which each does within its own bound.
template <typename Probe>
auto Detached(Probe probe) -> std::future<decltype(probe())> {
    std::promise<decltype(probe())> promise;
    auto result = promise.get_future();
    std::thread([promise = std::move(promise), probe = std::move(probe)]() mutable {
        promise.set_value(probe());
    }).detach();
    return result;
}

using Clock = std::chrono::steady_clock;

std::chrono::milliseconds Left(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? left : std::chrono::milliseconds(0);
}

// A step's own bound, cut to what is left of the check's.
std::chrono::milliseconds Within(std::chrono::milliseconds own, Clock::time_point deadline) {
    return std::min(own, Left(deadline));
}

std::uint16_t IncomingPort(const ServerCheckRequest& request) {
    return request.imap ? request.imapPort : request.popPort;
}

std::uint16_t IncomingSslPort(const ServerCheckRequest& request) {
    return request.imap ? request.imapSslPort : request.popSslPort;
}

// The IMAP login of the customer, over TLS from the first byte or in clear.
ImapLogin IncomingImapLogin(const ServerCheckRequest& request, bool secure,
                            Clock::time_point deadline) {
    ImapLogin login;
    login.host = secure ? request.popserverSecure : request.popserver;
    login.port = secure ? request.imapSslPort : request.imapPort;
    login.secure = secure;
    login.user = request.popaccount;
    login.password = request.password;
    login.deadline = deadline;
    return login;
}

// The dialogues a check with secure hosts opens at its start, side by side with the port
// probes: the incoming server's greeting over TLS (POP3, kept open for the login; IMAP, a
// greeting and a logout) and the SMTP greeting over TLS, so that their waits overlap instead
// of adding up.
struct OpenedDialogues {
    std::shared_ptr<Pop3Session> secure = std::make_shared<Pop3Session>();
    std::future<SecureHostProof> incomingSecure;
    std::future<SecureHostProof> smtpSecure;
};

// The secure hosts' own bounds end this long before the check's, so that the check knows what
// stopped them when it decides.
constexpr std::chrono::milliseconds kDecisionMargin{250};

OpenedDialogues OpenDialogues(const ServerCheckRequest& request, Clock::time_point deadline) {
    OpenedDialogues opened;
    const auto proofEnd = deadline - kDecisionMargin;
    if (request.imap) {
        ImapLogin greeting;
        greeting.host = request.popserverSecure;
        greeting.port = request.imapSslPort;
        greeting.secure = true;
        greeting.greetingOnly = true;
        greeting.deadline = std::min(proofEnd, Clock::now() + platform::kConnectTimeLimit);
        opened.incomingSecure = Detached([greeting] { return ImapLoginProbe(greeting).proof; });
    } else {
        opened.secure->dialogueLimit = Left(deadline);
        opened.secure->secureLimit = Within(platform::kConnectTimeLimit, proofEnd);
        opened.incomingSecure = Detached(
            [session = opened.secure, host = request.popserverSecure, port = request.popSslPort] {
                Pop3OpenSecure(*session, host, port);
                return session->proof;
            });
    }
    opened.smtpSecure = Detached([host = request.smtpserverSecure, port = request.smtpSslPort,
                                  limit = Within(platform::kConnectTimeLimit, proofEnd)] {
        return ProbeSecureSmtp(host, port, limit);
    });
    return opened;
}

// What the two secure hosts came to, as far as known when the check decided.
struct SecureHostsProof {
    std::optional<SecureHostProof> pop, smtp;
    bool Proven() const { return pop && pop->proven && smtp && smtp->proven; }
};

// Waits until both secure hosts are proven, or either has failed (without waiting for the
// other to reach its bound), or the check's time is up.
SecureHostsProof WaitForProof(OpenedDialogues& opened, Clock::time_point deadline) {
    SecureHostsProof proof;
    for (;;) {
        if (!proof.pop && opened.incomingSecure.wait_for(kPollStep) == std::future_status::ready)
            proof.pop = opened.incomingSecure.get();
        if (!proof.smtp && opened.smtpSecure.wait_for(kPollStep) == std::future_status::ready)
            proof.smtp = opened.smtpSecure.get();
        if ((proof.pop && !proof.pop->proven) || (proof.smtp && !proof.smtp->proven)) break;
        if ((proof.pop && proof.smtp) || Clock::now() >= deadline) break;
    }
    return proof;
}

// The error screen's text when the secure hosts could not be proven: a line for each that
// failed, POP first, or else for each that had not answered when the check's time was up;
// then the advice.
std::u16string UnprovenText(const ServerCheckRequest& request, const SecureHostsProof& proof) {
    std::u16string text;
    if (proof.pop && !proof.pop->proven) {
        text +=
            SecureHostFailureLine(request.popserverSecure, IncomingSslPort(request), *proof.pop);
    }
    if (proof.smtp && !proof.smtp->proven) {
        text += SecureHostFailureLine(request.smtpserverSecure, request.smtpSslPort, *proof.smtp);
    }
    if (text.empty()) {  // none failed: the time ran out
        if (!proof.pop)
            text += SecureHostSilentLine(request.popserverSecure, IncomingSslPort(request));
        if (!proof.smtp)
            text += SecureHostSilentLine(request.smtpserverSecure, request.smtpSslPort);
    }
    return text + SecureHostAdvice();
}

// The check once both ports took a connection, when the provider names secure hosts. The
// provider has said it runs TLS: the login runs over TLS where both secure hosts proved it,
// and nowhere else. A secure host that cannot be proven, or a dialogue over TLS lost after its
// handshake, ends the check on the error screen with no password sent in clear, because an
// attacker on the customer's network can make TLS fail at will.
void FinishWithSecureHosts(const ServerCheckRequest& request, OpenedDialogues& opened,
                           Clock::time_point deadline) {
    const SecureHostsProof proof = WaitForProof(opened, deadline);
    // A POP3 dialogue over TLS still being opened ends on its own.
    if (!request.imap && proof.pop && (!proof.Proven() || request.ignoreLoginOutcome))
        Pop3Quit(*opened.secure);
    if (!proof.Proven()) {
        const std::u16string message = UnprovenText(request, proof);
        return Send(request, CHECK_SERVER_UNREACHABLE, &message);
    }
    if (request.ignoreLoginOutcome) return Send(request, CHECK_OK, nullptr, true);
    int login;
    if (request.imap) {
        login = ImapLoginProbe(IncomingImapLogin(request, true, deadline)).result;
    } else {
        login = Pop3ContinueLogin(*opened.secure, request.popaccount, request.password);
    }
    if (login == POP3_LOGIN_NO_DIALOGUE) {
        const std::u16string message =
            SecureDialogueLostLine(request.popserverSecure, IncomingSslPort(request)) +
            SecureHostAdvice();
        return Send(request, CHECK_SERVER_UNREACHABLE, &message);
    }
    Send(request, login == POP3_LOGIN_CONFIRMED ? CHECK_OK : CHECK_LOGIN_FAILED, nullptr, true);
}

// The check once both ports took a connection, when the provider names no secure hosts: the
// incoming server's dialogue upgrades by STARTTLS where the server offers it, and then the
// password goes over the upgraded connection or nowhere; in clear only where nothing is
// offered.
void FinishInClear(const ServerCheckRequest& request, std::uint32_t popAddress,
                   Clock::time_point deadline) {
    const std::uint16_t port = IncomingPort(request);
    int login = POP3_LOGIN_NO_DIALOGUE;
    bool startTls = false;
    SecureHostProof proof;
    if (request.imap) {
        const ImapLoginOutcome outcome =
            ImapLoginProbe(IncomingImapLogin(request, false, deadline));
        login = outcome.result;
        startTls = outcome.startTls;
        proof = outcome.proof;
    } else {
        Pop3Session session;
        session.dialogueLimit = Left(deadline);
        std::string host;
        platform::ToCodePage932Exactly(request.popserver, host);
        if (Pop3Open(session, popAddress, port)) {
            const int upgrade = Pop3StartTls(session, host);
            startTls = upgrade != POP3_STLS_NOT_OFFERED;
            proof = session.proof;
            if (upgrade != POP3_STLS_FAILED)
                login = Pop3ContinueLogin(session, request.popaccount, request.password);
        }
    }
    std::u16string message;
    if (startTls && !proof.proven) {
        // Offered, but the upgrade or its certificate failed: nothing was sent.
        message = SecureHostFailureLine(request.popserver, port, proof) + SecureHostAdvice();
        return Send(request, CHECK_SERVER_UNREACHABLE, &message);
    }
    // A server that took the connection but did not hold the dialogue is as good as one
    // that cannot be reached; only a refused password is the customer's mistake.
    if (login == POP3_LOGIN_NO_DIALOGUE) {
        message = startTls ? SecureDialogueLostLine(request.popserver, port) + SecureHostAdvice()
                           : ServerNoConnectLine(request.popserver, port);
        return Send(request, CHECK_SERVER_UNREACHABLE, &message);
    }
    Send(request, login == POP3_LOGIN_CONFIRMED ? CHECK_OK : CHECK_LOGIN_FAILED, nullptr, false,
         startTls);
}

}  // namespace

void ServerCheckWorker(const ServerCheckRequest& request) {
    // One bound for the whole check, whatever the servers do: every step takes what is left.
    const auto deadline = Clock::now() + request.timeLimit;
    std::u16string message;

    // An unknown POP server ends the check before the SMTP server is contacted.
    std::uint32_t popAddress = 0;
    if (!ResolveServerName(request.popserver, popAddress)) {
        message = ServerUnresolvedText(request.popserver);
        return Send(request, CHECK_POP_HOST_UNKNOWN, &message);
    }

    const bool offersTls = !request.popserverSecure.empty() && !request.smtpserverSecure.empty();
    OpenedDialogues opened;
    if (offersTls) opened = OpenDialogues(request, deadline);

    // The two connections are tried side by side, so that two silent servers cost one
    // connection time-out, not two; their texts keep the order of POP, then SMTP.
    bool popConnected = false;
    const auto connectLimit = Within(platform::kConnectTimeLimit, deadline);
    const std::uint16_t incomingPort = IncomingPort(request);
    std::thread popProbe(
        [&] { popConnected = ConnectServerPort(popAddress, incomingPort, connectLimit); });
    std::u16string smtpMessage;
    const int smtp =
        ProbeServerPort(request.smtpserver, request.smtpPort, smtpMessage, connectLimit);
    popProbe.join();

    if (!popConnected) message += ServerNoConnectLine(request.popserver, incomingPort);
    if (smtp == PROBE_UNRESOLVED) {
        message = smtpMessage;  // the resolution failure replaces the whole text
    } else {
        message += smtpMessage;
    }
    if (!popConnected || smtp != PROBE_OK) {
        return Send(request, CHECK_SERVER_UNREACHABLE, &message);
    }
    if (offersTls) return FinishWithSecureHosts(request, opened, deadline);

    // A login whose outcome would not count is not made: failed logins with a stand-in
    // password can lock the customer's account at the provider.
    if (request.ignoreLoginOutcome) return Send(request, CHECK_OK, nullptr);
    FinishInClear(request, popAddress, deadline);
}

void StartServerCheckWorker(ServerCheckRequest request) {
    std::thread([request = std::move(request)] { ServerCheckWorker(request); }).detach();
}
