/*
 * Implements Blowfish encryption: BlowfishSetKey fills a BlowfishContext from the fixed initial
 * tables and the key, and BlowfishEncryptBlock and BlowfishEncryptEcb then only read that context.
 * Keying must come first, because every block runs through the P-array and S-boxes it leaves
 * behind.
 */
#include "net/lookup/blowfish.h"

#include <algorithm>

#include "net/lookup/blowfish_tables.h"

namespace {

// The round function: each byte of `x`, high byte first, picks a word from its own S-box, and the
// four words are combined as add, xor, add, all modulo 2^32.
std::uint32_t Round(const BlowfishContext& context, std::uint32_t x) {
    std::uint32_t a = context.s[0][x >> 24];
    std::uint32_t b = context.s[1][(x >> 16) & 0xff];
    std::uint32_t c = context.s[2][(x >> 8) & 0xff];
    std::uint32_t d = context.s[3][x & 0xff];
    return ((a + b) ^ c) + d;
}

std::uint32_t ReadBigEndian(const std::uint8_t* bytes) {
    return std::uint32_t(bytes[0]) << 24 | std::uint32_t(bytes[1]) << 16 |
           std::uint32_t(bytes[2]) << 8 | std::uint32_t(bytes[3]);
}

void WriteBigEndian(std::uint32_t value, std::uint8_t* bytes) {
    bytes[0] = std::uint8_t(value >> 24);
    bytes[1] = std::uint8_t(value >> 16);
    bytes[2] = std::uint8_t(value >> 8);
    bytes[3] = std::uint8_t(value);
}

}  // namespace

void BlowfishEncryptBlock(const BlowfishContext& context, std::uint32_t& left,
                          std::uint32_t& right) {
    std::uint32_t l = left;
    std::uint32_t r = right;
    // Each round mixes one half into the other and swaps them, so the halves alternate as the
    // round input.
    for (int i = 0; i < 16; ++i) {
        l ^= context.p[i];
        r ^= Round(context, l);
        std::swap(l, r);
    }
    // Undoes the last round's swap before the final two P words are applied.
    std::swap(l, r);
    r ^= context.p[16];
    l ^= context.p[17];
    left = l;
    right = r;
}

void BlowfishSetKey(BlowfishContext& context, std::span<const std::uint8_t> key) {
    std::copy(std::begin(BLOWFISH_INITIAL_P), std::end(BLOWFISH_INITIAL_P), context.p);
    std::copy(std::begin(BLOWFISH_INITIAL_S1), std::end(BLOWFISH_INITIAL_S1), context.s[0]);
    std::copy(std::begin(BLOWFISH_INITIAL_S2), std::end(BLOWFISH_INITIAL_S2), context.s[1]);
    std::copy(std::begin(BLOWFISH_INITIAL_S3), std::end(BLOWFISH_INITIAL_S3), context.s[2]);
    std::copy(std::begin(BLOWFISH_INITIAL_S4), std::end(BLOWFISH_INITIAL_S4), context.s[3]);

    std::size_t next = 0;
    // The key is taken cyclically, four bytes per word; a 5-byte key gives the second word bytes
    // 4, 0, 1, 2.
    for (std::uint32_t& word : context.p) {
        std::uint32_t keyWord = 0;
        for (int i = 0; i < 4; ++i) {
            keyWord = keyWord << 8 | key[next];
            next = (next + 1) % key.size();
        }
        word ^= keyWord;
    }

    // Each encryption starts from the previous output and already uses the words just replaced, so
    // the order matters: 9 blocks refill the P-array, then 128 per S-box.
    std::uint32_t left = 0;
    std::uint32_t right = 0;
    for (int i = 0; i < 18; i += 2) {
        BlowfishEncryptBlock(context, left, right);
        context.p[i] = left;
        context.p[i + 1] = right;
    }
    for (auto& box : context.s) {
        for (int i = 0; i < 256; i += 2) {
            BlowfishEncryptBlock(context, left, right);
            box[i] = left;
            box[i + 1] = right;
        }
    }
}

void BlowfishEncryptEcb(const BlowfishContext& context, std::span<std::uint8_t> data) {
    // Only whole 8-byte blocks are encrypted; a trailing remainder of fewer than 8 bytes is left
    // as it was.
    for (std::size_t offset = 0; offset + 8 <= data.size(); offset += 8) {
        std::uint8_t* block = data.data() + offset;
        std::uint32_t left = ReadBigEndian(block);
        std::uint32_t right = ReadBigEndian(block + 4);
        BlowfishEncryptBlock(context, left, right);
        WriteBigEndian(left, block);
        WriteBigEndian(right, block + 4);
    }
}
