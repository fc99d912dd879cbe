#pragma once
// The initial tables of Blowfish: the fractional part of pi in hexadecimal, 18 words for
// the P-array and 256 for each S-box (net/blowfish_tables.cpp, generated).

#include <cstdint>

extern const std::uint32_t BLOWFISH_INITIAL_P[18];
extern const std::uint32_t BLOWFISH_INITIAL_S1[256];
extern const std::uint32_t BLOWFISH_INITIAL_S2[256];
extern const std::uint32_t BLOWFISH_INITIAL_S3[256];
extern const std::uint32_t BLOWFISH_INITIAL_S4[256];
