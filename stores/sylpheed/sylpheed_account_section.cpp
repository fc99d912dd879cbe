/*
 * Reads and writes Sylpheed-family account sections in an accountrc held as a SylpheedRcFile.
 * AccountId maps a section name to an id, and listing turns POP3 and IMAP sections into
 * LinuxAccountRecords. The writers set keys one at a time, so the section's other keys keep their
 * lines. WriteSylpheedAccount writes a whole account and calls WriteSylpheedSmtp for its sending
 * settings.
 */
#include "stores/sylpheed/sylpheed_account_section.h"

#include <charconv>
#include <map>

namespace stores::sylpheed {

namespace {

constexpr std::string_view kAccountPrefix = "Account: ";
constexpr int kPop3 = 0;
constexpr int kImap = 3;
// Ids beyond this are no account the store takes or counts on: the next id must fit.
constexpr int kMaxAccountId = 1'000'000;
// The values of ssl_pop, ssl_imap and ssl_smtp: none, TLS on the server's own port,
// STARTTLS on the plain port.
constexpr const char* kPlain = "0";
constexpr const char* kTlsPort = "1";
constexpr const char* kStartTls = "2";

std::string ValueOr(const std::map<std::string, std::string>& values, const std::string& key) {
    const auto found = values.find(key);
    return found == values.end() ? std::string() : found->second;
}

}  // namespace

std::string AccountSection(int id) { return std::string(kAccountPrefix) + std::to_string(id); }

std::optional<int> AccountId(std::string_view section) {
    if (!section.starts_with(kAccountPrefix)) return std::nullopt;
    const std::string_view digits = section.substr(kAccountPrefix.size());
    int id = 0;
    // The whole rest must be digits within 1 to kMaxAccountId: "Account: 7" gives 7, while
    // "Account: 7x", "Account: 0", "Account: -3" and "Account: " give nothing.
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
    if (error != std::errc() || end != digits.data() + digits.size() || id < 1 ||
        id > kMaxAccountId) {
        return std::nullopt;
    }
    return id;
}

std::vector<LinuxAccountRecord> ListSylpheedAccounts(const SylpheedRcFile& file,
                                                     std::vector<std::string>& broken) {
    std::vector<LinuxAccountRecord> accounts;
    for (const std::string& section : file.SectionNames()) {
        // Sections that are not account sections are skipped; an unreadable account section is
        // named in broken and left out.
        if (!AccountId(section)) continue;
        const auto values = file.Values(section);
        if (!values) {
            broken.push_back(section);
            continue;
        }
        const std::string protocol = ValueOr(*values, "protocol");
        // A missing protocol counts as POP3; any protocol other than 0 or 3 is skipped, so such
        // accounts are never listed.
        const bool pop3 = protocol.empty() || protocol == std::to_string(kPop3);
        if (!pop3 && protocol != std::to_string(kImap)) continue;
        LinuxAccountRecord record;
        record.key = section;
        record.address = ValueOr(*values, "address");
        record.name = ValueOr(*values, "account_name");
        if (record.name.empty()) record.name = record.address;
        record.fullName = ValueOr(*values, "name");
        record.host = ValueOr(*values, "receive_server");
        record.user = ValueOr(*values, "user_id");
        record.smtpHost = ValueOr(*values, "smtp_server");
        // Only an explicit remove_mail of 0 keeps mail; a missing key counts as removing it.
        record.keepOnServer = ValueOr(*values, "remove_mail") == "0";
        accounts.push_back(std::move(record));
    }
    return accounts;
}

int NextAccountId(const SylpheedRcFile& file) {
    int highest = 0;
    for (const std::string& section : file.SectionNames()) {
        // AccountId caps ids, so the result is at most 1,000,001 and cannot overflow. With no
        // account sections it is 1, and gaps are not reused: sections 1 and 5 give 6.
        if (const std::optional<int> id = AccountId(section)) highest = std::max(highest, *id);
    }
    return highest + 1;
}

void WriteSylpheedAccount(SylpheedRcFile& file, const std::string& section,
                          const LinuxAccountValues& values, const SylpheedDialect& dialect,
                          const std::string& password) {
    // is_default is written only for a new section, so rewriting an existing account never changes
    // which account is the default.
    const bool fresh = !file.HasSection(section);
    const char* ssl = values.ssl ? kTlsPort : kPlain;
    // TLS on the server's own port wins over STARTTLS: ssl gives 1, else incomingStartTls gives 2,
    // else 0.
    const char* incomingSsl = values.ssl ? kTlsPort : values.incomingStartTls ? kStartTls : kPlain;
    const std::string port = std::to_string(values.port);
    file.Set(section, "account_name", values.name);
    if (fresh) file.Set(section, "is_default", "0");
    file.Set(section, "name", values.fullName);
    file.Set(section, "address", values.address);
    file.Set(section, "protocol", std::to_string(values.imap ? kImap : kPop3));
    file.Set(section, "receive_server", values.host);
    file.Set(section, "user_id", values.user);
    // An empty password leaves the section's password key as it is.
    if (!password.empty()) {
        if (dialect.passwordInSection) {
            file.Set(section, "password", password);
        } else if (const auto before = file.Values(section);
                   before && before->contains("password")) {
            // A password left in the section would be moved into the program's own store
            // at its start, over the one saved there.
            file.Set(section, "password", "");
        }
    }
    // Only the chosen protocol's keys are written; keys of the other protocol left from before
    // stay.
    if (values.imap) {
        file.Set(section, "set_imapport", "1");
        file.Set(section, "imap_port", port);
        file.Set(section, "ssl_imap", incomingSsl);
    } else {
        file.Set(section, "set_popport", "1");
        file.Set(section, "pop_port", port);
        file.Set(section, "ssl_pop", incomingSsl);
        // Fetched mail stays on the server, or leaves it at once.
        file.Set(section, "remove_mail", values.keepOnServer ? "0" : "1");
        file.Set(section, "message_leave_time", "0");
    }
    file.Set(section, "smtp_server", values.smtpHost);
    file.Set(section, "ssl_smtp", values.outgoingStartTls ? kStartTls : ssl);
    // The empty host keeps the smtp_server just set; this call writes the port and the login
    // settings.
    WriteSylpheedSmtp(file, section, "", values.smtpPort);
    if (dialect.autoAcceptCertificates) file.Set(section, "ssl_certs_auto_accept", "1");
}

void MakeSylpheedDefault(SylpheedRcFile& file, const std::string& section) {
    for (const std::string& other : file.SectionNames()) {
        if (other == section || !AccountId(other)) continue;
        const auto values = file.Values(other);
        // A section that cannot be read keeps its bytes.
        if (values && ValueOr(*values, "is_default") != "0" && values->contains("is_default")) {
            file.Set(other, "is_default", "0");
        }
    }
    file.Set(section, "is_default", "1");
}

void WriteSylpheedSmtp(SylpheedRcFile& file, const std::string& section, const std::string& host,
                       int port) {
    // An empty host leaves smtp_server as it stands.
    if (!host.empty()) file.Set(section, "smtp_server", host);
    file.Set(section, "set_smtpport", "1");
    file.Set(section, "smtp_port", std::to_string(port));
    // Empty: the receiving login and password.
    file.Set(section, "use_smtp_auth", "1");
    file.Set(section, "smtp_user_id", "");
    file.Set(section, "smtp_password", "");
}

}  // namespace stores::sylpheed
