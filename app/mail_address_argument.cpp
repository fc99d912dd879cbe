/*
 * Checks an address against the plain-address rules, then percent-encodes its UTF-8 bytes. Subject
 * and body text is encoded the same way, without the check. Every byte outside ASCII letters,
 * digits and "@.-_+" becomes %XX, so the result holds no quote, space or separator.
 */
#include "app/mail_address_argument.h"

#include <cstdio>
#include <string_view>

#include "platform/text/text.h"

namespace {

// Control characters and every kind of space, which no address holds.
bool IsSpaceOrControl(char16_t c) {
    // This covers the C0 controls and space, DEL through no-break space, and the Unicode spaces
    // and separators. Zero-width space and the byte order mark are included.
    return c <= u' ' || (c >= 0x7F && c <= 0xA0) || c == 0x1680 || (c >= 0x2000 && c <= 0x200B) ||
           c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

bool IsPlainAddress(std::u16string_view address) {
    const std::size_t at = address.find(u'@');
    // Exactly one "@", with at least one character on each side: "a@b" passes, while "@b", "a@"
    // and "a@b@c" fail.
    if (at == std::u16string_view::npos || at == 0 || at + 1 == address.size() ||
        address.find(u'@', at + 1) != std::u16string_view::npos) {
        return false;
    }
    for (std::size_t i = 0; i < address.size(); ++i) {
        const char16_t c = address[i];
        if (IsSpaceOrControl(c)) return false;
        if (std::u16string_view(u",;:<>()[]\\\"").find(c) != std::u16string_view::npos)
            return false;
        // Half of a surrogate pair without its other half is no character at all.
        if (c >= 0xD800 && c <= 0xDBFF) {
            // A high surrogate must be followed by a low one; the pair is then stepped over
            // together.
            if (i + 1 == address.size() || address[i + 1] < 0xDC00 || address[i + 1] > 0xDFFF)
                return false;
            ++i;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return false;
        }
    }
    return true;
}

std::string PercentEncoded(std::string_view utf8) {
    std::string encoded;
    for (unsigned char c : utf8) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           (c >= '0' && c <= '9') || c == '@' || c == '.' || c == '-' || c == '_' ||
                           c == '+';
        if (plain) {
            encoded += static_cast<char>(c);
        } else {
            char escape[4];
            // Each byte is written as two upper-case hex digits, so a space gives "%20" and a
            // three-byte UTF-8 character gives nine characters. escape fits the three characters
            // and the terminator.
            std::snprintf(escape, sizeof escape, "%%%02X", c);
            encoded += escape;
        }
    }
    return encoded;
}

}  // namespace

std::string EncodedMailAddress(const std::u16string& address) {
    if (!IsPlainAddress(address)) return {};
    return PercentEncoded(platform::ToUtf8(address));
}

std::string EncodedMailText(std::string_view utf8) { return PercentEncoded(utf8); }
