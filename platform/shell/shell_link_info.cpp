#include "platform/shell/shell_link_info.h"

#include <cstdint>

#include "platform/shell/byte_writer.h"

namespace platform {
namespace {

// The header with the offsets of the UTF-16 strings.
constexpr std::uint32_t kHeaderSize = 0x24;
constexpr std::uint32_t kVolumeIdAndLocalBasePath = 0x01;
constexpr std::uint32_t DRIVE_FIXED = 3;
constexpr std::uint32_t kVolumeIdSize = 0x11;       // with an empty label
constexpr std::uint32_t kVolumeLabelOffset = 0x10;  // the label in the ANSI code page

}  // namespace

std::string LocalLinkInfo(std::u16string_view localBasePath) {
    ByteWriter info;
    info.U32(0);  // the size, once known
    info.U32(kHeaderSize);
    info.U32(kVolumeIdAndLocalBasePath);
    const std::size_t offsets = info.Size();
    // The volume, the base path, the network link (none), the suffix, and the UTF-16 base
    // path and suffix.
    info.Zeros(kHeaderSize - offsets);

    const std::uint32_t volumeId = static_cast<std::uint32_t>(info.Size());
    info.U32(kVolumeIdSize);
    info.U32(DRIVE_FIXED);
    info.U32(0);  // no serial number
    info.U32(kVolumeLabelOffset);
    info.U8(0);

    const std::uint32_t basePath = static_cast<std::uint32_t>(info.Size());
    info.AnsiZ(localBasePath);
    const std::uint32_t suffix = static_cast<std::uint32_t>(info.Size());
    info.U8(0);
    const std::uint32_t basePathUnicode = static_cast<std::uint32_t>(info.Size());
    info.Utf16Z(localBasePath);
    const std::uint32_t suffixUnicode = static_cast<std::uint32_t>(info.Size());
    info.U16(0);

    info.PatchU32(0, static_cast<std::uint32_t>(info.Size()));
    info.PatchU32(offsets, volumeId);
    info.PatchU32(offsets + 4, basePath);
    info.PatchU32(offsets + 8, 0);
    info.PatchU32(offsets + 12, suffix);
    info.PatchU32(offsets + 16, basePathUnicode);
    info.PatchU32(offsets + 20, suffixUnicode);
    return info.Result();
}

}  // namespace platform
