#pragma once
// A password as Claws Mail encrypts it into passwordstorerc when no primary passphrase is
// set: "{AES-256-CBC,<rounds>}<base64>". The key is PBKDF2-HMAC-SHA1 of the built-in
// passphrase "passkey0" with the salt from clawsrc (master_passphrase_salt, base64) over
// that many rounds, 32 bytes. The plaintext is 16 random bytes, then the password, then
// zero bytes up to the next multiple of 128 bytes after the password (at least one), all
// encrypted with AES-256 in CBC mode under a random IV that is not kept: the random first
// block makes the IV unneeded, as decrypting with any IV spoils only that block.

#include <optional>
#include <string>
#include <string_view>

namespace stores::claws_mail {

// The rounds Claws Mail 4 uses for a new salt.
inline constexpr unsigned kDefaultPbkdf2Rounds = 50000;

// A new salt as clawsrc keeps it: base64 of 64 random bytes.
std::string NewClawsSalt();

// The stored value of the password; nothing when the salt is not base64 or the crypto
// library fails.
std::optional<std::string> EncryptClawsPassword(std::string_view password,
                                                std::string_view saltBase64, unsigned rounds);

// The password a stored value holds; nothing for a value that is not one.
std::optional<std::string> DecryptClawsPassword(std::string_view stored,
                                                std::string_view saltBase64);

}  // namespace stores::claws_mail
