#pragma once
// The local provider's Dovecot log ($KELMORA_PROVIDER_DIR/dovecot/dovecot.log), read from
// the point where a test began to watch it, so that only what happened since then counts.

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "tests/support/local_provider.h"

namespace testing_support {

class DovecotLog {
  public:
    // Remembers how long the log is now.
    explicit DovecotLog(std::filesystem::path file = LocalProviderDir() / "dovecot/dovecot.log")
        : file_(std::move(file)), start_(Size()) {}

    const std::filesystem::path& File() const { return file_; }

    // What Dovecot wrote since the watch began.
    std::string NewText() const {
        std::ifstream in(file_, std::ios::binary);
        in.seekg(static_cast<std::streamoff>(start_));
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // The first new line that records a login of the user ("Login: user=<taro>, ...").
    std::string LoginLine(std::string_view user) const {
        return FirstLineWith("Login: user=<" + std::string(user) + ">", "");
    }

    // The first new line that records a login of the user by that service ("pop3-login",
    // "imap-login") on that local address ("127.0.0.7"): tests beside each other log in as
    // the same users.
    std::string LoginLineOn(std::string_view user, std::string_view service,
                            std::string_view address) const {
        return FirstLineWith(
            std::string(service) + ": Info: Login: user=<" + std::string(user) + ">",
            ", lip=" + std::string(address) + ",");
    }

    // The first new line that records a login of the user by one of Dovecot's services
    // ("pop3-login", "imap-login", "submission-login").
    std::string LoginLine(std::string_view user, std::string_view service) const {
        return FirstLineWith("Login: user=<" + std::string(user) + ">",
                             " " + std::string(service) + ": ");
    }

    // Whether a login line records a login over TLS. Dovecot puts the element "TLS" among
    // the line's elements then ("Login: user=<taro>, method=PLAIN, rip=127.0.0.1,
    // lip=127.0.0.6, mpid=42, TLS, session=<...>"); a login in clear has none (from loopback
    // to the same address it has "secured" instead, which is no TLS). "TLS handshaking" in a
    // line about a connection that ended before its login is not a login either.
    static bool OverTls(const std::string& loginLine) {
        return loginLine.find(", TLS, ") != std::string::npos;
    }

    // The first new line that records a login of the user over TLS.
    std::string TlsLoginLine(std::string_view user) const {
        return FirstLineWith("Login: user=<" + std::string(user) + ">", ", TLS, ");
    }

    // The first new line that records any login over TLS.
    std::string AnyTlsLoginLine() const { return FirstLineWith("Login: user=<", ", TLS, "); }

    // The first new line that records an authentication failure of the user: Dovecot writes
    // "(auth failed, 1 attempts in 2 secs): user=<taro>" when such a connection ends.
    std::string AuthFailureLine(std::string_view user) const {
        return FirstLineWith("auth failed", "user=<" + std::string(user) + ">");
    }

  private:
    std::uintmax_t Size() const {
        struct stat status {};
        return ::stat(file_.c_str(), &status) == 0 ? static_cast<std::uintmax_t>(status.st_size)
                                                   : 0;
    }

    // The first complete new line holding both parts ("" matches any line).
    std::string FirstLineWith(const std::string& first, const std::string& second) const {
        std::istringstream lines(NewText());
        std::string line;
        while (std::getline(lines, line)) {
            if (lines.eof()) break;  // not yet complete
            if (line.find(first) != std::string::npos && line.find(second) != std::string::npos)
                return line;
        }
        return "";
    }

    std::filesystem::path file_;
    std::uintmax_t start_ = 0;
};

}  // namespace testing_support
