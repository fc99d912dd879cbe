#include "net/smtp_login_probe.h"

#include <glib.h>

#include <algorithm>
#include <cctype>
#include <sstream>
#include <vector>

#include "net/mail_connection.h"
#include "net/server_port_probe.h"
#include "platform/text/text.h"

namespace {

using Clock = std::chrono::steady_clock;

// A reply longer than this many lines is not one a mail server gives.
constexpr int kReplyLines = 64;

// The name the check gives itself in EHLO: an address literal, which every server takes.
constexpr char kClientName[] = "[127.0.0.1]";

struct Reply {
    int code = 0;  // 0: no reply (silence, garbage, a broken line, the connection's end)
    std::vector<std::string> lines;  // the text of each line, after the code and its separator
};

// Reads one reply, its continuation lines ("250-…") up to the last ("250 …") included.
Reply ReadReply(MailConnection& connection, const SmtpLogin& login) {
    Reply reply;
    const auto end = std::min(Clock::now() + login.replyWait, login.deadline);
    for (int count = 0; count < kReplyLines; ++count) {
        std::string line;
        if (!connection.ReadLine(line, end) || line.size() < 3 ||
            !std::all_of(line.begin(), line.begin() + 3,
                         [](char c) { return c >= '0' && c <= '9'; }) ||
            (line.size() > 3 && line[3] != ' ' && line[3] != '-')) {
            return {};
        }
        const int code = std::stoi(line.substr(0, 3));
        if (count > 0 && code != reply.code) return {};
        reply.code = code;
        reply.lines.push_back(line.size() > 4 ? line.substr(4) : "");
        if (line.size() == 3 || line[3] == ' ') return reply;
    }
    return {};
}

Reply Command(MailConnection& connection, const std::string& command, const SmtpLogin& login) {
    if (!connection.SendLine(command)) return {};
    return ReadReply(connection, login);
}

std::string Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// What EHLO's reply offers: its extension lines, one word after another, in upper case.
struct Extensions {
    bool startTls = false;
    bool plain = false;
    bool login = false;
};

Extensions Offered(const Reply& ehlo) {
    Extensions offered;
    // The first line is the server's greeting of the client, not an extension.
    for (std::size_t i = 1; i < ehlo.lines.size(); ++i) {
        std::string line = Upper(ehlo.lines[i]);
        // "AUTH=PLAIN LOGIN" is the form of servers from before RFC 4954.
        if (line.rfind("AUTH=", 0) == 0) line[4] = ' ';
        std::istringstream words(line);
        std::string keyword, word;
        words >> keyword;
        if (keyword == "STARTTLS") offered.startTls = true;
        if (keyword != "AUTH") continue;
        while (words >> word) {
            offered.plain = offered.plain || word == "PLAIN";
            offered.login = offered.login || word == "LOGIN";
        }
    }
    return offered;
}

std::string Base64(const std::string& bytes) {
    gchar* text = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
    std::string encoded(text);
    g_free(text);
    return encoded;
}

// AUTH PLAIN with the initial response, or AUTH LOGIN where PLAIN is not offered: the code of
// the reply that ends the exchange.
int Authenticate(MailConnection& connection, const Extensions& offered, const std::string& user,
                 const std::string& password, const SmtpLogin& login) {
    if (offered.plain) {
        return Command(connection,
                       "AUTH PLAIN " + Base64(std::string(1, '\0') + user + '\0' + password), login)
            .code;
    }
    if (Command(connection, "AUTH LOGIN", login).code != 334 ||
        Command(connection, Base64(user), login).code != 334)
        return 0;
    return Command(connection, Base64(password), login).code;
}

// A name or password with a line end or a zero byte cannot be sent as it is.
bool Sendable(const std::string& text) {
    return text.find_first_of(std::string("\r\n\0", 3)) == std::string::npos;
}

}  // namespace

SmtpLoginOutcome SmtpLoginProbe(const SmtpLogin& login) {
    SmtpLoginOutcome outcome;
    // SASL carries the name and password in UTF-8.
    const std::string user = platform::ToUtf8(login.user);
    const std::string password = platform::ToUtf8(login.password);
    if (!Sendable(user) || !Sendable(password)) {
        if (login.toldStartTls) login.toldStartTls(false);
        outcome.result = SMTP_LOGIN_REFUSED;
        return outcome;
    }
    std::string host;
    std::uint32_t address = 0;
    if (!platform::ToCodePage932Exactly(login.host, host) ||
        !ResolveServerName(login.host, address)) {
        if (login.toldStartTls) login.toldStartTls(false);
        return outcome;
    }
    bool told = false;
    const auto tell = [&](bool offered) {
        if (!told && login.toldStartTls) login.toldStartTls(offered);
        told = true;
    };
    MailConnection connection;
    const auto greetingEnd = std::min(Clock::now() + login.replyWait, login.deadline);
    const bool opened = connection.Open(address, login.port, login.secure ? host : "", greetingEnd);
    outcome.proof = connection.Proof();
    const auto end = [&](int result) {
        tell(false);
        connection.Close();
        outcome.result = result;
        return outcome;
    };
    if (!opened || ReadReply(connection, login).code != 220) return end(SMTP_LOGIN_NO_DIALOGUE);
    outcome.proof.proven = login.secure;
    Reply ehlo = Command(connection, std::string("EHLO ") + kClientName, login);
    if (ehlo.code != 250) return end(SMTP_LOGIN_NO_DIALOGUE);
    Extensions offered = Offered(ehlo);
    tell(offered.startTls);
    if (!login.secure && offered.startTls) {
        // Offered: the password goes over the upgraded connection or nowhere.
        outcome.startTls = true;
        const auto upgradeEnd = std::min(Clock::now() + login.replyWait, login.deadline);
        const bool upgraded = Command(connection, "STARTTLS", login).code == 220 &&
                              connection.StartTls(host, upgradeEnd);
        outcome.proof = connection.Proof();
        // An upgrade refused or broken off fails as TLS does.
        if (!upgraded && outcome.proof.tls == platform::TlsFailure::kNone)
            outcome.proof.tls = platform::TlsFailure::kHandshake;
        if (!upgraded) return end(SMTP_LOGIN_NO_DIALOGUE);
        // What the server offered in clear counts no more: EHLO again, over TLS.
        ehlo = Command(connection, std::string("EHLO ") + kClientName, login);
        if (ehlo.code != 250) return end(SMTP_LOGIN_NO_DIALOGUE);
        outcome.proof.proven = true;
        offered = Offered(ehlo);
    }
    int result = SMTP_LOGIN_NOT_OFFERED;
    const bool inClear = !connection.OverTls();
    if ((offered.plain || offered.login) && inClear && login.mayLogInClear &&
        !login.mayLogInClear()) {
        outcome.clearRefused = true;
        Command(connection, "QUIT", login);
        return end(SMTP_LOGIN_NO_DIALOGUE);
    }
    if (offered.plain || offered.login) {
        const int code = Authenticate(connection, offered, user, password, login);
        result = code == 235   ? SMTP_LOGIN_CONFIRMED
                 : code == 535 ? SMTP_LOGIN_REFUSED
                               : SMTP_LOGIN_NO_DIALOGUE;
    }
    if (result != SMTP_LOGIN_NO_DIALOGUE) Command(connection, "QUIT", login);
    return end(result);
}
