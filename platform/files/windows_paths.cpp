/*
 * Translates between Windows paths on drive C: and paths under the current environment's root, and
 * builds the few Windows shell calls on these translations. HostPath resolves components itself,
 * so it never yields a path above the root. WindowsPath goes the other way and gives empty text
 * for paths outside the root.
 */
#include "platform/files/windows_paths.h"

#include <system_error>
#include <vector>

#include "platform/files/windows_environment.h"
#include "platform/text/text.h"

namespace platform {
namespace {

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

}  // namespace

// On false, *path is left unchanged.
bool SHGetSpecialFolderPathW(int csidl, std::u16string* path) {
    switch (csidl) {
        case CSIDL_DESKTOP:
            *path = WindowsPath(WindowsEnvironment::Current().Desktop());
            return true;
        case CSIDL_PROGRAM_FILES:
            *path = WindowsPath(WindowsEnvironment::Current().ProgramFiles());
            return true;
        default:
            return false;
    }
}

std::u16string GetTempPathW() { return WindowsPath(WindowsEnvironment::Current().Temp()) + u"\\"; }

std::filesystem::path HostPath(std::u16string_view windowsPath) {
    // Only the first two characters are checked; everything after "C:" is split on either slash.
    if (windowsPath.size() < 2 || (windowsPath[0] != u'C' && windowsPath[0] != u'c') ||
        windowsPath[1] != u':') {
        return {};
    }
    // ".." goes up one folder, and at the root stays there, as Windows resolves it: no path
    // on drive C leads out of the environment's root.
    std::vector<std::u16string> names;
    std::u16string part;
    // Handles each finished component: ".." pops the last kept name or does nothing at the root,
    // and empty names and "." are dropped. For c:/Program Files\..\..\Temp the names end as
    // {Temp}, so the result is root/Temp.
    auto flush = [&] {
        if (part == u"..") {
            if (!names.empty()) names.pop_back();
        } else if (!part.empty() && part != u".") {
            names.push_back(part);
        }
        part.clear();
    };
    for (char16_t c : windowsPath.substr(2)) {
        if (IsSeparator(c)) {
            flush();
        } else {
            part += c;
        }
    }
    flush();
    std::filesystem::path host = WindowsEnvironment::Current().Root();
    // Components are converted to UTF-8 for the host file system.
    for (const std::u16string& name : names) host /= ToUtf8(name);
    return host;
}

std::u16string WindowsPath(const std::filesystem::path& hostPath) {
    const std::filesystem::path root = WindowsEnvironment::Current().Root().lexically_normal();
    // Both sides are normalized, so dots and doubled slashes do not change the comparison.
    const std::filesystem::path relative = hostPath.lexically_normal().lexically_relative(root);
    // An empty relative path means the two paths could not be related; a leading ".." means the
    // path lies outside the root.
    if (relative.empty() || *relative.begin() == "..") return {};
    std::u16string path = u"C:";
    for (const auto& part : relative) {
        if (part == ".") continue;
        path += u'\\';
        path += FromUtf8(part.string());
    }
    // The root itself relates as ".", which is skipped and leaves "C:"; that is returned as "C:\".
    return path == u"C:" ? u"C:\\" : path;
}

bool PathRemoveFileSpecW(std::u16string& path) {
    const std::size_t last = path.find_last_of(u"\\/");
    // With no separator, a non-empty path is a single component and is cleared; an empty path has
    // nothing to remove.
    if (last == std::u16string::npos) {
        if (path.empty()) return false;
        path.clear();
        return true;
    }
    // Keep the backslash of a drive's root: "C:\a" becomes "C:\".
    const bool driveRoot = last == 2 && path.size() > 2 && path[1] == u':';
    // For "C:\a", last is 2 and three characters are kept, giving "C:\". For "C:\" itself, keep
    // equals the size and the call returns false.
    const std::size_t keep = driveRoot ? last + 1 : last;
    if (keep == path.size()) return false;
    path.erase(keep);
    return true;
}

bool PathFileExistsW(std::u16string_view path) {
    const std::filesystem::path host = HostPath(path);
    std::error_code error;
    // A path off drive C: maps to empty and counts as absent; a file system error also gives
    // false.
    return !host.empty() && std::filesystem::exists(host, error);
}

}  // namespace platform
