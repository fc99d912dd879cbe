#pragma once
// Thunderbird's saved passwords: logins.json in the profile folder, each entry naming a
// server and holding its login and password encrypted under the profile's key database
// (nss_secret_box.h). Saving a login replaces the entry of the same server and login and
// keeps every other entry and everything else the file holds.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One saved login, all texts in UTF-8.
struct ThunderbirdLogin {
    std::string origin;  // the server as Thunderbird names it: see the *LoginOrigin below
    std::string userName;
    std::string password;
};

// How Thunderbird names a server in its password store: a POP3 server by its local store
// ("mailbox://<host>"), an IMAP server ("imap://<host>"), an outgoing server
// ("smtp://<host>"); each without port or login.
std::string Pop3LoginOrigin(std::string_view host);
std::string ImapLoginOrigin(std::string_view host);
std::string SmtpLoginOrigin(std::string_view host);

enum class LoginsSaveResult {
    Saved,
    // The profile's key database has a primary password: Thunderbird asks for the
    // password itself. Nothing was saved.
    PrimaryPasswordSet,
    // NSS could not open, make or use the key database. Nothing was saved.
    KeyDatabaseFailed,
    // logins.json is not a file of Thunderbird's passwords that could be read completely;
    // it was left as it is.
    LoginsFileRefused,
    // The new logins.json could not be written; the old one is unchanged.
    LoginsFileNotWritten,
    // A login Thunderbird could not look up as given (a host that is not a plain host
    // name, an empty login, text that is not UTF-8). Nothing was saved.
    UnstorableLogin,
};

struct LoginsSaveOutcome {
    LoginsSaveResult result;
    std::string error;  // names the file and says why; empty when saved
};

// Why the text of a logins.json is not a file of Thunderbird's passwords that could be read
// completely ("is not JSON: line 3: ...", "its \"logins\" is not a list"); nothing when it is.
std::optional<std::string> LoginsTextProblem(std::string_view text);

// Saves the logins in the profile's logins.json, making the file and the key database
// where the profile has none. Every login is saved, or none.
LoginsSaveOutcome SaveThunderbirdLogins(const std::filesystem::path& profileFolder,
                                        const std::vector<ThunderbirdLogin>& logins);
