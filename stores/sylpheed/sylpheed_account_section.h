#pragma once
// A mail account as Sylpheed and Claws Mail keep it in their accountrc: a section
// "[Account: <id>]" of keys the two programs share, with the same numbers for the protocols
// (POP3 0, IMAP 3) and the secure connections (none 0, TLS on the server's own port 1,
// STARTTLS on the plain port 2). They differ only where a SylpheedDialect says: whether the
// password stands in the section, and whether certificates that verify are taken without
// asking.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "stores/linux_account_list.h"
#include "stores/linux_store_rules.h"
#include "stores/sylpheed/sylpheed_rc_file.h"

namespace stores::sylpheed {

struct SylpheedDialect {
    bool passwordInSection = true;  // `password` in the section (Sylpheed), not elsewhere
    // `ssl_certs_auto_accept=1`: certificates that verify are taken without asking.
    bool autoAcceptCertificates = false;
};

inline constexpr SylpheedDialect kSylpheed{true, false};
inline constexpr SylpheedDialect kClawsMail{false, true};

// The section's name for an account id: "Account: 1".
std::string AccountSection(int id);
// The account id of a section's name; nothing for another section.
std::optional<int> AccountId(std::string_view section);

// The accounts that receive over POP3 or IMAP, as records keyed by their section's name;
// `broken` gets the names of account sections that cannot be read.
std::vector<LinuxAccountRecord> ListSylpheedAccounts(const SylpheedRcFile& file,
                                                     std::vector<std::string>& broken);

// The id a new account gets: one more than the highest in the file.
int NextAccountId(const SylpheedRcFile& file);

// Writes the values into the section (made when missing): what the account receives and
// sends with, its address and names, the secure settings, whether mail stays on the server,
// and for Sylpheed the password (not for an empty one: a saved one stays; for Claws Mail a
// password left in the section is emptied). Other keys of the section keep their lines.
void WriteSylpheedAccount(SylpheedRcFile& file, const std::string& section,
                          const LinuxAccountValues& values, const SylpheedDialect& dialect,
                          const std::string& password);

// The section's account is the default, every other account section that says it is
// default no longer is.
void MakeSylpheedDefault(SylpheedRcFile& file, const std::string& section);

// The account sends through `host` (its own when empty) on `port`, logging on as it
// receives.
void WriteSylpheedSmtp(SylpheedRcFile& file, const std::string& section, const std::string& host,
                       int port);

}  // namespace stores::sylpheed
