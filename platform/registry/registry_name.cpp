/*
 * Compares registry names by upper-casing each UTF-16 unit on its own, and checks key paths one
 * name at a time. Past ASCII the upper case comes from the C.UTF-8 locale, which is made once and
 * kept; where that locale cannot be made, the unit stays as it is.
 */
#include "platform/registry/registry_name.h"

#include <locale.h>
#include <wctype.h>

#include <algorithm>

namespace platform {
namespace {

char16_t UpperCase(char16_t c) {
    if (c < 0x80) return c >= u'a' && c <= u'z' ? c - u'a' + u'A' : c;
    // Surrogate halves are returned unchanged, so a character outside the first plane never
    // changes case.
    if (c >= 0xD800 && c <= 0xDFFF) return c;
    static const locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
    if (!unicode) return c;
    const wint_t upper = towupper_l(c, unicode);
    return upper < 0x10000 ? static_cast<char16_t>(upper) : c;
}

}  // namespace

bool SameName(std::u16string_view a, std::u16string_view b) {
    return a.size() == b.size() && std::ranges::equal(a, b, [](char16_t x, char16_t y) {
               return x == y || UpperCase(x) == UpperCase(y);
           });
}

std::u16string UpperCaseName(std::u16string_view name) {
    std::u16string upper(name);
    std::ranges::transform(upper, upper.begin(), UpperCase);
    return upper;
}

std::optional<std::string> KeyPathProblem(std::u16string_view path) {
    if (path.empty()) return std::nullopt;
    std::size_t depth = 0;
    // Each pass takes the text up to the next backslash, and the 513th name fails the depth check;
    // a trailing backslash, as in "A\", ends with an empty name.
    for (std::size_t start = 0; start <= path.size(); ++depth) {
        const std::size_t end = std::min(path.find(u'\\', start), path.size());
        const std::u16string_view name = path.substr(start, end - start);
        if (depth == kMaxKeyDepth) return "512 階層より深いキーがあります";
        if (name.empty()) return "名前が空のキーがあります";
        if (name.size() > kMaxKeyNameLength) return "255 文字より長いキー名があります";
        if (std::ranges::any_of(name, [](char16_t c) { return c < 0x20 || c == 0x7F; })) {
            return "制御文字を含むキー名があります";
        }
        if (name.find(u']') != name.npos) return "「]」を含むキー名があります";
        start = end + 1;
    }
    return std::nullopt;
}

}  // namespace platform
