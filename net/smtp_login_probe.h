#pragma once
// Verifies that the provider's outgoing server takes the customer's login (RFC 5321, 4954):
// the greeting, EHLO, AUTH PLAIN (or LOGIN where PLAIN is not offered), QUIT; no mail is
// sent. Over TLS from the first byte, or, on a plain port, upgraded by STARTTLS wherever
// EHLO offers it (the certificate verified as over TLS), in clear only where it does not.
// Only a refusal of the credentials (535) is a wrong password; silence, garbage, dripped or
// endless replies, resets and closes are a server that did not hold the dialogue, and every
// wait ends at the caller's deadline.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "net/secure_host_proof.h"

inline constexpr std::uint16_t SMTP_SUBMISSION_PORT = 587;

// What the login came to; the first three are the same numbers as the POP3 login's.
enum SmtpLoginResult : int {
    SMTP_LOGIN_CONFIRMED = 0,    // AUTH answered 235
    SMTP_LOGIN_REFUSED = 1,      // AUTH answered 535, or the name or password cannot be sent
    SMTP_LOGIN_NO_DIALOGUE = 2,  // anything else
    // EHLO offered no AUTH mechanism the check knows (PLAIN, LOGIN): the server held the
    // dialogue, no credentials were sent.
    SMTP_LOGIN_NOT_OFFERED = 3,
};

struct SmtpLogin {
    std::u16string host;
    std::uint16_t port = SMTP_SUBMISSION_PORT;
    // TLS from the first byte, verified for `host`.
    bool secure = false;
    std::u16string user;
    std::u16string password;
    // Asked before the credentials would go in clear (no TLS, no STARTTLS offered); false
    // ends the dialogue without them (SMTP_LOGIN_NO_DIALOGUE). Empty: they may.
    std::function<bool()> mayLogInClear;
    // Told once, as soon as it is known, whether the server offers STARTTLS: after the first
    // EHLO, or (false) when the dialogue ends before it. Empty: nobody asks.
    std::function<void(bool)> toldStartTls;
    std::chrono::steady_clock::time_point deadline;
    // How long each reply may take, within the deadline.
    std::chrono::milliseconds replyWait{15000};
};

struct SmtpLoginOutcome {
    int result = SMTP_LOGIN_NO_DIALOGUE;
    // How far TLS got, when the login was to run over it (from the first byte or after
    // STARTTLS).
    SecureHostProof proof;
    // In clear: EHLO offered STARTTLS, so the login was to run over the upgraded connection
    // and nowhere else; a failed upgrade or verification sent nothing.
    bool startTls = false;
    // mayLogInClear said no: the dialogue ended before the credentials.
    bool clearRefused = false;
};

SmtpLoginOutcome SmtpLoginProbe(const SmtpLogin& login);
