/*
 * Implements the registry calls over RegistryHive. A handle is a number in a mutex-guarded table
 * that maps it to a hive and a key path; HKEY_CURRENT_USER stands for the current hive's root, the
 * empty path. Each call resolves the handle, then runs inside the hive's Read or Change with the
 * key its path names, so a handle whose key has since been erased gets ERROR_KEY_DELETED.
 */
#include "platform/registry/registry.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <unordered_map>

#include "platform/registry/registry_hive.h"
#include "platform/text/text.h"

namespace platform {
namespace {

// A handle holds the key's path rather than the key, and shares ownership of the hive through the
// shared_ptr.
struct OpenKey {
    std::shared_ptr<RegistryHive> hive;
    std::u16string path;
};

// Handles are numbers that are never used again, so a closed handle stays invalid.
std::mutex handlesMutex;
std::unordered_map<std::uintptr_t, OpenKey> handles;
// Handles step by 4 from here, so the first is 4; HKEY_CURRENT_USER, 0x80000001, is odd and cannot
// match any of them.
std::uintptr_t lastHandle = 0;

// A copy is returned so the table's lock is released before the hive is used.
std::optional<OpenKey> Resolve(HKEY key) {
    if (key == HKEY_CURRENT_USER) return OpenKey{RegistryHive::Current(), u""};
    std::lock_guard guard(handlesMutex);
    const auto found = handles.find(reinterpret_cast<std::uintptr_t>(key));
    if (found == handles.end()) return std::nullopt;
    return found->second;
}

HKEY NewHandle(OpenKey key) {
    std::lock_guard guard(handlesMutex);
    lastHandle += 4;
    handles.emplace(lastHandle, std::move(key));
    return reinterpret_cast<HKEY>(lastHandle);
}

// Without control characters and without halves of surrogate pairs.
bool IsPrintable(std::u16string_view name) {
    return std::ranges::none_of(name, [](char16_t c) { return c < 0x20; }) &&
           FromUtf8(ToUtf8(name)) == name;
}

// The path of `subKey` below `path`; nothing when a name in `subKey` is empty.
std::optional<std::u16string> PathBelow(const std::u16string& path, std::u16string_view subKey) {
    // An empty subKey names the parent key itself.
    if (subKey.empty()) return path;
    // A leading, trailing or doubled backslash means an empty name; otherwise path u"Software"
    // with subKey u"Acme\\Tools" gives u"Software\\Acme\\Tools".
    if (subKey.starts_with(u'\\') || subKey.ends_with(u'\\') ||
        subKey.find(u"\\\\") != subKey.npos) {
        return std::nullopt;
    }
    return path.empty() ? std::u16string(subKey) : path + u'\\' + std::u16string(subKey);
}

// Calls `use` with the hive's keys and the key `handle` stands for.
template <typename Tree, typename Use>
long UseKey(HKEY handle, Use use) {
    const std::optional<OpenKey> open = Resolve(handle);
    if (!open) return ERROR_BADKEY;
    // The key is looked up inside the hive's Read or Change, so finding it and using it happen in
    // the same call.
    const auto withKey = [&](Tree& tree) -> long {
        auto* key = tree.Find(open->path);
        return key ? use(tree, *key, *open) : ERROR_KEY_DELETED;
    };
    // A const tree selects the hive's Read, a non-const one its Change.
    if constexpr (std::is_const_v<Tree>) {
        return open->hive->Read(withKey);
    } else {
        return open->hive->Change(withKey);
    }
}

template <typename Use>
long ReadKey(HKEY handle, Use use) {
    return UseKey<const RegistryTree>(handle, use);
}

template <typename Use>
long ChangeKey(HKEY handle, Use use) {
    return UseKey<RegistryTree>(handle, use);
}

}  // namespace

long RegCreateKeyExW(HKEY parent, std::u16string_view subKey, HKEY* result) {
    if (!result) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    OpenKey created;
    const long error =
        ChangeKey(parent, [&](RegistryTree& tree, RegistryKey& key, const OpenKey& open) {
            const auto path = PathBelow(key.path, subKey);
            // The subKey's own names are checked for printability; the whole path is checked for
            // the hive's length and depth limits.
            if (!path || !IsPrintable(subKey) || KeyPathProblem(*path)) {
                return ERROR_INVALID_PARAMETER;
            }
            // The handle keeps the path as the tree stores it.
            created = {open.hive, tree.Create(*path).path};
            return ERROR_SUCCESS;
        });
    // A handle is made only on success, after the hive call has returned.
    if (!error) *result = NewHandle(std::move(created));
    return error;
}

long RegOpenKeyExW(HKEY parent, std::u16string_view subKey, HKEY* result) {
    if (!result) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    OpenKey opened;
    const long error =
        ReadKey(parent, [&](const RegistryTree& tree, const RegistryKey& key, const OpenKey& open) {
            const auto path = PathBelow(key.path, subKey);
            if (!path) return ERROR_INVALID_PARAMETER;
            const RegistryKey* found = tree.Find(*path);
            if (!found) return ERROR_FILE_NOT_FOUND;
            opened = {open.hive, found->path};
            return ERROR_SUCCESS;
        });
    if (!error) *result = NewHandle(std::move(opened));
    return error;
}

long RegCloseKey(HKEY key) {
    if (key == HKEY_CURRENT_USER) return ERROR_SUCCESS;
    std::lock_guard guard(handlesMutex);
    // Closing twice gives ERROR_BADKEY, since a number is never handed out again.
    return handles.erase(reinterpret_cast<std::uintptr_t>(key)) ? ERROR_SUCCESS : ERROR_BADKEY;
}

long RegEnumKeyExW(HKEY key, unsigned long index, std::u16string* name) {
    if (!name) return ERROR_INVALID_PARAMETER;
    return ReadKey(key, [&](const RegistryTree& tree, const RegistryKey& parent, const OpenKey&) {
        auto subkey = tree.Subkey(parent.path, index);
        if (!subkey) return ERROR_NO_MORE_ITEMS;
        *name = std::move(*subkey);
        return ERROR_SUCCESS;
    });
}

long RegDeleteKeyW(HKEY parent, std::u16string_view subKey) {
    return ChangeKey(parent, [&](RegistryTree& tree, RegistryKey& key, const OpenKey&) {
        const auto path = PathBelow(key.path, subKey);
        // An empty subKey is refused, so this call never deletes the key the handle itself names.
        if (subKey.empty() || !path) return ERROR_INVALID_PARAMETER;
        if (!tree.Find(*path)) return ERROR_FILE_NOT_FOUND;
        // A subkey at index 0 means the key has children. Handles still open on an erased key stay
        // in the table and get ERROR_KEY_DELETED.
        if (tree.Subkey(*path, 0)) return ERROR_ACCESS_DENIED;
        tree.Erase(*path);
        return ERROR_SUCCESS;
    });
}

long RegQueryValueExW(HKEY handle, std::u16string_view name, RegistryValue* value) {
    return ReadKey(handle, [&](const RegistryTree&, const RegistryKey& key, const OpenKey&) {
        auto found = key.FindValue(name);
        if (!found) return ERROR_FILE_NOT_FOUND;
        if (value) *value = std::move(*found);
        return ERROR_SUCCESS;
    });
}

long RegSetValueExW(HKEY handle, std::u16string_view name, const RegistryValue& value) {
    // A NUL in the name is refused before the hive is touched.
    if (name.find(u'\0') != name.npos) return ERROR_INVALID_PARAMETER;
    return ChangeKey(handle, [&](RegistryTree&, RegistryKey& key, const OpenKey&) {
        key.SetValue(name, value);
        return ERROR_SUCCESS;
    });
}

long RegDeleteValueW(HKEY handle, std::u16string_view name) {
    return ChangeKey(handle, [&](RegistryTree&, RegistryKey& key, const OpenKey&) {
        return key.EraseValue(name) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
    });
}

long RegEnumValueW(HKEY handle, unsigned long index, std::u16string* name, RegistryValue* value) {
    if (!name) return ERROR_INVALID_PARAMETER;
    return ReadKey(handle, [&](const RegistryTree&, const RegistryKey& key, const OpenKey&) {
        // Any index at or past the value count ends the enumeration.
        if (index >= key.ValueCount()) return ERROR_NO_MORE_ITEMS;
        *name = key.ValueName(index);
        if (value) *value = key.Value(index);
        return ERROR_SUCCESS;
    });
}

}  // namespace platform
