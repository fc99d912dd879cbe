#pragma once
// Blowfish, the 64-bit block cipher, as its author published it: the key schedule over the
// initial tables of pi, 16 rounds, and block-by-block (ECB) encryption of a buffer.

#include <cstddef>
#include <cstdint>
#include <span>

struct BlowfishContext {
    std::uint32_t p[18];
    std::uint32_t s[4][256];
};

// Expands `key` (1 to 56 bytes) into `context`.
void BlowfishSetKey(BlowfishContext& context, std::span<const std::uint8_t> key);

// Encrypts one block given as its two halves, each a big-endian 32-bit number.
void BlowfishEncryptBlock(const BlowfishContext& context, std::uint32_t& left,
                          std::uint32_t& right);

// Encrypts `data` in place, each 8-byte block on its own (ECB); its size must be a multiple
// of 8.
void BlowfishEncryptEcb(const BlowfishContext& context, std::span<std::uint8_t> data);
