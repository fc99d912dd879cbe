/*
 * Tests Blowfish in ECB mode three ways: known key/plaintext/ciphertext triples with 8-byte keys,
 * agreement with OpenSSL's BF_ functions for key lengths 1 to 56, and the independence of equal
 * blocks. The hex helpers let the cases stay as hex text, and Encrypt sets a key and encrypts a
 * whole buffer in place.
 */
#include "net/lookup/blowfish.h"

#include <gtest/gtest.h>
#include <openssl/blowfish.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Reads two digits at a time. The i + 1 < size test drops an odd last digit, so "0A1" gives
// {0x0A}, and std::stoul throws on a non-hex pair.
std::vector<std::uint8_t> FromHex(const std::string& hex) {
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(std::uint8_t(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

// Upper-case digits, to match the expected strings. 0x4E gives digits[4] and digits[14], "4E".
std::string ToHex(const std::vector<std::uint8_t>& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string hex;
    for (std::uint8_t b : bytes) {
        hex += digits[b >> 4];
        hex += digits[b & 15];
    }
    return hex;
}

std::string Encrypt(const std::string& keyHex, const std::string& plainHex) {
    BlowfishContext context;
    BlowfishSetKey(context, FromHex(keyHex));
    std::vector<std::uint8_t> data = FromHex(plainHex);
    // Encrypts data in place; every plaintext in these tests is a whole number of 8-byte blocks.
    BlowfishEncryptEcb(context, data);
    return ToHex(data);
}

// The published test vectors of the algorithm (Eric Young's set, 8-byte keys).
TEST(Blowfish, ReproducesThePublishedTestVectors) {
    struct Vector {
        const char* key;
        const char* plain;
        const char* cipher;
    };
    const Vector vectors[] = {
        {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
        {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
        {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
        {"1111111111111111", "1111111111111111", "2466DD878B963C9D"},
        {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
        {"1111111111111111", "0123456789ABCDEF", "7D0CC630AFDA1EC7"},
        {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
        {"7CA110454A1A6E57", "01A1D6D039776742", "59C68245EB05282B"},
        {"0131D9619DC1376E", "5CD54CA83DEF57DA", "B1B8CC0B250F09A0"},
        {"0101010101010101", "0123456789ABCDEF", "FA34EC4847B268B2"},
        {"1F1F1F1F0E0E0E0E", "0123456789ABCDEF", "A790795108EA3CAE"},
        {"FFFFFFFFFFFFFFFF", "0000000000000000", "F21E9A77B71C49BC"},
        {"0000000000000000", "FFFFFFFFFFFFFFFF", "014933E0CDAFF6E4"},
    };
    for (const Vector& v : vectors)
        EXPECT_EQ(Encrypt(v.key, v.plain), v.cipher) << "key " << v.key << " plain " << v.plain;
}

// Keys of every length from 1 to 56 bytes over several blocks, against OpenSSL's own
// Blowfish.
TEST(Blowfish, AgreesWithOpenSslForEveryKeyLength) {
    // 64 bytes make eight blocks. The values wrap modulo 256, so for example i = 7 gives 270,
    // stored as 14.
    std::vector<std::uint8_t> plain(64);
    for (std::size_t i = 0; i < plain.size(); ++i) plain[i] = std::uint8_t(i * 37 + 11);
    for (int length = 1; length <= 56; ++length) {
        std::vector<std::uint8_t> key(length);
        // Adding length makes each key differ from the others, not just extend a shorter one. For
        // length 1, i = 0, the byte is 0xF1.
        for (int i = 0; i < length; ++i) key[i] = std::uint8_t(0xF0 - i * 13 + length);

        BlowfishContext ours;
        BlowfishSetKey(ours, key);
        std::vector<std::uint8_t> ourCipher = plain;
        BlowfishEncryptEcb(ours, ourCipher);

        BF_KEY theirs;
        BF_set_key(&theirs, length, key.data());
        std::vector<std::uint8_t> theirCipher(plain.size());
        // OpenSSL's ECB call takes a single block, so the loop steps 8 bytes at a time.
        for (std::size_t i = 0; i < plain.size(); i += 8)
            BF_ecb_encrypt(plain.data() + i, theirCipher.data() + i, &theirs, BF_ENCRYPT);

        // Compared as hex so that a failure prints readable text.
        EXPECT_EQ(ToHex(ourCipher), ToHex(theirCipher)) << "key length " << length;
    }
}

TEST(Blowfish, EncryptsEqualBlocksAlikeAndEachOnItsOwn) {
    // Two zero blocks give the same cipher block twice, because ECB carries nothing from one block
    // to the next.
    EXPECT_EQ(Encrypt("0000000000000000", "00000000000000000000000000000000"),
              "4EF997456198DD784EF997456198DD78");
    // The second block equals the single-block result for the all-FF key and zero plaintext, so
    // the first block has no effect on it.
    EXPECT_EQ(Encrypt("FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF0000000000000000"),
              "51866FD5B85ECB8AF21E9A77B71C49BC");
}

}  // namespace
