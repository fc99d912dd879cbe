#pragma once
// The server check behind "次へ": probes the provider's incoming server (POP3 on 110, or IMAP
// on 143 when the customer chose IMAP) and SMTP server (587); where the provider names secure
// hosts, proves that they take TLS (POP3 on 995 or IMAP on 993, SMTP on 465, certificates
// verified, TLS 1.2 at least) and logs in to both over TLS, and never in clear; otherwise
// logs in to both on the plain ports, upgraded by STARTTLS where offered. The two logins run
// side by side. Reports one outcome to the dialog's
// window with WM_CHECK_RESULT, sent synchronously so the worker waits until the dialog has
// handled it.

#include <chrono>
#include <cstdint>
#include <string>

#include "platform/windows/window_messages.h"

// From "次へ" to the outcome, whatever the servers do: a server too slow for it is one that
// cannot be reached. It leaves a second for the outcome to reach the window.
inline constexpr std::chrono::seconds CHECK_TIME_LIMIT{15};

// Sent by the server check when it has an outcome: wParam is the code below, lParam the
// address of a CheckOutcome, valid until the handler returns.
inline constexpr unsigned WM_CHECK_RESULT = platform::WM_USER + 100;

enum CheckResult : unsigned {
    CHECK_OK = 0,
    CHECK_SERVER_UNREACHABLE = 1,
    CHECK_LOGIN_FAILED = 2,
    CHECK_POP_HOST_UNKNOWN = 3,
    // The incoming server took the login, the outgoing server refused it (535).
    CHECK_SMTP_LOGIN_FAILED = 4,
};

// What WM_CHECK_RESULT's lParam points to.
struct CheckOutcome {
    unsigned check = 0;              // the number the dialog gave the check when it started it
    const char16_t* text = nullptr;  // the message text (zero-terminated), for the codes with one
    // CHECK_OK only: both secure hosts took TLS with a verified certificate, and the login, if
    // one was made, ran over TLS. The account is then created with its secure settings.
    bool secure = false;
    // CHECK_OK only: the plain incoming server offered STARTTLS and the check's dialogue ran
    // over it, the certificate verified. The account then upgrades its connections too.
    bool incomingStartTls = false;
    // CHECK_OK only: the plain SMTP server offered STARTTLS on its EHLO and the check's login
    // ran over it, the certificate verified. The account then upgrades its sending too.
    bool outgoingStartTls = false;
};

// What one check reads, copied from the dialog when the check starts: a later "次へ" that
// rereads the page cannot change what a running check works with.
struct ServerCheckRequest {
    // The incoming server (POP3, or IMAP with `imap`) and the outgoing one.
    std::u16string popserver;
    std::u16string smtpserver;
    std::u16string popserverSecure;   // empty: the provider offers no secure host
    std::u16string smtpserverSecure;  // empty: the provider offers no secure host
    std::u16string popaccount;
    std::u16string password;
    bool ignoreLoginOutcome = false;  // Outlook: no login is made, the outcome would not count
    platform::HWND window = 0;        // receives WM_CHECK_RESULT
    unsigned check = 0;               // the check's number, sent back with its outcome
    std::uint16_t popPort = 110;
    std::uint16_t smtpPort = 587;
    std::uint16_t popSslPort = 995;
    std::uint16_t smtpSslPort = 465;
    // The customer chose IMAP: the incoming server is probed and logged in to by IMAP.
    bool imap = false;
    std::uint16_t imapPort = 143;
    std::uint16_t imapSslPort = 993;
    std::chrono::milliseconds timeLimit = CHECK_TIME_LIMIT;
};

// Runs one check on the calling thread and sends its one WM_CHECK_RESULT.
void ServerCheckWorker(const ServerCheckRequest& request);

// Starts ServerCheckWorker on a thread of its own with its own copy of the request; nothing
// waits for the thread.
void StartServerCheckWorker(ServerCheckRequest request);
