#include "platform/shell/shell_id_list.h"

#include <cstdint>
#include <limits>

#include "platform/shell/byte_writer.h"

namespace platform {
namespace {

// The computer ("My Computer"), {20D04FE0-3AEA-1069-A2D8-08002B30309D}, in GUID byte order.
constexpr char kComputerFolder[] =
    "\xE0\x4F\xD0\x20\xEA\x3A\x69\x10\xA2\xD8\x08\x00\x2B\x30\x30\x9D";
constexpr std::uint8_t kRootFolderItem = 0x1F;
constexpr std::uint8_t kComputerSortIndex = 0x50;
constexpr std::uint8_t kVolumeItem = 0x2F;  // a volume named by its drive
constexpr std::size_t kVolumeNameField = 20;
constexpr std::uint8_t kFolderItem = 0x31;
constexpr std::uint8_t kFileItem = 0x32;
// The extension block that holds a file system item's times and its long name.
constexpr std::uint32_t kFileEntryExtension = 0xBEEF0004;
constexpr std::uint16_t kFileEntryExtensionVersion = 3;
constexpr std::uint16_t kLongNameOffset = 0x14;  // where version 3 puts the long name

constexpr std::size_t kMaxSize = std::numeric_limits<std::uint16_t>::max();

std::string RootItem() {
    ByteWriter item;
    item.U16(0x14);
    item.U8(kRootFolderItem);
    item.U8(kComputerSortIndex);
    item.Bytes({kComputerFolder, 16});
    return item.Result();
}

std::string VolumeItem() {
    ByteWriter item;
    item.U16(0x19);
    item.U8(kVolumeItem);
    item.Bytes("C:\\");
    item.Zeros(kVolumeNameField - 3);
    item.U16(0);
    return item.Result();
}

// Without short names of its own, the file system gives the long name (in the ANSI code
// page) as the item's primary name; the extension block keeps it exactly, in UTF-16.
std::optional<std::string> FileSystemItem(const ShellPathItem& path) {
    const FileFacts& facts = path.facts;
    ByteWriter item;
    item.U16(0);  // the size, once known
    item.U8(facts.folder ? kFolderItem : kFileItem);
    item.U8(0);
    item.U32(static_cast<std::uint32_t>(facts.size));
    item.U32(FatDateTime(facts.writeTime));
    item.U16(static_cast<std::uint16_t>(facts.attributes));
    item.AnsiZ(path.name);
    if (item.Size() % 2 != 0) item.U8(0);

    const std::size_t extension = item.Size();
    item.U16(0);  // the extension's size, once known
    item.U16(kFileEntryExtensionVersion);
    item.U32(kFileEntryExtension);
    item.U32(FatDateTime(facts.creationTime));
    item.U32(FatDateTime(facts.accessTime));
    item.U16(kLongNameOffset);
    item.U16(0);  // no localized name
    item.Utf16Z(path.name);
    item.U16(static_cast<std::uint16_t>(extension));
    if (item.Size() > kMaxSize) return std::nullopt;
    item.PatchU16(extension, static_cast<std::uint16_t>(item.Size() - extension));
    item.PatchU16(0, static_cast<std::uint16_t>(item.Size()));
    return item.Result();
}

}  // namespace

std::optional<std::string> DriveCIdList(const std::vector<ShellPathItem>& items) {
    ByteWriter list;
    list.Bytes(RootItem());
    list.Bytes(VolumeItem());
    for (const ShellPathItem& path : items) {
        const std::optional<std::string> item = FileSystemItem(path);
        if (!item) return std::nullopt;
        list.Bytes(*item);
    }
    list.U16(0);
    if (list.Size() > kMaxSize) return std::nullopt;
    return list.Result();
}

}  // namespace platform
