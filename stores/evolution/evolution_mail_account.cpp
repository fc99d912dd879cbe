/*
 * Writes a customer's account values into the three key files of an Evolution mail account, and
 * decides which sources count as listed accounts. ApplyEvolutionAccountValues fills the account,
 * the identity and the transport in turn, linking them by the UIDs held in
 * EvolutionAccountSources. It hands the transport's login to ApplyEvolutionSmtpSettings, which can
 * also be called alone to change only the outgoing server. Only the keys named here are written;
 * every other group and key already in a source stays as it was.
 */
#include "stores/evolution/evolution_mail_account.h"

namespace stores::evolution {

namespace {

constexpr const char* kDataSource = "Data Source";
constexpr const char* kMailAccount = "Mail Account";
constexpr const char* kMailIdentity = "Mail Identity";
constexpr const char* kMailSubmission = "Mail Submission";
constexpr const char* kMailTransport = "Mail Transport";
constexpr const char* kAuthentication = "Authentication";
constexpr const char* kSecurity = "Security";
constexpr const char* kPopBackend = "Pop Backend";

// [Security] Method: any other word means no encryption, a missing key STARTTLS.
constexpr const char* kNoEncryption = "none";
constexpr const char* kSslOnAlternatePort = "ssl-on-alternate-port";
constexpr const char* kStartTlsOnStandardPort = "starttls-on-standard-port";

void SetDataSource(EvolutionSourceFile& source, const std::string& name,
                   const std::string& parent) {
    source.Set(kDataSource, "DisplayName", name);
    source.SetBool(kDataSource, "Enabled", true);
    source.Set(kDataSource, "Parent", parent);
}

}  // namespace

// A source with no [Mail Account] BackendName, or with any other backend, is not listed. The
// comparison is exact, so a differently cased name does not match.
bool IsListedMailAccount(const EvolutionSourceFile& source) {
    const std::optional<std::string> backend = source.Get(kMailAccount, "BackendName");
    return backend && (*backend == "pop" || *backend == "imapx");
}

void ApplyEvolutionAccountValues(EvolutionAccountSources& s, const EvolutionAccountValues& values,
                                 bool fresh) {
    // When ssl is set, this one word serves both directions. Otherwise each direction chooses
    // STARTTLS from its own flag or falls back to none. For example, ssl=false,
    // incomingStartTls=true and outgoingStartTls=false give the account starttls-on-standard-port
    // and the transport none.
    const char* security = values.ssl ? kSslOnAlternatePort : kNoEncryption;

    // The account is the top source, so its Parent is set empty; the identity and the transport
    // name the account's UID as their Parent.
    SetDataSource(s.account, values.name, "");
    s.account.Set(kMailAccount, "BackendName", values.imap ? "imapx" : "pop");
    s.account.Set(kMailAccount, "IdentityUid", s.identityUid);
    // Written only for new sources, so rewriting an existing account leaves whatever values these
    // two keys already had.
    if (fresh) {
        s.account.SetBool(kMailAccount, "NeedsInitialSetup", true);
        s.account.SetBool(kMailAccount, "Builtin", false);
    }
    s.account.Set(kAuthentication, "Host", values.host);
    s.account.SetInt(kAuthentication, "Port", values.port);
    s.account.Set(kAuthentication, "User", values.user);
    // The plain password login (USER/PASS, LOGIN).
    s.account.Set(kAuthentication, "Method", "none");
    s.account.SetBool(kAuthentication, "RememberPassword", true);
    s.account.Set(kSecurity, "Method",
                  !values.ssl && values.incomingStartTls ? kStartTlsOnStandardPort : security);
    // KeepOnServer is written only for POP; an account switched to IMAP keeps any earlier value of
    // it in the file.
    if (!values.imap) s.account.SetBool(kPopBackend, "KeepOnServer", values.keepOnServer);

    SetDataSource(s.identity, values.name, s.accountUid);
    s.identity.Set(kMailIdentity, "Address", values.address);
    s.identity.Set(kMailIdentity, "Name", values.fullName);
    s.identity.Set(kMailSubmission, "TransportUid", s.transportUid);
    if (fresh) s.identity.SetBool(kMailSubmission, "UseSentFolder", true);

    SetDataSource(s.transport, values.name, s.accountUid);
    s.transport.Set(kMailTransport, "BackendName", "smtp");
    // The transport logs on with the incoming user name. An empty smtpHost leaves the transport's
    // Host key as it already was.
    ApplyEvolutionSmtpSettings(s.transport, values.user, values.smtpHost, values.smtpPort);
    s.transport.SetBool(kAuthentication, "RememberPassword", true);
    s.transport.Set(kSecurity, "Method",
                    !values.ssl && values.outgoingStartTls ? kStartTlsOnStandardPort : security);
}

void ApplyEvolutionSmtpSettings(EvolutionSourceFile& transport, const std::string& user,
                                const std::string& host, int port) {
    // An empty host is skipped rather than written, so a caller changing only the port can pass an
    // empty host.
    if (!host.empty()) transport.Set(kAuthentication, "Host", host);
    transport.SetInt(kAuthentication, "Port", port);
    transport.Set(kAuthentication, "User", user);
    transport.Set(kAuthentication, "Method", "PLAIN");
}

}  // namespace stores::evolution
