#include "stores/thunderbird/thunderbird_accounts.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace stores::thunderbird {
namespace {

// The preference names that hold the account list, the default account, the Local Folders server,
// the last account number, the outgoing server list and the default outgoing server.
constexpr std::string_view kAccounts = "mail.accountmanager.accounts";
constexpr std::string_view kDefaultAccount = "mail.accountmanager.defaultaccount";
constexpr std::string_view kLocalFolders = "mail.accountmanager.localfoldersserver";
constexpr std::string_view kLastAccountKey = "mail.account.lastKey";
constexpr std::string_view kSmtpServers = "mail.smtpservers";
constexpr std::string_view kDefaultSmtp = "mail.smtp.defaultserver";
// How often Thunderbird's own account setup has a new account check for mail, in minutes.
constexpr int kCheckMinutes = 10;
constexpr std::string_view kIdentityBranch = "mail.identity.";

// Values written to authMethod and to socketType / try_ssl; SetServer and SetSmtp pick one of the
// three socket values.
constexpr int kAuthPlainPassword = 3;
constexpr int kSocketPlain = 0;
constexpr int kSocketStartTls = 2;
constexpr int kSocketTls = 3;

// Build "<branch>.<key>.<item>" names, e.g. Server("server2", "port") gives
// "mail.server.server2.port".
std::string Account(std::string_view key, std::string_view item) {
    return "mail.account." + std::string(key) + "." + std::string(item);
}
std::string Server(std::string_view key, std::string_view item) {
    return "mail.server." + std::string(key) + "." + std::string(item);
}
std::string Identity(std::string_view key, std::string_view item) {
    return "mail.identity." + std::string(key) + "." + std::string(item);
}
std::string Smtp(std::string_view key, std::string_view item) {
    return "mail.smtpserver." + std::string(key) + "." + std::string(item);
}

// The items of a comma list, spaces around them dropped, empty ones left out.
std::vector<std::string> ListItems(const std::optional<std::string>& list) {
    std::vector<std::string> items;
    if (!list) return items;
    std::size_t from = 0;
    // The loop runs while `from` equals size() too, so a list ending in "," still passes once more
    // and yields an empty item, which is dropped. Example: " a, ,b,a" gives {"a", "b"}; duplicates
    // keep their first place.
    while (from <= list->size()) {
        std::size_t to = list->find(',', from);
        if (to == std::string::npos) to = list->size();
        std::string item = list->substr(from, to - from);
        // For an all-space item find_first_not_of returns npos, so the whole item is erased;
        // find_last_not_of then returns npos and npos + 1 wraps to 0, leaving it empty.
        item.erase(0, item.find_first_not_of(' '));
        item.erase(item.find_last_not_of(' ') + 1);
        if (!item.empty() && std::find(items.begin(), items.end(), item) == items.end()) {
            items.push_back(std::move(item));
        }
        from = to + 1;
    }
    return items;
}

// Joins with "," and no spaces; an empty vector gives "".
std::string JoinItems(const std::vector<std::string>& items) {
    std::string list;
    for (const std::string& item : items) list += (list.empty() ? "" : ",") + item;
    return list;
}

// A missing or non-string preference reads as "".
std::string StringOrEmpty(const ThunderbirdPrefs& prefs, const std::string& name) {
    return prefs.GetString(name).value_or("");
}

// The number of "<stem><digits>" (a whole key, as in a list), or -1.
int NumberOf(std::string_view key, std::string_view stem) {
    // At most nine digits, so `number` cannot pass 999999999 and stays within int. Example:
    // NumberOf("server12", "server") is 12; "server", "serverX" and "server1234567890" give -1.
    if (!key.starts_with(stem) || key.size() == stem.size() || key.size() - stem.size() > 9) {
        return -1;
    }
    int number = 0;
    for (const char c : key.substr(stem.size())) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return -1;
        number = number * 10 + (c - '0');
    }
    return number;
}

// The keys "<stem><digits>" that some preference "<branch><stem><digits>.<item>" uses.
std::set<std::string> KeysInNames(const ThunderbirdPrefs& prefs, std::string_view branch,
                                  std::string_view stem) {
    // Names() is queried with "<branch><stem>", e.g. "mail.server.server", and the key is what
    // lies between the branch and the next dot; keys such as "serverX" or "server" with no digits
    // are dropped by NumberOf.
    std::set<std::string> keys;
    for (const std::string& name : prefs.Names(std::string(branch) + std::string(stem))) {
        const std::size_t dot = name.find('.', branch.size());
        if (dot == std::string::npos) continue;
        std::string key = name.substr(branch.size(), dot - branch.size());
        if (NumberOf(key, stem) >= 0) keys.insert(std::move(key));
    }
    return keys;
}

// The keys that the values of the preferences "<branch>*.<item>" name, as comma lists.
std::vector<std::string> KeysInValues(const ThunderbirdPrefs& prefs, std::string_view branch,
                                      std::string_view item) {
    // Only names ending in ".<item>" count, and each value is split as a comma list, so
    // "mail.account.account1.identities" = "id1,id3" adds both id1 and id3.
    std::vector<std::string> keys;
    const std::string ending = "." + std::string(item);
    for (const std::string& name : prefs.Names(branch)) {
        if (!name.ends_with(ending)) continue;
        for (std::string& key : ListItems(prefs.GetString(name))) keys.push_back(std::move(key));
    }
    return keys;
}

// The next number after every one in use: by a preference of the key, or named by another
// (`references`), so that no broken reference comes to point at the new key.
int NextNumber(const ThunderbirdPrefs& prefs, std::string_view branch, std::string_view stem,
               const std::vector<std::string>& references) {
    // Starts at 0, so with no keys in use the first number is 1; references that do not match
    // "<stem><digits>" (including "") give -1 and change nothing.
    int highest = 0;
    for (const std::string& key : KeysInNames(prefs, branch, stem)) {
        highest = std::max(highest, NumberOf(key, stem));
    }
    for (const std::string& key : references) highest = std::max(highest, NumberOf(key, stem));
    return highest + 1;
}

// Also past mail.account.lastKey, so a number already handed out stays unused. Example: list
// "account1,account3", default "account1", lastKey 5 gives account6.
int NextAccountNumber(const ThunderbirdPrefs& prefs) {
    std::vector<std::string> references = ListItems(prefs.GetString(kAccounts));
    references.push_back(StringOrEmpty(prefs, std::string(kDefaultAccount)));
    return std::max(NextNumber(prefs, "mail.account.", "account", references),
                    prefs.GetInt(kLastAccountKey).value_or(0) + 1);
}

int NextServerNumber(const ThunderbirdPrefs& prefs) {
    std::vector<std::string> references = KeysInValues(prefs, "mail.account.", "server");
    references.push_back(StringOrEmpty(prefs, std::string(kLocalFolders)));
    return NextNumber(prefs, "mail.server.", "server", references);
}

int NextIdentityNumber(const ThunderbirdPrefs& prefs) {
    return NextNumber(prefs, kIdentityBranch, "id",
                      KeysInValues(prefs, "mail.account.", "identities"));
}

// The outgoing servers that identities name, the listed ones and the default one all count, so a
// new smtpN never matches a stale reference.
int NextSmtpNumber(const ThunderbirdPrefs& prefs) {
    std::vector<std::string> references = KeysInValues(prefs, kIdentityBranch, "smtpServer");
    for (std::string& key : ListItems(prefs.GetString(kSmtpServers))) {
        references.push_back(std::move(key));
    }
    references.push_back(StringOrEmpty(prefs, std::string(kDefaultSmtp)));
    return NextNumber(prefs, "mail.smtpserver.", "smtp", references);
}

// Whether a server keeps its mail in `folder` ("[ProfD]<path>"): by its place in the profile
// (directory-rel), or by its full path (directory, which Thunderbird also writes) ending in
// the same folders.
bool FolderTaken(const ThunderbirdPrefs& prefs, const std::string& folder) {
    // Example: "[ProfD]Mail/pop.example.com" gives the tail "/Mail/pop.example.com", which an
    // absolute directory path ending the same way also matches.
    const std::string tail = "/" + folder.substr(folder.find(']') + 1);
    for (const std::string& name : prefs.Names("mail.server.")) {
        if (name.ends_with(".directory-rel") && prefs.GetString(name) == folder) return true;
        if (name.ends_with(".directory") && StringOrEmpty(prefs, name).ends_with(tail)) {
            return true;
        }
    }
    return false;
}

std::string UniqueFolder(const ThunderbirdPrefs& prefs, const std::string& folder) {
    if (!FolderTaken(prefs, folder)) return folder;
    // Tries "-1", "-2", … until one is free, e.g. "[ProfD]ImapMail/imap.example.com-1"; each try
    // scans every mail.server preference.
    for (int n = 1;; ++n) {
        std::string candidate = folder + "-" + std::to_string(n);
        if (!FolderTaken(prefs, candidate)) return candidate;
    }
}

// A server's name as the mail folder's name takes it: letters, digits, hyphens and dots
// between labels. Anything else ("/", "..") would lead the folder out of the profile.
bool PlainHostName(const std::string& host) {
    // Rejecting a leading or trailing dot and ".." keeps names such as "." or ".." out, which the
    // character check alone would let through.
    if (host.empty() || host.front() == '.' || host.back() == '.') return false;
    if (host.find("..") != std::string::npos) return false;
    return std::all_of(host.begin(), host.end(),
                       [](unsigned char c) { return std::isalnum(c) || c == '-' || c == '.'; });
}

// Why the values cannot be written, or nullopt.
std::optional<std::string> Unstorable(const ThunderbirdAccountValues& values) {
    // Checks run in this order and the first failure's message is returned: a NUL in any of the
    // six texts, then either port outside 1–65535, then either host name failing PlainHostName.
    for (const std::string* text : {&values.name, &values.email, &values.fullName,
                                    &values.incomingHost, &values.userName, &values.smtpHost}) {
        if (text->find('\0') != std::string::npos) return "値に NUL 文字は使えません";
    }
    for (const int port : {values.incomingPort, values.smtpPort}) {
        if (port < 1 || port > 65535) return "ポート番号は 1 から 65535 の間で指定してください";
    }
    for (const std::string* host : {&values.incomingHost, &values.smtpHost}) {
        if (!PlainHostName(*host))
            return "サーバー名に使えるのは英字、数字、\"-\" と \".\" だけです";
    }
    return std::nullopt;
}

// The keys of the identities that have a preference, Thunderbird's defaults ("default") left
// out.
std::set<std::string> IdentityKeys(const ThunderbirdPrefs& prefs) {
    std::set<std::string> keys;
    for (const std::string& name : prefs.Names(kIdentityBranch)) {
        const std::size_t dot = name.find('.', kIdentityBranch.size());
        if (dot == std::string::npos) continue;
        std::string key = name.substr(kIdentityBranch.size(), dot - kIdentityBranch.size());
        if (key != "default") keys.insert(std::move(key));
    }
    return keys;
}

// Sets one preference after another and keeps the first error; after it, sets nothing.
class PrefsChange {
  public:
    // before_ is a full copy taken at construction, so the change must be built before its first
    // Set.
    explicit PrefsChange(ThunderbirdPrefs& prefs) : prefs_(prefs), before_(prefs) {}

    // Each Set writes into prefs_ at once, so later reads of the same prefs within the change see
    // earlier Sets; after the first error every later Set is skipped.
    void Set(std::string_view name, const PrefValue& value) {
        if (!error_) error_ = prefs_.Set(name, value);
    }
    // The first error, after which the preferences are as they were before the change.
    std::optional<PrefsError> Finish() {
        // Restores the copy so that a change that failed part way leaves no partial account;
        // without an error the Sets already made stay.
        if (error_) prefs_ = before_;
        return error_;
    }

  private:
    ThunderbirdPrefs& prefs_;
    const ThunderbirdPrefs before_;
    std::optional<PrefsError> error_;
};

// IMAP mail goes under ImapMail, POP3 under Mail, in a folder named after the incoming host;
// PlainHostName in Unstorable keeps that folder inside the profile.
std::string FolderFor(const ThunderbirdAccountValues& values) {
    return (values.type == IncomingType::kImap ? "[ProfD]ImapMail/" : "[ProfD]Mail/") +
           values.incomingHost;
}

void SetServer(PrefsChange& change, const ThunderbirdPrefs& prefs, const std::string& key,
               const ThunderbirdAccountValues& values) {
    // The display name falls back to the address, matching how ListThunderbirdAccounts names an
    // account without one.
    const std::string name = values.name.empty() ? values.email : values.name;
    change.Set(Server(key, "hostname"), values.incomingHost);
    change.Set(Server(key, "port"), values.incomingPort);
    change.Set(Server(key, "type"), values.type == IncomingType::kImap ? "imap" : "pop3");
    change.Set(Server(key, "userName"), values.userName);
    // Thunderbird connects to these, when set, instead of the two above.
    if (prefs.GetString(Server(key, "realhostname"))) {
        change.Set(Server(key, "realhostname"), values.incomingHost);
    }
    if (prefs.GetString(Server(key, "realuserName"))) {
        change.Set(Server(key, "realuserName"), values.userName);
    }
    // TLS takes precedence over STARTTLS: tls=true gives kSocketTls whatever incomingStartTls is;
    // both false gives kSocketPlain.
    change.Set(Server(key, "socketType"), values.tls                ? kSocketTls
                                          : values.incomingStartTls ? kSocketStartTls
                                                                    : kSocketPlain);
    change.Set(Server(key, "authMethod"), kAuthPlainPassword);
    change.Set(Server(key, "name"), name);
    // As Thunderbird's own account setup leaves a new account: it checks for mail at start
    // and every ten minutes, and a POP3 account downloads what it finds, so that the mail
    // waiting on the server is in the inbox at the first start.
    change.Set(Server(key, "login_at_startup"), true);
    change.Set(Server(key, "check_new_mail"), true);
    change.Set(Server(key, "check_time"), kCheckMinutes);
    // download_on_biff and leave_on_server are written only for POP3; an IMAP account gets
    // neither.
    if (values.type == IncomingType::kPop3) {
        change.Set(Server(key, "download_on_biff"), true);
        change.Set(Server(key, "leave_on_server"), values.leaveOnServer);
    }
}

void SetIdentity(PrefsChange& change, const std::string& key, const std::string& smtpKey,
                 const ThunderbirdAccountValues& values) {
    change.Set(Identity(key, "fullName"), values.fullName);
    change.Set(Identity(key, "useremail"), values.email);
    change.Set(Identity(key, "smtpServer"), smtpKey);
    change.Set(Identity(key, "valid"), true);
}

void SetSmtp(PrefsChange& change, const std::string& key, const ThunderbirdAccountValues& values) {
    // The outgoing login is the incoming user name; the outgoing server's socket value follows
    // outgoingStartTls, not incomingStartTls.
    change.Set(Smtp(key, "hostname"), values.smtpHost);
    change.Set(Smtp(key, "port"), values.smtpPort);
    change.Set(Smtp(key, "username"), values.userName);
    change.Set(Smtp(key, "authMethod"), kAuthPlainPassword);
    // The outgoing server keeps its socket type under this older name.
    change.Set(Smtp(key, "try_ssl"), values.tls                ? kSocketTls
                                     : values.outgoingStartTls ? kSocketStartTls
                                                               : kSocketPlain);
}

void Append(PrefsChange& change, const ThunderbirdPrefs& prefs, std::string_view listName,
            const std::string& key) {
    // The rewritten list is normalised by ListItems: spaces, empty items and repeated keys already
    // in it are dropped before `key` is added at the end.
    std::vector<std::string> items = ListItems(prefs.GetString(listName));
    items.push_back(key);
    change.Set(listName, JoinItems(items));
}

// Whether an identity other than `identityKey` sends through the default outgoing server,
// having none of its own.
bool OthersSendThroughDefault(const ThunderbirdPrefs& prefs, const std::string& identityKey) {
    for (const std::string& key : IdentityKeys(prefs)) {
        if (key == identityKey) continue;
        if (StringOrEmpty(prefs, Identity(key, "smtpServer")).empty()) return true;
    }
    return false;
}

// The account becomes the default; its outgoing server the default one too, unless another
// identity sends through that, which would then send through this account's.
void MakeDefault(PrefsChange& change, const ThunderbirdPrefs& prefs, const std::string& accountKey,
                 const std::string& identityKey, const std::string& smtpKey) {
    // The default account is always set; only the default outgoing server depends on the check
    // below.
    change.Set(kDefaultAccount, accountKey);
    const std::vector<std::string> smtpServers = ListItems(prefs.GetString(kSmtpServers));
    const std::optional<std::string> current = prefs.GetString(kDefaultSmtp);
    const bool currentListed =
        current && std::find(smtpServers.begin(), smtpServers.end(), *current) != smtpServers.end();
    // Example: the default is smtp1 and listed, and id2 has no smtpServer of its own, so it sends
    // through smtp1; smtp1 stays the default. If no other identity lacks one, or the default is
    // unset or unlisted, smtpKey becomes the default.
    if (!currentListed || !OthersSendThroughDefault(prefs, identityKey)) {
        change.Set(kDefaultSmtp, smtpKey);
    }
}

// True only when the named Local Folders server exists with type "none"; a name pointing at a
// missing or mail server is false.
bool HasLocalFolders(const ThunderbirdPrefs& prefs) {
    const std::optional<std::string> server = prefs.GetString(kLocalFolders);
    return server && prefs.GetString(Server(*server, "type")) == "none";
}

// The server of a listed Local Folders account ("none"), or "".
std::string ListedLocalFolders(const ThunderbirdPrefs& prefs) {
    for (const std::string& account : ListItems(prefs.GetString(kAccounts))) {
        const std::string server = StringOrEmpty(prefs, Account(account, "server"));
        if (!server.empty() && prefs.GetString(Server(server, "type")) == "none") return server;
    }
    return "";
}

// Names Local Folders as the profile's, adding the account when the profile has none.
void EnsureLocalFolders(PrefsChange& change, const ThunderbirdPrefs& prefs,
                        const std::string& accountKey, const std::string& serverKey) {
    // Three cases: a valid Local Folders server is kept; a listed account with a "none" server is
    // named as Local Folders; otherwise a new account and server are added.
    if (HasLocalFolders(prefs)) return;
    if (const std::string listed = ListedLocalFolders(prefs); !listed.empty()) {
        change.Set(kLocalFolders, listed);
        return;
    }
    // The new Local Folders account gets no identities, so ListThunderbirdAccounts never lists it
    // as a mail account.
    change.Set(Account(accountKey, "server"), serverKey);
    change.Set(Server(serverKey, "hostname"), "Local Folders");
    change.Set(Server(serverKey, "name"), "Local Folders");
    change.Set(Server(serverKey, "type"), "none");
    change.Set(Server(serverKey, "userName"), "nobody");
    change.Set(Server(serverKey, "directory-rel"),
               UniqueFolder(prefs, "[ProfD]Mail/Local Folders"));
    // Reads the list live, so when called from CreateThunderbirdAccount it already holds the new
    // mail account and Local Folders goes after it.
    Append(change, prefs, kAccounts, accountKey);
    change.Set(kLocalFolders, serverKey);
}

// Whether an identity other than `identityKey` sends through the outgoing server `smtpKey`.
bool SmtpShared(const ThunderbirdPrefs& prefs, const std::string& smtpKey,
                const std::string& identityKey) {
    // An identity with no smtpServer of its own counts as sending through the default outgoing
    // server.
    const std::string defaultSmtp = StringOrEmpty(prefs, std::string(kDefaultSmtp));
    for (const std::string& key : IdentityKeys(prefs)) {
        if (key == identityKey) continue;
        std::string sendsThrough = StringOrEmpty(prefs, Identity(key, "smtpServer"));
        if (sendsThrough.empty()) sendsThrough = defaultSmtp;
        if (sendsThrough == smtpKey) return true;
    }
    return false;
}

}  // namespace

// Accounts are skipped without a server, with a server type other than "pop3" or "imap" (such as
// Local Folders), without a host name, without identities or without an address; the order is that
// of mail.accountmanager.accounts.
std::vector<ThunderbirdAccount> ListThunderbirdAccounts(const ThunderbirdPrefs& prefs) {
    std::vector<ThunderbirdAccount> accounts;
    const std::vector<std::string> smtpServers = ListItems(prefs.GetString(kSmtpServers));
    for (const std::string& accountKey : ListItems(prefs.GetString(kAccounts))) {
        ThunderbirdAccount account;
        account.accountKey = accountKey;
        account.serverKey = StringOrEmpty(prefs, Account(accountKey, "server"));
        if (account.serverKey.empty()) continue;
        const std::optional<std::string> type = prefs.GetString(Server(account.serverKey, "type"));
        if (type == "pop3") {
            account.type = IncomingType::kPop3;
        } else if (type == "imap") {
            account.type = IncomingType::kImap;
        } else {
            continue;
        }
        // The real host name and user name, when set, are the ones reported, since SetServer keeps
        // both pairs in step.
        account.hostname = StringOrEmpty(prefs, Server(account.serverKey, "realhostname"));
        if (account.hostname.empty()) {
            account.hostname = StringOrEmpty(prefs, Server(account.serverKey, "hostname"));
        }
        if (account.hostname.empty()) continue;
        account.userName = StringOrEmpty(prefs, Server(account.serverKey, "realuserName"));
        if (account.userName.empty()) {
            account.userName = StringOrEmpty(prefs, Server(account.serverKey, "userName"));
        }
        account.name = StringOrEmpty(prefs, Server(account.serverKey, "name"));
        // A missing port reads as 0 and a missing leave_on_server as false.
        account.port = prefs.GetInt(Server(account.serverKey, "port")).value_or(0);
        account.leaveOnServer =
            prefs.GetBool(Server(account.serverKey, "leave_on_server")).value_or(false);

        const std::vector<std::string> identities =
            ListItems(prefs.GetString(Account(accountKey, "identities")));
        if (identities.empty()) continue;
        // Only the first identity is read; the others are left as they are.
        account.identityKey = identities.front();
        account.email = StringOrEmpty(prefs, Identity(account.identityKey, "useremail"));
        if (account.email.empty()) continue;
        account.fullName = StringOrEmpty(prefs, Identity(account.identityKey, "fullName"));
        if (account.name.empty()) account.name = account.email;

        // Without its own outgoing server the identity uses the default one; a key not in
        // mail.smtpservers is cleared, so an empty smtpKey means no usable outgoing server and
        // smtpHostname stays empty.
        account.smtpKey = StringOrEmpty(prefs, Identity(account.identityKey, "smtpServer"));
        if (account.smtpKey.empty())
            account.smtpKey = StringOrEmpty(prefs, std::string(kDefaultSmtp));
        if (std::find(smtpServers.begin(), smtpServers.end(), account.smtpKey) ==
            smtpServers.end()) {
            account.smtpKey.clear();
        }
        if (!account.smtpKey.empty()) {
            account.smtpHostname = StringOrEmpty(prefs, Smtp(account.smtpKey, "hostname"));
        }
        accounts.push_back(std::move(account));
    }
    return accounts;
}

CreatedAccount CreateThunderbirdAccount(ThunderbirdPrefs& prefs,
                                        const ThunderbirdAccountValues& values, bool makeDefault) {
    // Checked before any key is chosen, so invalid values leave prefs untouched and the returned
    // key is empty.
    if (const std::optional<std::string> why = Unstorable(values)) {
        return {"", PrefsError{prefs.File(), 0, *why}};
    }
    // Counted before the change, so the first mail account of a profile always becomes the
    // default, whatever makeDefault says.
    const bool hadMailAccount = !ListThunderbirdAccounts(prefs).empty();
    // All four keys and the folder are chosen from the preferences as they were before this
    // change, so a Set below cannot shift them.
    const int accountNumber = NextAccountNumber(prefs);
    const int serverNumber = NextServerNumber(prefs);
    const std::string accountKey = "account" + std::to_string(accountNumber);
    const std::string serverKey = "server" + std::to_string(serverNumber);
    const std::string identityKey = "id" + std::to_string(NextIdentityNumber(prefs));
    const std::string smtpKey = "smtp" + std::to_string(NextSmtpNumber(prefs));
    const std::string folder = UniqueFolder(prefs, FolderFor(values));

    // From here every Set writes into prefs at once, so Append, EnsureLocalFolders and MakeDefault
    // read the preferences with the new account already in them.
    PrefsChange change(prefs);
    change.Set(Account(accountKey, "identities"), identityKey);
    change.Set(Account(accountKey, "server"), serverKey);
    SetIdentity(change, identityKey, smtpKey, values);
    SetServer(change, prefs, serverKey, values);
    change.Set(Server(serverKey, "directory-rel"), folder);
    SetSmtp(change, smtpKey, values);
    Append(change, prefs, kSmtpServers, smtpKey);
    Append(change, prefs, kAccounts, accountKey);
    // Local Folders, when they are added, take the numbers after the account's.
    const std::string localAccount = "account" + std::to_string(accountNumber + 1);
    EnsureLocalFolders(change, prefs, localAccount, "server" + std::to_string(serverNumber + 1));
    // Reads the live preferences: the Local Folders account's server exists only if
    // EnsureLocalFolders added it just now.
    const bool addedLocalFolders = prefs.GetString(Account(localAccount, "server")).has_value();
    // lastKey follows the highest account number this call used: 4, or 5 when Local Folders was
    // added.
    change.Set(kLastAccountKey, addedLocalFolders ? accountNumber + 1 : accountNumber);
    if (makeDefault || !hadMailAccount)
        MakeDefault(change, prefs, accountKey, identityKey, smtpKey);
    // On failure Finish has already restored prefs, and the empty key marks that nothing was
    // created.
    if (std::optional<PrefsError> error = change.Finish()) return {"", std::move(error)};
    return {accountKey, std::nullopt};
}

std::optional<PrefsError> OverwriteThunderbirdAccount(ThunderbirdPrefs& prefs,
                                                      std::string_view accountKey,
                                                      const ThunderbirdAccountValues& values,
                                                      bool makeDefault) {
    // The same checks as for a new account, before the account is looked up.
    if (const std::optional<std::string> why = Unstorable(values)) {
        return PrefsError{prefs.File(), 0, *why};
    }
    const std::vector<ThunderbirdAccount> accounts = ListThunderbirdAccounts(prefs);
    const auto account = std::find_if(accounts.begin(), accounts.end(),
                                      [&](const auto& a) { return a.accountKey == accountKey; });
    if (account == accounts.end()) {
        return PrefsError{prefs.File(), 0,
                          "メールアカウント \"" + std::string(accountKey) + "\" がありません"};
    }
    PrefsChange change(prefs);
    // The account's own outgoing server is rewritten in place; a new one is made when it has none
    // or when another identity sends through it, so that identity keeps its settings.
    std::string smtpKey = account->smtpKey;
    if (smtpKey.empty() || SmtpShared(prefs, smtpKey, account->identityKey)) {
        smtpKey = "smtp" + std::to_string(NextSmtpNumber(prefs));
        Append(change, prefs, kSmtpServers, smtpKey);
    }
    // The server keeps its key and its mail folder (directory-rel is not rewritten), so the mail
    // already downloaded stays with the account.
    SetServer(change, prefs, account->serverKey, values);
    SetIdentity(change, account->identityKey, smtpKey, values);
    SetSmtp(change, smtpKey, values);
    if (makeDefault) {
        MakeDefault(change, prefs, account->accountKey, account->identityKey, smtpKey);
    }
    return change.Finish();
}

namespace {

// Only accounts that ListThunderbirdAccounts returns can be found, so a listed key without a
// usable server or address counts as absent.
std::optional<ThunderbirdAccount> ListedAccount(const ThunderbirdPrefs& prefs,
                                                std::string_view accountKey) {
    for (ThunderbirdAccount& account : ListThunderbirdAccounts(prefs)) {
        if (account.accountKey == accountKey) return std::move(account);
    }
    return std::nullopt;
}

// Used when a key is not among the listed mail accounts.
PrefsError NotListed(const ThunderbirdPrefs& prefs, std::string_view accountKey) {
    return PrefsError{prefs.File(), 0,
                      "メールアカウント \"" + std::string(accountKey) + "\" がありません"};
}

}  // namespace

std::optional<PrefsError> UnlistThunderbirdAccount(ThunderbirdPrefs& prefs,
                                                   std::string_view accountKey,
                                                   std::string_view successor) {
    // The successor must be a listed mail account even when the removed account is not the
    // default; either failing returns before anything changes.
    if (!ListedAccount(prefs, accountKey)) return NotListed(prefs, accountKey);
    if (!ListedAccount(prefs, successor)) return NotListed(prefs, successor);
    // Only the account list changes; the account's, server's and identity's own preferences stay.
    std::vector<std::string> items = ListItems(prefs.GetString(kAccounts));
    items.erase(std::remove(items.begin(), items.end(), accountKey), items.end());
    PrefsChange change(prefs);
    change.Set(kAccounts, JoinItems(items));
    // The default moves to the successor only when it was the removed account; otherwise the
    // default is left alone.
    if (prefs.GetString(kDefaultAccount) == accountKey)
        change.Set(kDefaultAccount, std::string(successor));
    return change.Finish();
}

std::optional<PrefsError> MakeThunderbirdAccountDefault(ThunderbirdPrefs& prefs,
                                                        std::string_view accountKey) {
    const std::optional<ThunderbirdAccount> account = ListedAccount(prefs, accountKey);
    if (!account) return NotListed(prefs, accountKey);
    PrefsChange change(prefs);
    // Without a usable outgoing server only the default account changes, and the default outgoing
    // server stays as it was.
    if (account->smtpKey.empty()) {
        change.Set(kDefaultAccount, account->accountKey);
    } else {
        MakeDefault(change, prefs, account->accountKey, account->identityKey, account->smtpKey);
    }
    return change.Finish();
}

std::optional<PrefsError> SetThunderbirdAccountAddress(ThunderbirdPrefs& prefs,
                                                       std::string_view accountKey,
                                                       std::string_view email) {
    const std::optional<ThunderbirdAccount> account = ListedAccount(prefs, accountKey);
    if (!account) return NotListed(prefs, accountKey);
    PrefsChange change(prefs);
    // Only the address of the account's first identity changes; the server's display name is left
    // as it is.
    change.Set(Identity(account->identityKey, "useremail"), std::string(email));
    return change.Finish();
}

std::optional<PrefsError> SetThunderbirdAccountSmtp(ThunderbirdPrefs& prefs,
                                                    std::string_view accountKey,
                                                    std::string_view host, int port) {
    const std::optional<ThunderbirdAccount> account = ListedAccount(prefs, accountKey);
    if (!account) return NotListed(prefs, accountKey);
    // An account whose outgoing server is missing or unlisted cannot be changed here and gets an
    // error instead.
    if (account->smtpKey.empty()) {
        return PrefsError{
            prefs.File(), 0,
            "メールアカウント \"" + account->accountKey + "\" に送信サーバーがありません"};
    }
    if (port < 1 || port > 65535)
        return PrefsError{prefs.File(), 0, "ポート番号は 1 から 65535 の間で指定してください"};
    // An empty host is allowed and keeps the current host name; only a non-empty one must be a
    // plain name.
    if (!host.empty() && !PlainHostName(std::string(host))) {
        return PrefsError{prefs.File(), 0,
                          "サーバー名に使えるのは英字、数字、\"-\" と \".\" だけです"};
    }
    PrefsChange change(prefs);
    if (!host.empty()) change.Set(Smtp(account->smtpKey, "hostname"), std::string(host));
    change.Set(Smtp(account->smtpKey, "port"), port);
    // The outgoing login is set to the incoming user name as listed, which is the realuserName
    // when that is set.
    change.Set(Smtp(account->smtpKey, "username"), account->userName);
    change.Set(Smtp(account->smtpKey, "authMethod"), kAuthPlainPassword);
    return change.Finish();
}

}  // namespace stores::thunderbird
