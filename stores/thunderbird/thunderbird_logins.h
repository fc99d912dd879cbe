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
// completely ("3 行目が JSON として読めません"); nothing when it is.
std::optional<std::string> LoginsTextProblem(std::string_view text);

// logins.json with the logins put in, made but not yet written: `result` is Saved when
// `after` is ready to be written, else it says why nothing can be saved.
struct PreparedLogins {
    LoginsSaveResult result = LoginsSaveResult::Saved;
    std::string error;
    std::optional<std::string> before;  // the file's content as read; nothing: no file
    std::string after;
};

// Encrypts the logins (making the key database where the profile has none) and puts them
// into what logins.json holds now. Writes nothing but the key database.
PreparedLogins PrepareThunderbirdLogins(const std::filesystem::path& profileFolder,
                                        const std::vector<ThunderbirdLogin>& logins);

// Replaces the profile's logins.json with `content`, atomically, mode 0600.
LoginsSaveOutcome WriteThunderbirdLogins(const std::filesystem::path& profileFolder,
                                         std::string_view content);

// The password saved for the server and login, decrypted; nothing when none is saved or it
// cannot be read (no logins.json, a primary password). Makes no key database.
std::optional<std::string> SavedThunderbirdPassword(const std::filesystem::path& profileFolder,
                                                    std::string_view origin,
                                                    std::string_view userName);

// Saves the logins in the profile's logins.json, making the file and the key database
// where the profile has none. Every login is saved, or none.
LoginsSaveOutcome SaveThunderbirdLogins(const std::filesystem::path& profileFolder,
                                        const std::vector<ThunderbirdLogin>& logins);
