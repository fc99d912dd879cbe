#include "net/imap_login_probe.h"

#include <algorithm>
#include <cctype>

#include "net/mail_connection.h"
#include "net/server_port_probe.h"
#include "platform/text/text.h"

namespace {

using Clock = std::chrono::steady_clock;

// IMAP's quoted string: a backslash before '"' and '\'. A line end, a zero byte or a byte
// beyond ASCII cannot stand in one.
bool Quoted(const std::string& value, std::string& quoted) {
    quoted = "\"";
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == 0 || byte == '\r' || byte == '\n' || byte >= 0x80) return false;
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    return true;
}

bool StartsWithNoCase(const std::string& line, std::string_view start) {
    return line.size() >= start.size() &&
           std::equal(start.begin(), start.end(), line.begin(), [](char a, char b) {
               return std::toupper(static_cast<unsigned char>(a)) ==
                      std::toupper(static_cast<unsigned char>(b));
           });
}

enum class Status { kOk, kNo, kOther };

// A server answers the probe's commands with a few untagged lines; one that sends more is
// not taken at its word, and what it sends is not kept.
constexpr int kMaxUntaggedLines = 256;

// Sends `command` with `tag` and reads the replies up to the tagged one, collecting the
// untagged lines; kOther also when the reply does not come in time, or when the untagged
// lines before it do not end.
Status Command(MailConnection& connection, const std::string& tag, const std::string& command,
               const ImapLogin& login, std::string* untagged = nullptr) {
    if (!connection.SendLine(tag + " " + command)) return Status::kOther;
    const auto end = std::min(Clock::now() + login.replyWait, login.deadline);
    int untaggedLines = 0;
    for (std::string line; connection.ReadLine(line, end);) {
        if (line.rfind("* ", 0) == 0) {
            if (++untaggedLines > kMaxUntaggedLines) return Status::kOther;
            if (untagged && StartsWithNoCase(line, "* CAPABILITY "))
                *untagged += line.substr(2) + "\n";
            continue;
        }
        if (!StartsWithNoCase(line, tag + " ")) return Status::kOther;
        const std::string status = line.substr(tag.size() + 1);
        if (StartsWithNoCase(status, "OK")) return Status::kOk;
        if (StartsWithNoCase(status, "NO")) return Status::kNo;
        return Status::kOther;
    }
    return Status::kOther;
}

bool Offers(const std::string& capabilities, std::string_view name) {
    std::string upper = " " + capabilities;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (char& c : upper) c = c == '\n' ? ' ' : c;
    upper += ' ';
    return upper.find(" " + std::string(name) + " ") != std::string::npos;
}

}  // namespace

ImapLoginOutcome ImapLoginProbe(const ImapLogin& login) {
    ImapLoginOutcome outcome;
    std::string user, password, host, name, secret;
    if (!login.greetingOnly && (!platform::ToCodePage932Exactly(login.user, name) ||
                                !platform::ToCodePage932Exactly(login.password, secret) ||
                                !Quoted(name, user) || !Quoted(secret, password))) {
        outcome.result = IMAP_LOGIN_REFUSED;
        return outcome;
    }
    std::uint32_t address = 0;
    if (!platform::ToCodePage932Exactly(login.host, host) ||
        !ResolveServerName(login.host, address))
        return outcome;
    MailConnection connection;
    const auto greetingEnd = std::min(Clock::now() + login.replyWait, login.deadline);
    const bool opened = connection.Open(address, login.port, login.secure ? host : "", greetingEnd);
    outcome.proof = connection.Proof();
    std::string greeting;
    if (!opened || !connection.ReadLine(greeting, greetingEnd) ||
        !StartsWithNoCase(greeting, "* OK")) {
        connection.Close();
        return outcome;
    }
    outcome.proof.proven = login.secure;
    if (login.greetingOnly && login.secure) {
        Command(connection, "a1", "LOGOUT", login);
        connection.Close();
        outcome.result = IMAP_LOGIN_CONFIRMED;
        return outcome;
    }
    std::string capabilities;
    if (Command(connection, "a1", "CAPABILITY", login, &capabilities) != Status::kOk) {
        connection.Close();
        return outcome;
    }
    std::string tag = "a2";
    if (!login.secure && login.toldStartTls) login.toldStartTls(Offers(capabilities, "STARTTLS"));
    if (!login.secure && Offers(capabilities, "STARTTLS")) {
        // Offered: the password goes over the upgraded connection or nowhere.
        outcome.startTls = true;
        const auto upgradeEnd = std::min(Clock::now() + login.replyWait, login.deadline);
        capabilities.clear();
        const bool upgraded = Command(connection, "a2", "STARTTLS", login) == Status::kOk &&
                              connection.StartTls(host, upgradeEnd);
        outcome.proof = connection.Proof();
        // An upgrade refused or broken off fails as TLS does.
        if (!upgraded && outcome.proof.tls == platform::TlsFailure::kNone)
            outcome.proof.tls = platform::TlsFailure::kHandshake;
        if (!upgraded ||
            Command(connection, "a3", "CAPABILITY", login, &capabilities) != Status::kOk) {
            connection.Close();
            return outcome;
        }
        outcome.proof.proven = true;
        tag = "a4";
    }
    if (login.greetingOnly) {
        Command(connection, tag, "LOGOUT", login);
        connection.Close();
        outcome.result = IMAP_LOGIN_CONFIRMED;
        return outcome;
    }
    // A server that will not take LOGIN here is not one to send the password to.
    if (Offers(capabilities, "LOGINDISABLED")) {
        connection.Close();
        return outcome;
    }
    if (!connection.OverTls() && login.mayLogInClear && !login.mayLogInClear()) {
        outcome.clearRefused = true;
        Command(connection, tag, "LOGOUT", login);
        connection.Close();
        return outcome;
    }
    const Status status = Command(connection, tag, "LOGIN " + user + " " + password, login);
    const std::string logoutTag = tag == "a2" ? "a3" : "a5";
    if (status == Status::kNo) {
        outcome.result = IMAP_LOGIN_REFUSED;
    } else if (status == Status::kOk &&
               Command(connection, logoutTag, "LOGOUT", login) == Status::kOk) {
        outcome.result = IMAP_LOGIN_CONFIRMED;
    }
    connection.Close();
    return outcome;
}
