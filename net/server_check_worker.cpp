#include "net/server_check_worker.h"

#include <future>
#include <memory>
#include <optional>
#include <thread>

#include "net/pop3_login_probe.h"
#include "net/server_port_probe.h"
#include "net/smtp_tls_probe.h"

namespace {

void Send(const ServerCheckRequest& request, CheckResult code, const std::u16string* text,
          bool secure = false) {
    // A window that is gone takes no message; the check simply ends.
    const CheckOutcome outcome{request.check, text ? text->c_str() : nullptr,
                               code == CHECK_OK && secure};
    platform::SendMessage(request.window, WM_CHECK_RESULT, code,
                          reinterpret_cast<platform::LPARAM>(&outcome));
}

constexpr std::chrono::milliseconds kPollStep{5};

// Runs `probe` on a thread of its own that nothing joins: the check may answer before a
// probe it no longer needs has ended, which each does within its own bound.
template <typename Probe>
std::future<bool> Detached(Probe probe) {
    std::promise<bool> promise;
    std::future<bool> result = promise.get_future();
    std::thread([promise = std::move(promise), probe = std::move(probe)]() mutable {
        promise.set_value(probe());
    }).detach();
    return result;
}

// The dialogues a check with secure hosts opens at its start, side by side with the port
// probes: the POP3 greeting over TLS, the SMTP greeting over TLS, and (when a login is to be
// made) the plain POP3 greeting, so that their waits overlap instead of adding up.
struct OpenedDialogues {
    std::shared_ptr<Pop3Session> secure = std::make_shared<Pop3Session>();
    std::future<bool> secureGreeted;
    std::future<bool> smtpSecure;
    std::shared_ptr<Pop3Session> plain = std::make_shared<Pop3Session>();
    std::future<bool> plainGreeted;
};

OpenedDialogues OpenDialogues(const ServerCheckRequest& request, std::uint32_t popAddress) {
    OpenedDialogues opened;
    opened.secureGreeted =
        Detached([session = opened.secure, host = request.popserverSecure,
                  port = request.popSslPort] { return Pop3OpenSecure(*session, host, port); });
    opened.smtpSecure = Detached([host = request.smtpserverSecure, port = request.smtpSslPort] {
        return ProbeSecureSmtp(host, port);
    });
    if (!request.ignoreLoginOutcome) {
        opened.plainGreeted =
            Detached([session = opened.plain, popAddress, port = request.popPort] {
                return Pop3Open(*session, popAddress, port);
            });
    }
    return opened;
}

// Whether both secure hosts proved TLS. Answers as soon as either has failed, without
// waiting for the other to reach its bound; `popDone` tells whether the POP3 one has ended.
bool BothProven(OpenedDialogues& opened, bool& popDone) {
    std::optional<bool> pop, smtp;
    for (;;) {
        if (!pop && opened.secureGreeted.wait_for(kPollStep) == std::future_status::ready)
            pop = opened.secureGreeted.get();
        if (!smtp && opened.smtpSecure.wait_for(kPollStep) == std::future_status::ready)
            smtp = opened.smtpSecure.get();
        popDone = pop.has_value();
        if ((pop && !*pop) || (smtp && !*smtp)) return false;
        if (pop && smtp) return true;
    }
}

// The check once both ports took a connection, when the provider names secure hosts: TLS
// counts when both secure hosts proved it, and the login runs over it then; otherwise, or
// when the dialogue over TLS is lost after its handshake, the login runs in clear.
void FinishWithSecureHosts(const ServerCheckRequest& request, OpenedDialogues& opened) {
    bool popDone = false;
    const bool secure = BothProven(opened, popDone);
    // A POP3 dialogue over TLS still being opened ends on its own.
    if (popDone && (!secure || request.ignoreLoginOutcome)) Pop3Quit(*opened.secure);
    if (request.ignoreLoginOutcome) return Send(request, CHECK_OK, nullptr, secure);
    if (secure) {
        const int login = Pop3ContinueLogin(*opened.secure, request.popaccount, request.password);
        if (login != POP3_LOGIN_NO_DIALOGUE) {
            // The plain dialogue is not needed; one that has not been greeted yet ends on
            // its own.
            if (opened.plainGreeted.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
                Pop3Quit(*opened.plain);
            return Send(request, login == POP3_LOGIN_CONFIRMED ? CHECK_OK : CHECK_LOGIN_FAILED,
                        nullptr, true);
        }
    }
    std::u16string message;
    const int login = opened.plainGreeted.get()
                          ? Pop3ContinueLogin(*opened.plain, request.popaccount, request.password)
                          : POP3_LOGIN_NO_DIALOGUE;
    if (login == POP3_LOGIN_NO_DIALOGUE) {
        message = ServerNoConnectLine(request.popserver, request.popPort);
        return Send(request, CHECK_SERVER_UNREACHABLE, &message);
    }
    Send(request, login != POP3_LOGIN_CONFIRMED ? CHECK_LOGIN_FAILED : CHECK_OK, nullptr);
}

}  // namespace

void ServerCheckWorker(const ServerCheckRequest& request) {
    std::u16string message;

    // An unknown POP server ends the check before the SMTP server is contacted.
    std::uint32_t popAddress = 0;
    if (!ResolveServerName(request.popserver, popAddress)) {
        message = ServerUnresolvedText(request.popserver);
        return Send(request, CHECK_POP_HOST_UNKNOWN, &message);
    }

    const bool offersTls = !request.popserverSecure.empty() && !request.smtpserverSecure.empty();
    OpenedDialogues opened;
    if (offersTls) opened = OpenDialogues(request, popAddress);

    // The two connections are tried side by side, so that two silent servers cost one
    // connection time-out, not two; their texts keep the order of POP, then SMTP.
    bool popConnected = false;
    std::thread popProbe([&] { popConnected = ConnectServerPort(popAddress, request.popPort); });
    std::u16string smtpMessage;
    const int smtp = ProbeServerPort(request.smtpserver, request.smtpPort, smtpMessage);
    popProbe.join();

    if (!popConnected) message += ServerNoConnectLine(request.popserver, request.popPort);
    if (smtp == PROBE_UNRESOLVED) {
        message = smtpMessage;  // the resolution failure replaces the whole text
    } else {
        message += smtpMessage;
    }
    if (!popConnected || smtp != PROBE_OK) {
        return Send(request, CHECK_SERVER_UNREACHABLE, &message);
    }
    if (offersTls) return FinishWithSecureHosts(request, opened);

    // A login whose outcome would not count is not made: failed logins with a stand-in
    // password can lock the customer's account at the provider.
    if (request.ignoreLoginOutcome) return Send(request, CHECK_OK, nullptr);

    Pop3Session session;
    const int login = Pop3LoginProbe(session, request.popserver, request.popaccount,
                                     request.password, request.popPort);
    // A server that took the connection but did not hold the dialogue is as good as one
    // that cannot be reached; only a refused password is the customer's mistake.
    if (login == POP3_LOGIN_NO_DIALOGUE) {
        message = ServerNoConnectLine(request.popserver, request.popPort);
        return Send(request, CHECK_SERVER_UNREACHABLE, &message);
    }
    Send(request, login != POP3_LOGIN_CONFIRMED ? CHECK_LOGIN_FAILED : CHECK_OK, nullptr);
}

void StartServerCheckWorker(ServerCheckRequest request) {
    std::thread([request = std::move(request)] { ServerCheckWorker(request); }).detach();
}
