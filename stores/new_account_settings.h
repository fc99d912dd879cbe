#pragma once
// Everything a store (account_manager.h) needs to create the customer's account. The
// account creation builds a fresh record for each creation; the stores only read it.

#include <string>

inline constexpr int INCOMING_POP3 = 0;
inline constexpr int INCOMING_IMAP = 1;

// Which host and port a store takes:
//                  useSsl = 0                           useSsl = 1
//   incoming host  popServer / imapServer               popServerSecure / imapServerSecure
//   incoming port  popPort / imapPort                   popSslPort / imapSslPort
//   outgoing host  smtpServer                           smtpServerSecure
//   outgoing port  smtpSubmissionPort                   smtpSslPort
struct NewAccountSettings {
    std::u16string accountName;
    std::u16string email;
    std::u16string displayName;
    std::u16string popServer;
    std::u16string popServerSecure;
    std::u16string imapServer;
    std::u16string imapServerSecure;
    std::u16string smtpServer;
    std::u16string smtpServerSecure;
    std::u16string userName;  // POP3 or IMAP login
    std::u16string password;
    int popPort = 110;
    int popSslPort = 995;
    int imapPort = 143;
    int imapSslPort = 993;
    int smtpSubmissionPort = 587;
    int smtpSslPort = 465;
    int smtpAuth = 0;  // nonzero: the SMTP server wants the incoming server's login
    int incomingProtocol = INCOMING_POP3;
    int useSsl = 0;
    // Nonzero (with useSsl 0): the plain incoming server offered STARTTLS and the check's
    // login ran over it; the account upgrades its incoming connections too.
    int incomingStartTls = 0;
    // Nonzero (with useSsl 0): the plain SMTP server offered STARTTLS on port 587 and the
    // check's login ran over it; the account upgrades its sending too.
    int outgoingStartTls = 0;
    int leaveOnServer = 0;  // nonzero: leave a copy of fetched messages on the server
};
