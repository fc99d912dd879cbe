#pragma once
// The shell's link object: a shortcut to a file or folder, set up in memory and saved as a
// ".lnk" file in the Shell Link binary file format, the form in which Windows keeps the
// shortcuts on its desktop. It does here what IShellLinkW and its IPersistFile do there.
//
// A saved link holds its target as an item ID list and as a local path (link information),
// the working directory if one is set, and the target's attributes, times and size if the
// target exists. Its strings are UTF-16, so that names in any script survive. It opens
// the target in a normal window, with no arguments, icon, description or hot key.

#include <optional>
#include <string>
#include <string_view>

#include "platform/base/hresult.h"
#include "platform/files/local_path.h"

namespace platform {

class ShellLink {
  public:
    // The target, a full path on drive C: (see ParseLocalPath; a missing file is fine).
    // For any other path the link has no target and E_FAIL is the result.
    HRESULT SetPath(std::u16string_view targetPath);
    // The folder the target starts in, kept as given; an empty text means none.
    HRESULT SetWorkingDirectory(std::u16string_view folder);

    // Writes the link file at a Windows path, replacing a file of that name. Fails with
    // E_FAIL for a link without a target, a path that is not a file on drive C:, a folder
    // that does not exist, a link too long for the format's 16-bit sizes, or a write
    // that goes wrong; the file at the path is then as it was before, never half written.
    HRESULT Save(std::u16string_view linkFile) const;

    // Removes what a Save of `linkFile` that was stopped midway left beside it. Only for a
    // caller that knows that no save of that file is in progress.
    static void RemoveUnfinishedSave(std::u16string_view linkFile);

  private:
    std::optional<std::string> Bytes() const;

    std::optional<LocalPath> target_;
    std::u16string workingDirectory_;
};

}  // namespace platform
