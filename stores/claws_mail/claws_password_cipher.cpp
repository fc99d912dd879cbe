/*
 * Derives Claws Mail's password key with GnuTLS PBKDF2 and encrypts or decrypts stored values with
 * AES-256-CBC, using GLib for base64. EncryptClawsPassword and DecryptClawsPassword both take
 * their key from KeyOf and run RunCipher, so a salt or rounds value that KeyOf refuses fails
 * either way. NewClawsSalt makes the salt that clawsrc keeps.
 */
#include "stores/claws_mail/claws_password_cipher.h"

#include <glib.h>
#include <gnutls/crypto.h>
#include <gnutls/gnutls.h>

#include <charconv>
#include <vector>

namespace stores::claws_mail {

namespace {

constexpr std::string_view kBuiltInPassphrase = "passkey0";
constexpr std::string_view kCipherName = "AES-256-CBC";
constexpr std::size_t kKeySize = 32;
constexpr std::size_t kBlockSize = 16;
constexpr std::size_t kPaddingUnit = 128;
constexpr std::size_t kSaltSize = 64;
// Beyond this Claws Mail's own rounds would take minutes; such a value is not its.
constexpr unsigned kMaxRounds = 1'000'000;

// GLib's decoder reports no error, so text that is not base64 gives fewer or no bytes; an empty
// result is what KeyOf refuses as a missing salt.
std::vector<unsigned char> FromBase64(std::string_view text) {
    const std::string copy(text);
    gsize size = 0;
    guchar* bytes = g_base64_decode(copy.c_str(), &size);
    std::vector<unsigned char> result(bytes, bytes + size);
    g_free(bytes);
    return result;
}

std::string ToBase64(const unsigned char* bytes, std::size_t size) {
    gchar* text = g_base64_encode(bytes, size);
    std::string result = text;
    g_free(text);
    return result;
}

// Nothing for an empty salt or for rounds outside 1 to kMaxRounds, checked before the slow
// derivation.
std::optional<std::vector<unsigned char>> KeyOf(std::string_view saltBase64, unsigned rounds) {
    std::vector<unsigned char> salt = FromBase64(saltBase64);
    if (salt.empty() || rounds == 0 || rounds > kMaxRounds) return std::nullopt;
    std::vector<unsigned char> key(kKeySize);
    const gnutls_datum_t passphrase{
        reinterpret_cast<unsigned char*>(const_cast<char*>(kBuiltInPassphrase.data())),
        static_cast<unsigned>(kBuiltInPassphrase.size())};
    const gnutls_datum_t saltDatum{salt.data(), static_cast<unsigned>(salt.size())};
    if (gnutls_pbkdf2(GNUTLS_MAC_SHA1, &passphrase, &saltDatum, rounds, key.data(), key.size()) !=
        0) {
        return std::nullopt;
    }
    return key;
}

// Encrypts or decrypts `data` in place with AES-256-CBC under the key and IV.
bool RunCipher(std::vector<unsigned char>& key, std::vector<unsigned char>& iv,
               std::vector<unsigned char>& data, bool encrypt) {
    gnutls_cipher_hd_t cipher = nullptr;
    gnutls_datum_t keyDatum{key.data(), static_cast<unsigned>(key.size())};
    gnutls_datum_t ivDatum{iv.data(), static_cast<unsigned>(iv.size())};
    if (gnutls_cipher_init(&cipher, GNUTLS_CIPHER_AES_256_CBC, &keyDatum, &ivDatum) != 0) {
        return false;
    }
    // CBC takes whole 16-byte blocks; both callers hand in only such data.
    const int done = encrypt ? gnutls_cipher_encrypt(cipher, data.data(), data.size())
                             : gnutls_cipher_decrypt(cipher, data.data(), data.size());
    // The handle is freed whether or not the operation succeeded.
    gnutls_cipher_deinit(cipher);
    return done == 0;
}

}  // namespace

std::string NewClawsSalt() {
    unsigned char salt[kSaltSize];
    gnutls_rnd(GNUTLS_RND_RANDOM, salt, sizeof(salt));
    return ToBase64(salt, sizeof(salt));
}

std::optional<std::string> EncryptClawsPassword(std::string_view password,
                                                std::string_view saltBase64, unsigned rounds) {
    std::optional<std::vector<unsigned char>> key = KeyOf(saltBase64, rounds);
    if (!key) return std::nullopt;
    // Examples: a 5-byte or 127-byte password pads to 128, a 128-byte one to 256, so at least one
    // zero byte always follows the password and ends it when decrypting.
    const std::size_t padded = (password.size() / kPaddingUnit + 1) * kPaddingUnit;
    // The buffer starts all zero, so after the copy the bytes past the password already are the
    // padding.
    std::vector<unsigned char> data(kBlockSize + padded, 0);
    std::vector<unsigned char> iv(kBlockSize);
    // The random first block and the IV both come from GnuTLS's generator; either failure gives
    // nothing.
    if (gnutls_rnd(GNUTLS_RND_RANDOM, data.data(), kBlockSize) != 0 ||
        gnutls_rnd(GNUTLS_RND_NONCE, iv.data(), iv.size()) != 0) {
        return std::nullopt;
    }
    std::copy(password.begin(), password.end(), data.begin() + kBlockSize);
    if (!RunCipher(*key, iv, data, true)) return std::nullopt;
    // With 50000 rounds the value is "{AES-256-CBC,50000}" followed by base64 of 16 plus padded
    // bytes.
    return "{" + std::string(kCipherName) + "," + std::to_string(rounds) + "}" +
           ToBase64(data.data(), data.size());
}

std::optional<std::string> DecryptClawsPassword(std::string_view stored,
                                                std::string_view saltBase64) {
    const std::string prefix = "{" + std::string(kCipherName) + ",";
    if (!stored.starts_with(prefix)) return std::nullopt;
    const std::size_t close = stored.find('}');
    if (close == std::string_view::npos) return std::nullopt;
    const std::string_view digits = stored.substr(prefix.size(), close - prefix.size());
    unsigned rounds = 0;
    // The rounds are the characters between the comma and the first '}'; none, or anything but
    // digits, fails the from_chars full-match check.
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), rounds);
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    std::optional<std::vector<unsigned char>> key = KeyOf(saltBase64, rounds);
    if (!key) return std::nullopt;
    std::vector<unsigned char> data = FromBase64(stored.substr(close + 1));
    // More than one whole block is needed, because the first block decrypts to noise under the
    // zero IV and is skipped.
    if (data.size() <= kBlockSize || data.size() % kBlockSize != 0) return std::nullopt;
    std::vector<unsigned char> iv(kBlockSize, 0);
    if (!RunCipher(*key, iv, data, false)) return std::nullopt;
    std::string password;
    // The password ends at the first zero byte or at the end of the data, so a password holding a
    // zero byte is cut there.
    for (std::size_t i = kBlockSize; i < data.size() && data[i] != 0; ++i) {
        password += static_cast<char>(data[i]);
    }
    return password;
}

}  // namespace stores::claws_mail
