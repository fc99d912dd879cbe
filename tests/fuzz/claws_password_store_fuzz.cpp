// Reads bytes as Claws Mail's passwordstorerc and decrypts its values; sets a password in it:
// the blocks not set keep their bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "stores/claws_mail/claws_password_cipher.h"
#include "stores/claws_mail/claws_password_store_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using stores::claws_mail::ClawsPasswordStoreFile;
    const std::string text(reinterpret_cast<const char*>(data), size);
    ClawsPasswordStoreFile file = ClawsPasswordStoreFile::Parse(text);
    if (!text.empty() && file.Text() != text) std::abort();
    if (const auto stored = file.Get(ClawsPasswordStoreFile::AccountBlock(1), "recv")) {
        // Few rounds' worth of salt, so that a run tries many values.
        stores::claws_mail::DecryptClawsPassword(*stored, "c2FsdA==");
    }
    file.Set(ClawsPasswordStoreFile::AccountBlock(2), "recv", "{AES-256-CBC,1}x");
    if (file.Get(ClawsPasswordStoreFile::AccountBlock(2), "recv") != "{AES-256-CBC,1}x") {
        std::abort();
    }
    return 0;
}
