#include "net/server_check_worker.h"

#include <thread>

#include "net/pop3_login_probe.h"
#include "net/server_port_probe.h"

namespace {

void Send(const ServerCheckRequest& request, CheckResult code, const std::u16string* text) {
    // A window that is gone takes no message; the check simply ends.
    const CheckOutcome outcome{request.check, text ? text->c_str() : nullptr};
    platform::SendMessage(request.window, WM_CHECK_RESULT, code,
                          reinterpret_cast<platform::LPARAM>(&outcome));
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
