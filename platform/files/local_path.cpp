/*
 * Parses and prints absolute Windows paths on drive C. ParseLocalPath splits the text into
 * normalised components, and Text joins them again with backslashes.
 */
#include "platform/files/local_path.h"

namespace platform {
namespace {

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

bool IsAllowedInName(char16_t c) {
    // Rejects control characters below 0x20 and the seven listed characters.
    return c >= 0x20 && std::u16string_view(u"<>:\"|?*").find(c) == std::u16string_view::npos;
}

}  // namespace

std::u16string LocalPath::Text() const {
    std::u16string text = u"C:";
    for (const std::u16string& component : components) text += u'\\' + component;
    // With no components the result is the root, "C:\"; for example, {"a", "b"} gives "C:\a\b".
    return components.empty() ? u"C:\\" : text;
}

std::optional<LocalPath> ParseLocalPath(std::u16string_view windowsPath) {
    // Requires a drive letter C in either case, a colon and a separator, so "C:" on its own is
    // rejected.
    if (windowsPath.size() < 3 || (windowsPath[0] != u'C' && windowsPath[0] != u'c') ||
        windowsPath[1] != u':' || !IsSeparator(windowsPath[2])) {
        return std::nullopt;
    }
    LocalPath path;
    std::u16string name;
    // ".." removes the last component but never goes above the root; "." and the empty names
    // produced by repeated separators are skipped. For example, "C:\a\.\b\..\c" gives {"a", "c"}.
    auto endName = [&] {
        if (name == u"..") {
            if (!path.components.empty()) path.components.pop_back();
        } else if (!name.empty() && name != u".") {
            path.components.push_back(name);
        }
        name.clear();
    };
    for (char16_t c : windowsPath.substr(3)) {
        if (IsSeparator(c)) {
            endName();
        } else if (IsAllowedInName(c)) {
            name += c;
        } else {
            return std::nullopt;
        }
    }
    // Ends the last name, which has no trailing separator after it.
    endName();
    return path;
}

}  // namespace platform
