/*
 * Loads a customers file into a map from lower-cased customer address to own-domain addresses. It
 * decodes a request body of hex-encoded Blowfish blocks back to the customer address and looks
 * that address up. AnswerLookupRequest joins the two steps. A body that does not decode, an
 * unknown customer and a customer without own-domain addresses all get the same 404 text.
 */
#include "standins/provider/lookup_request.h"

#include <openssl/blowfish.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace provider {
namespace {

// The key the wizard encrypts with; the server holds the same.
const unsigned char LOOKUP_CIPHER_KEY[8] = {0x5d, 0x17, 0xc8, 0xe2, 0x09, 0xf6, 0x7a, 0x43};
constexpr std::string_view KEY_FIELD = "key=";
constexpr std::string_view MARKER = "Cfx_";

std::string Lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return text;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::vector<std::string> SplitOn(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator)) parts.push_back(part);
    // getline drops a trailing empty field, so it is added back: "a\t" splits into "a" and "".
    if (!text.empty() && text.back() == separator) parts.push_back("");
    return parts;
}

}  // namespace

bool LoadOwnDomainTable(const std::string& path, OwnDomainTable& table) {
    std::ifstream in(path);
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> fields = SplitOn(line, '\t');
        if (fields.empty() || fields[0].empty()) continue;
        std::vector<std::string> ownDomain;
        // The fourth tab-separated field holds comma-separated addresses. A line with fewer fields
        // stores an empty list, which answers 404, and a repeated customer keeps its last line.
        if (fields.size() >= 4)
            for (const std::string& address : SplitOn(fields[3], ','))
                if (!address.empty()) ownDomain.push_back(address);
        table[Lower(fields[0])] = ownDomain;
    }
    return true;
}

std::optional<std::string> DecodeLookupRequest(std::string_view body) {
    if (!body.starts_with(KEY_FIELD)) return std::nullopt;
    std::string_view hex = body.substr(KEY_FIELD.size());
    // A Blowfish block is 8 bytes, or 16 hex characters, so only whole blocks are accepted; 32 hex
    // characters give two blocks.
    if (hex.empty() || hex.size() % 16 != 0) return std::nullopt;
    std::string cipher;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        int high = HexDigit(hex[i]), low = HexDigit(hex[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        cipher += char(high * 16 + low);
    }
    BF_KEY key;
    BF_set_key(&key, sizeof LOOKUP_CIPHER_KEY, LOOKUP_CIPHER_KEY);
    std::string plain(cipher.size(), '\0');
    // Blocks are decrypted one by one (ECB), each 8 cipher bytes into the same offset of plain.
    for (std::size_t i = 0; i < cipher.size(); i += 8)
        BF_ecb_encrypt(reinterpret_cast<const unsigned char*>(cipher.data() + i),
                       reinterpret_cast<unsigned char*>(plain.data() + i), &key, BF_DECRYPT);
    // A body encrypted under another key, or random bytes, fails here instead of yielding an
    // address.
    if (!plain.starts_with(MARKER)) return std::nullopt;
    plain.erase(0, MARKER.size());
    while (!plain.empty() && plain.back() == ' ') plain.pop_back();
    return plain;
}

std::string AnswerLookupRequest(const OwnDomainTable& table, std::string_view body) {
    std::optional<std::string> address = DecodeLookupRequest(body);
    if (address) {
        auto customer = table.find(Lower(*address));
        if (customer != table.end() && !customer->second.empty()) {
            std::string answer = "{code: 200, pdomain_email: [";
            for (std::size_t i = 0; i < customer->second.size(); ++i)
                answer += (i ? ",'" : "'") + customer->second[i] + "'";
            return answer + "]}";
        }
    }
    return "{code: 404, pdomain_email: []}";
}

}  // namespace provider
