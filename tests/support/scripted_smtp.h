#pragma once
// The dialogue of a scripted SMTP server (scripted_server.h) that takes the check's login in
// clear: the greeting, EHLO offering AUTH, AUTH answered, QUIT. A check makes two
// connections to it: the port probe, which leaves at once, then the login.

#include <string>
#include <vector>

#include "tests/support/scripted_server.h"

namespace testing_support {

// What the check sends when it logs in as "taro" with "Taro-2026" ("\0taro\0Taro-2026" in
// base64).
inline const std::vector<std::string> kSmtpLoginSent = {"EHLO [127.0.0.1]",
                                                        "AUTH PLAIN AHRhcm8AVGFyby0yMDI2", "QUIT"};

// Answers AUTH with `authReply` ("235 …" takes the login, "535 …" refuses it).
inline std::vector<ServerStep> SmtpLoginDialogue(
    const std::string& authReply = "235 2.7.0 Authentication successful\r\n") {
    return {Send("220 smtp ready\r\n"),
            Expect(),
            Send("250-smtp\r\n250 AUTH PLAIN LOGIN\r\n"),
            Expect(),
            Send(authReply),
            Expect(),
            Send("221 Bye\r\n")};
}

// What the check sends when it logs in over STARTTLS: EHLO again over TLS.
inline const std::vector<std::string> kSmtpStartTlsLoginSent = {
    "EHLO [127.0.0.1]", "STARTTLS", "EHLO [127.0.0.1]", "AUTH PLAIN AHRhcm8AVGFyby0yMDI2", "QUIT"};

// EHLO offering STARTTLS, the upgrade (a server built with ServerTls not from the first
// byte), EHLO over TLS offering AUTH, AUTH taken, QUIT.
inline std::vector<ServerStep> SmtpStartTlsDialogue() {
    return {Send("220 smtp ready\r\n"),
            Expect(),
            Send("250-smtp\r\n250 STARTTLS\r\n"),
            Expect(),
            Send("220 Go ahead\r\n"),
            StartTls(),
            Expect(),
            Send("250-smtp\r\n250 AUTH PLAIN LOGIN\r\n"),
            Expect(),
            Send("235 2.7.0 Authentication successful\r\n"),
            Expect(),
            Send("221 Bye\r\n")};
}

}  // namespace testing_support
