#pragma once
// Builds the bytes of a binary file format: numbers in little-endian order, as Windows
// stores them, and strings in the system's ANSI code page or in UTF-16.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/text/text.h"

namespace platform {

class ByteWriter {
  public:
    void U8(std::uint8_t value) { bytes_ += static_cast<char>(value); }
    void U16(std::uint16_t value) { Number(value, 2); }
    void U32(std::uint32_t value) { Number(value, 4); }
    void U64(std::uint64_t value) { Number(value, 8); }
    void Bytes(std::string_view bytes) { bytes_ += bytes; }
    void Zeros(std::size_t count) { bytes_.append(count, '\0'); }
    // UTF-16 code units without a terminator.
    void Utf16(std::u16string_view text) {
        for (char16_t c : text) U16(c);
    }
    // Terminated strings.
    void AnsiZ(std::u16string_view text) { Bytes(ToAnsiCodePage(text) + '\0'); }
    void Utf16Z(std::u16string_view text) {
        Utf16(text);
        U16(0);
    }

    std::size_t Size() const { return bytes_.size(); }
    // Writes a 16-bit or 32-bit number over bytes already written, for sizes and offsets
    // known only once what follows them is written.
    void PatchU16(std::size_t at, std::uint16_t value) { Patch(at, value, 2); }
    void PatchU32(std::size_t at, std::uint32_t value) { Patch(at, value, 4); }

    const std::string& Result() const { return bytes_; }

  private:
    void Number(std::uint64_t value, int size) {
        for (int i = 0; i < size; ++i) U8(static_cast<std::uint8_t>(value >> (8 * i)));
    }
    void Patch(std::size_t at, std::uint64_t value, int size) {
        for (int i = 0; i < size; ++i) bytes_[at + i] = static_cast<char>(value >> (8 * i));
    }

    std::string bytes_;
};

}  // namespace platform
