#pragma once
// A full Windows path on drive C:, the only drive of the Windows environment, taken apart
// into its components: "C:\Program Files\Windows Mail\winmail.exe" has the components
// "Program Files", "Windows Mail" and "winmail.exe".

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct LocalPath {
    std::vector<std::u16string> components;

    // "C:\" followed by the components joined with backslashes.
    std::u16string Text() const;
};

// Either slash separates components, and either case of "C:" names the drive; empty
// components and "." are dropped, ".." drops the component before it. Nothing for other
// drives, relative paths ("C:a" included), network names, and for names with characters
// that Windows refuses in file names.
std::optional<LocalPath> ParseLocalPath(std::u16string_view windowsPath);

}  // namespace platform
