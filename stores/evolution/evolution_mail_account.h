#pragma once
// A mail account of evolution-data-server as three sources linked by their UIDs: the account
// ([Mail Account] IdentityUid) names its identity, the identity ([Mail Submission]
// TransportUid) names its transport, and both name the account as their [Data Source]
// Parent. What the store reads from them, and what it writes into them.

#include <string>

#include "stores/evolution/evolution_source_file.h"
#include "stores/linux_store_rules.h"

namespace stores::evolution {

// A mail account as read from its sources; the identity's and transport's values are empty
// where the account lacks that source.
struct EvolutionMailAccount {
    std::string uid;
    std::string identityUid;   // empty when the identity is missing
    std::string transportUid;  // empty when the transport is missing
    std::string name;          // the account's DisplayName
    std::string backend;       // "pop" or "imapx"
    std::string address;
    std::string fullName;
    std::string host;
    std::string user;
    std::string smtpHost;
    bool keepOnServer = false;
};

// Whether the source is a mail account this store lists and writes: one that receives over
// POP3 or IMAP, not the built-in local folders or search folders.
bool IsListedMailAccount(const EvolutionSourceFile& source);

// The values of the customer's account in the sources' terms: `name` is the DisplayName of
// the three sources; `ssl` means SSL on the alternate ports, for receiving and sending alike.
using EvolutionAccountValues = LinuxAccountValues;

// The three sources of one account, as the store is about to write them.
struct EvolutionAccountSources {
    std::string accountUid;
    std::string identityUid;
    std::string transportUid;
    EvolutionSourceFile account;
    EvolutionSourceFile identity;
    EvolutionSourceFile transport;
};

// Sets the values, the links and what makes the sources a usable account (enabled, the
// password remembered), leaving every other group and key as it is. `fresh`: the sources are
// new, so the keys Evolution's own account editor starts a new account with are set too.
void ApplyEvolutionAccountValues(EvolutionAccountSources& sources,
                                 const EvolutionAccountValues& values, bool fresh);

// Sets the transport to log on as the account does, on that port, and on that host unless
// it is empty.
void ApplyEvolutionSmtpSettings(EvolutionSourceFile& transport, const std::string& user,
                                const std::string& host, int port);

}  // namespace stores::evolution
