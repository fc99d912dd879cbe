#include "net/lookup/lookup_key.h"

#include <gtest/gtest.h>
#include <openssl/blowfish.h>

#include <cstdint>
#include <string>

#include "platform/text/text.h"

namespace {

// The key the provider's lookup server decrypts with, as it holds it.
const unsigned char SERVER_KEY[8] = {0x5d, 0x17, 0xc8, 0xe2, 0x09, 0xf6, 0x7a, 0x43};

// Encrypts a plaintext with OpenSSL's Blowfish under the server's key, as lower-case hex.
std::u16string OpenSslKey(const std::string& plaintext) {
    BF_KEY key;
    BF_set_key(&key, 8, SERVER_KEY);
    std::u16string hex;
    for (std::size_t i = 0; i + 8 <= plaintext.size(); i += 8) {
        unsigned char out[8];
        BF_ecb_encrypt(reinterpret_cast<const unsigned char*>(plaintext.data() + i), out, &key,
                       BF_ENCRYPT);
        for (unsigned char b : out) {
            hex += u"0123456789abcdef"[b >> 4];
            hex += u"0123456789abcdef"[b & 15];
        }
    }
    return hex;
}

std::u16string Key(const std::u16string& address) {
    std::u16string key;
    EXPECT_TRUE(EncodeLookupKey(address, key));
    return key;
}

// The plaintext layout: the marker, the address in code page 932, spaces up to a whole
// number of blocks.
TEST(LookupKey, EncryptsMarkerAddressAndPaddingAsOpenSslDoes) {
    struct Case {
        std::u16string address;
        std::string plaintext;
        std::size_t digits;
    };
    const Case cases[] = {
        {u"a@bc", "Cfx_a@bc", 16},
        {u"a@bcd", "Cfx_a@bcd       ", 32},
        {u"t@kelnet.te", "Cfx_t@kelnet.te ", 32},
        {u"ta@kelnet.te", "Cfx_ta@kelnet.te", 32},
        {u"tar@kelnet.te", "Cfx_tar@kelnet.te       ", 48},
        {u"taro@tk.kelnet.test", "Cfx_taro@tk.kelnet.test ", 48},
        {u"hanako@biz.kelnet.test", "Cfx_hanako@biz.kelnet.test      ", 64},
        {u"Taro.Yamada+shop@mail.tk.kelnet.test", "Cfx_Taro.Yamada+shop@mail.tk.kelnet.test", 80},
        {u"山田@tk.kelnet.test", "Cfx_\x8eR\x93\x63@tk.kelnet.test ", 48},
        {u"ｱｲ@tk.kelnet.test", "Cfx_\xb1\xb2@tk.kelnet.test   ", 48},
    };
    for (const Case& c : cases) {
        std::u16string key = Key(c.address);
        EXPECT_EQ(key.size(), c.digits) << platform::ToUtf8(c.address);
        EXPECT_EQ(key, OpenSslKey(c.plaintext)) << platform::ToUtf8(c.address);
    }
}

TEST(LookupKey, IsTheSameLowerCaseHexOnEveryCall) {
    const std::u16string expected = u"1c54e69e74d6dcc3cfb409106a81f80f7af625efe52a46e0";
    EXPECT_EQ(Key(u"taro@tk.kelnet.test"), expected);
    EXPECT_EQ(Key(u"taro@tk.kelnet.test"), expected);
}

TEST(LookupKey, AppendsToWhatTheKeyHolds) {
    std::u16string key = u"key=";
    ASSERT_TRUE(EncodeLookupKey(u"a@bc", key));
    EXPECT_EQ(key, u"key=" + OpenSslKey("Cfx_a@bc"));
}

// Equal plaintext blocks give equal cipher blocks: each block is encrypted on its own.
TEST(LookupKey, EncryptsEveryBlockOnItsOwn) {
    std::u16string key = Key(u"abcdCfx_abcd");  // "Cfx_abcd" "Cfx_abcd"
    ASSERT_EQ(key.size(), 32u);
    EXPECT_EQ(key.substr(0, 16), key.substr(16, 16));
}

TEST(LookupKey, MakesNothingForAnEmptyAddress) {
    std::u16string key = u"key=";
    EXPECT_TRUE(EncodeLookupKey(u"", key));
    EXPECT_EQ(key, u"key=");
}

// An address that code page 932 cannot carry unchanged would be looked up as somebody
// else's: no key at all.
TEST(LookupKey, RefusesAddressesThatCodePage932WouldChange) {
    const std::u16string addresses[] = {
        u"caf\u00e9@tk.kelnet.test",   // é: not in the code page
        u"\u00a5en@tk.kelnet.test",    // ¥: comes back as a backslash
        u"a\u00ff@tk.kelnet.test",     // ÿ
        u"\U0001F600@tk.kelnet.test",  // outside the basic plane
        u"a\xD800@tk.kelnet.test",     // an unpaired surrogate
    };
    for (const std::u16string& address : addresses) {
        std::u16string key = u"key=";
        EXPECT_FALSE(EncodeLookupKey(address, key)) << platform::ToUtf8(address);
        EXPECT_EQ(key, u"key=");
    }
}

}  // namespace
