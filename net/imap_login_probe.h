#pragma once
// Verifies the customer's account name and password by an IMAP login (RFC 9051/3501):
// the greeting, CAPABILITY, LOGIN, LOGOUT, over TLS from the first byte, or, on a plain port,
// upgraded by STARTTLS wherever the server offers it (the certificate verified as over TLS),
// in clear only where it does not. Only a refusal of the credentials is a wrong password; silence,
// garbage, dripped or endless replies, resets and closes are a server that did not hold the
// dialogue, and every wait ends at the caller's deadline.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "net/secure_host_proof.h"

inline constexpr std::uint16_t IMAP_PORT = 143;
inline constexpr std::uint16_t IMAP_TLS_PORT = 993;

// What the login came to; the same numbers as the POP3 login's.
enum ImapLoginResult : int {
    IMAP_LOGIN_CONFIRMED = 0,    // LOGIN and LOGOUT answered OK
    IMAP_LOGIN_REFUSED = 1,      // LOGIN answered NO, or the name or password cannot be sent
    IMAP_LOGIN_NO_DIALOGUE = 2,  // anything else
};

struct ImapLogin {
    std::u16string host;
    std::uint16_t port = IMAP_PORT;
    // TLS from the first byte, verified for `host`.
    bool secure = false;
    std::u16string user;
    std::u16string password;
    // Without a login (the outcome would not count): the greeting (on a plain port also the
    // capabilities and a STARTTLS upgrade where offered) and a logout; confirmed when those
    // held.
    bool greetingOnly = false;
    // Asked before the credentials would go in clear (no TLS, no STARTTLS offered); false
    // ends the dialogue without them (IMAP_LOGIN_NO_DIALOGUE). Empty: they may.
    std::function<bool()> mayLogInClear;
    // Told, on a plain port, whether the server offers STARTTLS as soon as its capabilities
    // say so. Empty: nobody asks.
    std::function<void(bool)> toldStartTls;
    std::chrono::steady_clock::time_point deadline;
    // How long each reply may take, within the deadline.
    std::chrono::milliseconds replyWait{15000};
};

struct ImapLoginOutcome {
    int result = IMAP_LOGIN_NO_DIALOGUE;
    // How far TLS got, when the login was to run over it (from the first byte or after
    // STARTTLS).
    SecureHostProof proof;
    // In clear: the server offered STARTTLS, so the login was to run over the upgraded
    // connection and nowhere else; a failed upgrade or verification sent nothing.
    bool startTls = false;
    // mayLogInClear said no: the dialogue ended before the credentials.
    bool clearRefused = false;
};

ImapLoginOutcome ImapLoginProbe(const ImapLogin& login);
