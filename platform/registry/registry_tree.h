#pragma once
// The keys and values of one registry hive in memory, each key named by its path
// (registry_name.h). Key names match without regard to case, as on Windows, and keep the case
// they were created with.

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/registry/registry_key.h"
#include "platform/registry/registry_name.h"

namespace platform {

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
