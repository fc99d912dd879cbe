#pragma once
// One value of a registry key: its type and its data.

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

inline constexpr unsigned long REG_SZ = 1;
inline constexpr unsigned long REG_BINARY = 3;
inline constexpr unsigned long REG_DWORD = 4;

struct RegistryValue {
    unsigned long type = REG_SZ;
    std::u16string text;              // REG_SZ
    std::uint32_t dword = 0;          // REG_DWORD
    std::vector<std::uint8_t> bytes;  // REG_BINARY and any other type

    static RegistryValue String(std::u16string text) { return {REG_SZ, std::move(text), 0, {}}; }
    static RegistryValue Dword(std::uint32_t dword) { return {REG_DWORD, {}, dword, {}}; }
    static RegistryValue Binary(std::vector<std::uint8_t> bytes) {
        return {REG_BINARY, {}, 0, std::move(bytes)};
    }

    bool operator==(const RegistryValue&) const = default;
};

}  // namespace platform
