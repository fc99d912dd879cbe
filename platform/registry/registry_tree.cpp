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
    return std::ranges::find_if(values,
                                [&](const auto& value) { return SameName(value.first, name); });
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
    for (std::size_t start = 0; start <= path.size(); ++depth) {
        const std::size_t end = std::min(path.find(u'\\', start), path.size());
        const std::u16string_view name = path.substr(start, end - start);
        if (depth == kMaxKeyDepth) return "a key more than 512 levels deep";
        if (name.empty()) return "a key with an empty name";
        if (name.size() > kMaxKeyNameLength) return "a key name longer than 255 characters";
        if (std::ranges::any_of(name, [](char16_t c) { return c < 0x20 || c == 0x7F; })) {
            return "a key name with a control character";
        }
        if (name.find(u']') != name.npos) return "a key name with ']'";
        start = end + 1;
    }
    return std::nullopt;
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
    std::u16string upper = UpperCaseName(path);
    const auto at = keys_.lower_bound(upper);
    if (at != keys_.end() && at->first == upper) return at->second;
    // Most keys are created below one that exists: one more look-up, and the new key goes
    // in where the first look-up ended.
    const std::size_t separator = path.rfind(u'\\');
    RegistryKey* parent =
        separator == path.npos ? &keys_.begin()->second : Find(path.substr(0, separator));
    if (parent) {
        const std::u16string_view name = path.substr(separator == path.npos ? 0 : separator + 1);
        std::u16string stored = parent->path.empty() ? std::u16string(name)
                                                     : parent->path + u'\\' + std::u16string(name);
        RegistryKey& key = keys_.emplace_hint(at, std::move(upper), RegistryKey{})->second;
        key.path = std::move(stored);
        return key;
    }
    // Up from the key to the nearest one that exists (the root always does), then down
    // again, creating the missing keys; a loop, so that no depth can exhaust the stack.
    std::vector<std::size_t> missingEnds;
    std::size_t end = path.size();
    RegistryKey* key = nullptr;
    while (!(key = Find(path.substr(0, end)))) {
        missingEnds.push_back(end);
        const std::size_t separator = end == 0 ? path.npos : path.rfind(u'\\', end - 1);
        end = separator == path.npos ? 0 : separator;
    }
    for (auto missing = missingEnds.rbegin(); missing != missingEnds.rend(); ++missing) {
        // A missing key is named below its parent as the parent is already named.
        const std::size_t start = end == 0 ? 0 : end + 1;
        const std::u16string_view name = path.substr(start, *missing - start);
        std::u16string stored =
            key->path.empty() ? std::u16string(name) : key->path + u'\\' + std::u16string(name);
        key = &keys_[UpperCaseName(stored)];
        key->path = std::move(stored);
        end = *missing;
    }
    return *key;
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

std::vector<const RegistryKey*> RegistryTree::Subkeys(std::u16string_view path) const {
    std::vector<const RegistryKey*> subkeys;
    const std::u16string prefix = path.empty() ? u"" : UpperCaseName(path) + u'\\';
    for (auto it = keys_.lower_bound(prefix); it != keys_.end(); ++it) {
        const std::u16string_view upper = it->first;
        if (!upper.starts_with(prefix)) break;
        const std::u16string_view rest = upper.substr(prefix.size());
        if (!rest.empty() && rest.find(u'\\') == rest.npos) subkeys.push_back(&it->second);
    }
    return subkeys;
}

}  // namespace platform
