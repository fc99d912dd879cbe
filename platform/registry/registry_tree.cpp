/*
 * Keeps every key in one map under its upper-cased path, so look-ups ignore case and the keys
 * below a key come right after it. Each key stores its own path in the case it was created with,
 * built from its parent's stored path. The root is the entry under "", which Erase never removes.
 */
#include "platform/registry/registry_tree.h"

#include <algorithm>

namespace platform {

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
    // The lower bound is both the test for an existing key and the place where a new key is
    // inserted.
    const auto at = keys_.lower_bound(upper);
    if (at != keys_.end() && at->first == upper) return at->second;
    // Most keys are created below one that exists: one more look-up, and the new key goes
    // in where the first look-up ended.
    const std::size_t separator = path.rfind(u'\\');
    // A top-level key's parent is the root, which comes first because "" sorts before every other
    // path.
    RegistryKey* parent =
        separator == path.npos ? &keys_.begin()->second : Find(path.substr(0, separator));
    if (parent) {
        const std::u16string_view name = path.substr(separator == path.npos ? 0 : separator + 1);
        // The parent's part keeps the parent's case and the new name keeps the case given here:
        // creating "SOFTWARE\Foo" below "Software" stores "Software\Foo".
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
    // Each missing key's end is recorded, deepest first; end 0 looks up the root, which ends the
    // loop.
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
    // For the root the prefix is empty, so the root's own entry is skipped and every top-level key
    // matches.
    const std::u16string prefix = path.empty() ? u"" : UpperCaseName(path) + u'\\';
    for (auto it = keys_.lower_bound(prefix); it != keys_.end(); ++it) {
        const std::u16string_view below = std::u16string_view(it->first).substr(0, prefix.size());
        // The keys below this one are contiguous in the map, so the first key without the prefix
        // ends the scan.
        if (below != prefix) break;
        const std::u16string_view rest = std::u16string_view(it->first).substr(prefix.size());
        if (rest.empty() || rest.find(u'\\') != rest.npos) continue;
        // Each call walks again from the first key below and counts only direct subkeys. The name
        // is what follows the stored path's last backslash, or the whole path at top level, since
        // npos + 1 is 0.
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
        // The pointers stay valid until their keys are erased, because map nodes do not move.
        if (!rest.empty() && rest.find(u'\\') == rest.npos) subkeys.push_back(&it->second);
    }
    return subkeys;
}

}  // namespace platform
