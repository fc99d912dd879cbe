#pragma once
// The keys and values of one registry hive in memory. A key is named by its path below the
// hive's root: names joined by backslashes, "" for the root itself. Key and value names match
// without regard to case, as on Windows, and keep the case they were created with.

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/registry/registry_value.h"

namespace platform {

// The form in which Windows compares registry names: each character in upper case.
std::u16string UpperCaseName(std::u16string_view name);
// Whether two names are the same name: equal in upper case.
bool SameName(std::u16string_view a, std::u16string_view b);

// Keys nest at most this deep, and a key's name has at most this many characters, as on
// Windows.
inline constexpr std::size_t kMaxKeyDepth = 512;
inline constexpr std::size_t kMaxKeyNameLength = 255;

// Why `path` cannot name a key, or nothing when it can: each name 1 to 255 characters with
// no backslash, no control character and no ']' (it would end the key's line in the hive's
// file), and at most 512 names.
std::optional<std::string> KeyPathProblem(std::u16string_view path);

struct RegistryKey {
    std::u16string path;
    // In the order they were first set, which is the order Windows enumerates them in.
    std::vector<std::pair<std::u16string, RegistryValue>> values;

    const RegistryValue* FindValue(std::u16string_view name) const;
    void SetValue(std::u16string_view name, RegistryValue value);
    bool EraseValue(std::u16string_view name);
};

class RegistryTree {
  public:
    RegistryTree();

    const RegistryKey* Find(std::u16string_view path) const;
    RegistryKey* Find(std::u16string_view path);
    // Creates the key, and any missing key above it, unless it exists. The path's names
    // must not be empty.
    RegistryKey& Create(std::u16string_view path);
    // Removes the key alone; keys below it are left as they are.
    void Erase(std::u16string_view path);
    // The name of the index-th subkey, subkeys sorted by their upper-case names as Windows
    // sorts them; nothing past the last one.
    std::optional<std::u16string> Subkey(std::u16string_view path, std::size_t index) const;
    // All the keys right below the key at `path`, in the same order, found in one pass.
    std::vector<const RegistryKey*> Subkeys(std::u16string_view path) const;

    // Every key by its upper-case path, so each key comes before the keys below it.
    const std::map<std::u16string, RegistryKey>& Keys() const { return keys_; }

  private:
    std::map<std::u16string, RegistryKey> keys_;
};

}  // namespace platform
