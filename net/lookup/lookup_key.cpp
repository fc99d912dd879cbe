#include "net/lookup/lookup_key.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string_view>
#include <vector>

#include "net/lookup/blowfish.h"
#include "platform/text/text.h"

namespace {

// The key shared with the provider's lookup server.
constexpr std::uint8_t LOOKUP_CIPHER_KEY[8] = {0x5d, 0x17, 0xc8, 0xe2, 0x09, 0xf6, 0x7a, 0x43};

// Marks the plaintext so that the server can tell a key it understands.
constexpr std::string_view LOOKUP_KEY_MARKER = "Cfx_";

}  // namespace

bool EncodeLookupKey(const std::u16string& address, std::u16string& key) {
    auto context = std::make_unique<BlowfishContext>();
    BlowfishSetKey(*context, LOOKUP_CIPHER_KEY);
    if (address.empty()) return true;

    // The server looks up exactly the address typed: one that code page 932 would change
    // (a character it lacks, or one it maps onto another) would ask for somebody else.
    std::string converted;
    if (!platform::ToCodePage932Exactly(address, converted)) return false;

    std::vector<std::uint8_t> plaintext(LOOKUP_KEY_MARKER.begin(), LOOKUP_KEY_MARKER.end());
    plaintext.insert(plaintext.end(), converted.begin(), converted.end());
    if (plaintext.size() % 8 != 0)
        plaintext.resize(plaintext.size() + 8 - plaintext.size() % 8, ' ');

    BlowfishEncryptEcb(*context, plaintext);
    for (std::uint8_t byte : plaintext) {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02x", byte);
        key += char16_t(digits[0]);
        key += char16_t(digits[1]);
    }
    return true;
}
