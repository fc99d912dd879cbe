#pragma once
// What every Linux mail program's store checks and computes alike: whether a text or a
// host name or a port can be kept by the program as it is, and which values the customer's
// account and its companion for the provider's old mail system are written with. A store
// adds only the rules of its own file format.

#include <optional>
#include <string>
#include <string_view>

#include "stores/new_account_settings.h"

namespace stores {

// Whether the text comes back from UTF-8 as it went in: an unpaired surrogate does not.
bool SurvivesUtf8(std::u16string_view text);

// Whether the text holds a character below U+0020 or U+007F (a line break among them).
bool HasControlCharacter(std::u16string_view text);

// A host name as DNS spells it: labels of letters, digits and hyphens, joined by dots.
bool IsPlainHostName(std::u16string_view host);

// 1 to 65535.
bool IsPort(int port);

// The customer's account (or its companion) as a Linux store writes it, in UTF-8.
struct LinuxAccountValues {
    std::string name;  // as the program shows the account
    std::string address;
    std::string fullName;
    bool imap = false;
    std::string host;  // incoming
    int port = 110;
    std::string user;
    bool ssl = false;  // TLS on the servers' own ports
    // STARTTLS on the incoming server's plain port (without ssl): the check's login ran over it.
    bool incomingStartTls = false;
    // Without `ssl`: the outgoing server upgrades by STARTTLS on its plain port.
    bool outgoingStartTls = false;
    bool keepOnServer = false;
    std::string smtpHost;
    int smtpPort = 587;
};

// The account the page's settings describe: the secure servers and ports where the check
// proved them (useSsl), else the plain ones.
LinuxAccountValues AccountValuesOf(const NewAccountSettings& settings);

// The companion account for the provider's old mail system: "old" before the account's
// name and the POP3 host, plain POP3 on port 110 whatever the page chose, the plain
// submission server.
LinuxAccountValues CompanionValuesOf(const NewAccountSettings& settings);

// The companion's name for the account settings.
std::u16string CompanionName(const NewAccountSettings& settings);

// How the stored values may be kept by the program.
struct StorableRules {
    std::u16string programName;  // "Sylpheed", in the reasons
    // Whether the password is written into a text file of lines, where a control character
    // would break the line; else only a NUL is refused (a keyring takes the rest).
    bool passwordInLine = false;
    // The longest text, in UTF-8 bytes, a value may have; 0 for no bound.
    std::size_t maxValueBytes = 0;
};

// Why the program cannot keep the settings (and the companion's when withOldAccount) as
// they are, in words for the customer; nothing when it can.
std::optional<std::u16string> UnstorableReason(const NewAccountSettings& settings,
                                               bool withOldAccount, const StorableRules& rules);

}  // namespace stores
