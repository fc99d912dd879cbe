/*
 * Builds the bytes of a shell link file and writes them in place of the link's old content.
 * SetPath must have parsed a target before Bytes or Save give anything. The bytes are a header
 * with the target's facts, the ID list of the target's components, a LinkInfo for its local path,
 * the working folder when one is set, and an empty extra-data block.
 */
#include "platform/shell/shell_link.h"

#include <cstdint>
#include <limits>
#include <vector>

#include "platform/files/atomic_file.h"
#include "platform/files/file_facts.h"
#include "platform/files/windows_paths.h"
#include "platform/shell/byte_writer.h"
#include "platform/shell/shell_id_list.h"
#include "platform/shell/shell_link_info.h"

namespace platform {
namespace {

// 76 bytes: size 4, class 16, flags 4, attributes 4, three times of 8, file size 4, icon 4, show
// command 4, hot key 2 and 10 reserved.
constexpr std::uint32_t kHeaderSize = 0x4C;
// CLSID_ShellLink, {00021401-0000-0000-C000-000000000046}, in GUID byte order.
constexpr char kShellLinkClass[] =
    "\x01\x14\x02\x00\x00\x00\x00\x00\xC0\x00\x00\x00\x00\x00\x00\x46";
constexpr std::uint32_t kHasLinkTargetIdList = 0x01;
constexpr std::uint32_t kHasLinkInfo = 0x02;
constexpr std::uint32_t kHasWorkingDir = 0x10;
constexpr std::uint32_t kIsUnicode = 0x80;
constexpr std::uint32_t SW_SHOWNORMAL = 1;

constexpr unsigned kLinkFileMode = 0644;

// The target's components with what the file system knows of them. A component that
// does not exist is a folder if another follows it, and a file without attributes if not.
std::vector<ShellPathItem> PathItems(const LocalPath& target) {
    std::vector<ShellPathItem> items;
    LocalPath prefix;
    for (std::size_t i = 0; i < target.components.size(); ++i) {
        prefix.components.push_back(target.components[i]);
        FileFacts facts = ReadFileFacts(HostPath(prefix.Text()));
        // For C:\Docs\New\a.txt with New missing, New is marked a folder because a.txt follows it;
        // a missing last component keeps its facts as they were read.
        if (!facts.exists && i + 1 < target.components.size()) {
            facts.folder = true;
            facts.attributes = FILE_ATTRIBUTE_DIRECTORY;
        }
        items.push_back({target.components[i], facts});
    }
    return items;
}

void WriteHeader(ByteWriter& link, std::uint32_t flags, const FileFacts& target) {
    link.U32(kHeaderSize);
    link.Bytes({kShellLinkClass, 16});
    link.U32(flags);
    link.U32(target.attributes);
    link.U64(target.creationTime);
    link.U64(target.accessTime);
    link.U64(target.writeTime);
    // Only the low 32 bits of the target's size fit in the header.
    link.U32(static_cast<std::uint32_t>(target.size));
    link.U32(0);  // icon index
    link.U32(SW_SHOWNORMAL);
    link.U16(0);  // no hot key
    link.Zeros(10);
}

}  // namespace

HRESULT ShellLink::SetPath(std::u16string_view targetPath) {
    target_ = ParseLocalPath(targetPath);
    return target_ ? S_OK : E_FAIL;
}

HRESULT ShellLink::SetWorkingDirectory(std::u16string_view folder) {
    workingDirectory_ = folder;
    return S_OK;
}

std::optional<std::string> ShellLink::Bytes() const {
    if (!target_) return std::nullopt;
    const std::vector<ShellPathItem> items = PathItems(*target_);
    const std::optional<std::string> idList = DriveCIdList(items);
    // The working folder's length is written as a 16-bit count of UTF-16 units.
    if (!idList || workingDirectory_.size() > std::numeric_limits<std::uint16_t>::max()) {
        return std::nullopt;
    }
    // A target with no components is the drive itself, so the header takes the facts of C:\.
    const FileFacts target = items.empty() ? ReadFileFacts(HostPath(u"C:\\")) : items.back().facts;

    std::uint32_t flags = kHasLinkTargetIdList | kHasLinkInfo | kIsUnicode;
    if (!workingDirectory_.empty()) flags |= kHasWorkingDir;
    ByteWriter link;
    WriteHeader(link, flags, target);
    // The ID list follows its own size, which DriveCIdList has already kept within 16 bits.
    link.U16(static_cast<std::uint16_t>(idList->size()));
    link.Bytes(*idList);
    link.Bytes(LocalLinkInfo(target_->Text()));
    if (!workingDirectory_.empty()) {
        link.U16(static_cast<std::uint16_t>(workingDirectory_.size()));
        link.Utf16(workingDirectory_);
    }
    link.U32(0);  // no extra data
    return link.Result();
}

HRESULT ShellLink::Save(std::u16string_view linkFile) const {
    const std::optional<LocalPath> path = ParseLocalPath(linkFile);
    // The link file needs at least one component.
    if (!path || path->components.empty()) return E_FAIL;
    const std::optional<std::string> bytes = Bytes();
    if (!bytes) return E_FAIL;
    std::string error;
    return ReplaceFileContent(HostPath(path->Text()), *bytes, kLinkFileMode, error) ? S_OK : E_FAIL;
}

void ShellLink::RemoveUnfinishedSave(std::u16string_view linkFile) {
    const std::optional<LocalPath> path = ParseLocalPath(linkFile);
    if (!path || path->components.empty()) return;
    // Uses the same parsing and host path that Save writes to.
    RemoveUnfinishedReplacement(HostPath(path->Text()));
}

}  // namespace platform
