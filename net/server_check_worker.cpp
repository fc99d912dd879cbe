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
#include "net/smtp_login_probe.h"
#include "net/smtp_tls_probe.h"
#include "platform/text/text.h"

namespace {

void Send(const ServerCheckRequest& request, CheckResult code, const std::u16string* text,
          bool secure = false, bool incomingStartTls = false, bool outgoingStartTls = false) {
    // A window that is gone takes no message; the check simply ends.
    const CheckOutcome outcome{request.check, text ? text->c_str() : nullptr,
                               code == CHECK_OK && secure, code == CHECK_OK && incomingStartTls,
                               code == CHECK_OK && outgoingStartTls};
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

// What one side's login came to, as the check reports it: CHECK_OK, a refused login, or the
// error screen with its text.
struct SideOutcome {
    CheckResult code = CHECK_OK;
    std::u16string message;
    bool startTls = false;
};

// The customer's SMTP login, over TLS from the first byte on the secure host or on the
// plain port (upgraded where offered). It ends a little before the check does, so that the
// check knows what stopped it when it decides.
SmtpLogin OutgoingLogin(const ServerCheckRequest& request, bool secure,
                        Clock::time_point deadline) {
    SmtpLogin login;
    login.host = secure ? request.smtpserverSecure : request.smtpserver;
    login.port = secure ? request.smtpSslPort : request.smtpPort;
    login.secure = secure;
    login.user = request.popaccount;
    login.password = request.password;
    login.deadline = deadline - kDecisionMargin;
    return login;
}

// Waits for the SMTP login until the check's time is up; one still running then did not
// hold its dialogue in time.
SmtpLoginOutcome OutgoingOutcome(std::future<SmtpLoginOutcome>& login, Clock::time_point deadline) {
    if (login.wait_until(deadline) != std::future_status::ready) return {};
    return login.get();
}

SideOutcome OutgoingSide(const ServerCheckRequest& request, const SmtpLoginOutcome& outcome,
                         bool secure) {
    const std::u16string& host = secure ? request.smtpserverSecure : request.smtpserver;
    const std::uint16_t port = secure ? request.smtpSslPort : request.smtpPort;
    SideOutcome side;
    side.startTls = outcome.startTls;
    if ((secure || outcome.startTls) && !outcome.proof.proven) {
        // TLS was due (over the secure host, or offered by STARTTLS) and did not hold:
        // nothing was sent.
        side.code = CHECK_SERVER_UNREACHABLE;
        side.message = SecureHostFailureLine(host, port, outcome.proof) + SecureHostAdvice();
    } else if (outcome.clearRefused) {
        side.code = CHECK_SERVER_UNREACHABLE;
        side.message = StartTlsMissingLine(host, port, true) + SecureHostAdvice();
    } else if (outcome.result == SMTP_LOGIN_NO_DIALOGUE) {
        side.code = CHECK_SERVER_UNREACHABLE;
        side.message = secure || outcome.startTls
                           ? SecureDialogueLostLine(host, port) + SecureHostAdvice()
                           : ServerNoConnectLine(host, port);
    } else if (outcome.result == SMTP_LOGIN_REFUSED) {
        side.code = CHECK_SMTP_LOGIN_FAILED;
    }
    return side;
}

// The incoming side first: its failure or its refusal is the outcome without waiting for
// the outgoing side; then the outgoing side's.
void SendBoth(const ServerCheckRequest& request, const SideOutcome& incoming,
              std::future<SmtpLoginOutcome>& outgoingLogin, bool secure,
              Clock::time_point deadline) {
    if (incoming.code != CHECK_OK) {
        return Send(request, incoming.code, incoming.message.empty() ? nullptr : &incoming.message);
    }
    const SideOutcome outgoing =
        OutgoingSide(request, OutgoingOutcome(outgoingLogin, deadline), secure);
    if (outgoing.code != CHECK_OK) {
        return Send(request, outgoing.code, outgoing.message.empty() ? nullptr : &outgoing.message);
    }
    Send(request, CHECK_OK, nullptr, secure, incoming.startTls, outgoing.startTls);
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
    auto outgoing = Detached(
        [login = OutgoingLogin(request, true, deadline)] { return SmtpLoginProbe(login); });
    int login;
    if (request.imap) {
        login = ImapLoginProbe(IncomingImapLogin(request, true, deadline)).result;
    } else {
        login = Pop3ContinueLogin(*opened.secure, request.popaccount, request.password);
    }
    SideOutcome incoming;
    if (login == POP3_LOGIN_NO_DIALOGUE) {
        incoming.code = CHECK_SERVER_UNREACHABLE;
        incoming.message =
            SecureDialogueLostLine(request.popserverSecure, IncomingSslPort(request)) +
            SecureHostAdvice();
    } else if (login != POP3_LOGIN_CONFIRMED) {
        incoming.code = CHECK_LOGIN_FAILED;
    }
    SendBoth(request, incoming, outgoing, true, deadline);
}

// The check once both ports took a connection, when the provider names no secure hosts: the
// incoming server's dialogue upgrades by STARTTLS where the server offers it, and then the
// password goes over the upgraded connection or nowhere; in clear only where nothing is
// offered.
void FinishInClear(const ServerCheckRequest& request, std::uint32_t popAddress,
                   Clock::time_point deadline) {
    const std::uint16_t port = IncomingPort(request);
    // The SMTP login runs beside the incoming one. Where the incoming server offers STARTTLS
    // the provider runs TLS: the SMTP password then goes in clear nowhere, so a login that
    // would be in clear waits for the incoming side to tell.
    // The other way round, an incoming login that would be in clear waits for the SMTP
    // server's EHLO to tell whether it offers STARTTLS.
    std::promise<bool> incomingOffered;
    auto offered = incomingOffered.get_future().share();
    // Told as soon as the incoming server's capabilities are known, or after its login.
    bool incomingTold = false;
    const auto tellIncoming = [&](bool startTls) {
        if (!incomingTold) incomingOffered.set_value(startTls);
        incomingTold = true;
    };
    auto smtpTold = std::make_shared<std::promise<bool>>();
    auto smtpOffered = smtpTold->get_future().share();
    SmtpLogin smtpLogin = OutgoingLogin(request, false, deadline);
    smtpLogin.mayLogInClear = [offered, end = smtpLogin.deadline] {
        return offered.wait_until(end) == std::future_status::ready && !offered.get();
    };
    smtpLogin.toldStartTls = [smtpTold](bool startTls) { smtpTold->set_value(startTls); };
    auto outgoing = Detached([smtpLogin] { return SmtpLoginProbe(smtpLogin); });
    const auto incomingMayLogInClear = [smtpOffered, end = deadline - kDecisionMargin] {
        return smtpOffered.wait_until(end) == std::future_status::ready && !smtpOffered.get();
    };

    int login = POP3_LOGIN_NO_DIALOGUE;
    bool startTls = false;
    bool clearRefused = false;
    SecureHostProof proof;
    if (request.imap) {
        ImapLogin imap = IncomingImapLogin(request, false, deadline);
        imap.mayLogInClear = incomingMayLogInClear;
        imap.toldStartTls = tellIncoming;
        const ImapLoginOutcome outcome = ImapLoginProbe(imap);
        login = outcome.result;
        startTls = outcome.startTls;
        clearRefused = outcome.clearRefused;
        proof = outcome.proof;
    } else {
        Pop3Session session;
        session.dialogueLimit = Left(deadline);
        std::string host;
        platform::ToCodePage932Exactly(request.popserver, host);
        if (Pop3Open(session, popAddress, port)) {
            const int upgrade = Pop3StartTls(session, host);
            startTls = upgrade != POP3_STLS_NOT_OFFERED;
            if (session.greeted || startTls) tellIncoming(startTls);
            proof = session.proof;
            if (upgrade == POP3_STLS_NOT_OFFERED && session.greeted && !incomingMayLogInClear()) {
                clearRefused = true;
                Pop3Quit(session);
            } else if (upgrade != POP3_STLS_FAILED) {
                login = Pop3ContinueLogin(session, request.popaccount, request.password);
            }
        }
    }
    tellIncoming(startTls);

    SideOutcome incoming;
    incoming.startTls = startTls;
    if (startTls && !proof.proven) {
        // Offered, but the upgrade or its certificate failed: nothing was sent.
        incoming.code = CHECK_SERVER_UNREACHABLE;
        incoming.message =
            SecureHostFailureLine(request.popserver, port, proof) + SecureHostAdvice();
    } else if (clearRefused) {
        // The SMTP server offered STARTTLS, this one nothing: no password in clear. An SMTP
        // server that never told is its own side's failure.
        if (smtpOffered.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
            incoming.code = CHECK_SERVER_UNREACHABLE;
            incoming.message =
                StartTlsMissingLine(request.popserver, port, false) + SecureHostAdvice();
        }
    } else if (login == POP3_LOGIN_NO_DIALOGUE) {
        // A server that took the connection but did not hold the dialogue is as good as one
        // that cannot be reached; only a refused password is the customer's mistake.
        incoming.code = CHECK_SERVER_UNREACHABLE;
        incoming.message =
            startTls ? SecureDialogueLostLine(request.popserver, port) + SecureHostAdvice()
                     : ServerNoConnectLine(request.popserver, port);
    } else if (login != POP3_LOGIN_CONFIRMED) {
        incoming.code = CHECK_LOGIN_FAILED;
    }
    SendBoth(request, incoming, outgoing, false, deadline);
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
