#include "platform/registry/registry_tree.h"

#include <locale.h>
#include <wctype.h>

#include <algorithm>

namespace platform {
namespace {

char16_t UpperCase(char16_t c) {
    if (c < 0x80) return c >= u'a' && c <= u'z' ? c - u'a' + u'A' : c;
    if (c >= 0xD800 && c <= 0xDFFF) return c;
    static const locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
    if (!unicode) return c;
    const wint_t upper = towupper_l(c, unicode);
    return upper < 0x10000 ? static_cast<char16_t>(upper) : c;
}

auto FindByName(auto& values, std::u16string_view name) {
    const std::u16string upper = UpperCaseName(name);
    return std::ranges::find_if(
        values, [&](const auto& value) { return UpperCaseName(value.first) == upper; });
}

}  // namespace

std::u16string UpperCaseName(std::u16string_view name) {
    std::u16string upper(name);
    std::ranges::transform(upper, upper.begin(), UpperCase);
    return upper;
}

const RegistryValue* RegistryKey::FindValue(std::u16string_view name) const {
    const auto found = FindByName(values, name);
    return found == values.end() ? nullptr : &found->second;
}

void RegistryKey::SetValue(std::u16string_view name, RegistryValue value) {
    const auto found = FindByName(values, name);
    if (found == values.end()) {
        values.emplace_back(name, std::move(value));
    } else {
        found->second = std::move(value);
    }
}

bool RegistryKey::EraseValue(std::u16string_view name) {
    const auto found = FindByName(values, name);
    if (found == values.end()) return false;
    values.erase(found);
    return true;
}

RegistryTree::RegistryTree() { keys_[u""]; }

const RegistryKey* RegistryTree::Find(std::u16string_view path) const {
    const auto found = keys_.find(UpperCaseName(path));
    return found == keys_.end() ? nullptr : &found->second;
}

RegistryKey* RegistryTree::Find(std::u16string_view path) {
    const auto found = keys_.find(UpperCaseName(path));
    return found == keys_.end() ? nullptr : &found->second;
}

RegistryKey& RegistryTree::Create(std::u16string_view path) {
    if (RegistryKey* existing = Find(path)) return *existing;
    const std::size_t separator = path.rfind(u'\\');
    const RegistryKey& parent = Create(separator == path.npos ? u"" : path.substr(0, separator));
    // A missing key is named below its parent as the parent is already named.
    const std::u16string_view name = path.substr(separator + 1);
    std::u16string stored =
        parent.path.empty() ? std::u16string(name) : parent.path + u'\\' + std::u16string(name);
    RegistryKey& key = keys_[UpperCaseName(stored)];
    key.path = std::move(stored);
    return key;
}

void RegistryTree::Erase(std::u16string_view path) {
    if (!path.empty()) keys_.erase(UpperCaseName(path));
}

std::optional<std::u16string> RegistryTree::Subkey(std::u16string_view path,
                                                   std::size_t index) const {
    const std::u16string prefix = path.empty() ? u"" : UpperCaseName(path) + u'\\';
    for (auto it = keys_.lower_bound(prefix); it != keys_.end(); ++it) {
        const std::u16string_view below = std::u16string_view(it->first).substr(0, prefix.size());
        if (below != prefix) break;
        const std::u16string_view rest = std::u16string_view(it->first).substr(prefix.size());
        if (rest.empty() || rest.find(u'\\') != rest.npos) continue;
        if (index-- == 0) return it->second.path.substr(it->second.path.rfind(u'\\') + 1);
    }
    return std::nullopt;
}

}  // namespace platform
