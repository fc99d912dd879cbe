#pragma once
// One key of a registry hive in memory: its path and its values. The values are kept packed
// one after the other in one block of UTF-16 units, names and data alike, so that a hive of
// a hundred thousand keys takes a few times its file's size and not many allocations per
// value. Value names match without regard to case and keep the case they were set with.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/registry/registry_value.h"

namespace platform {

class RegistryKey {
  public:
    std::u16string path;

    // The values, in the order they were first set, which is the order Windows enumerates
    // them in.
    std::size_t ValueCount() const { return starts_.size(); }
    std::u16string_view ValueName(std::size_t index) const;
    RegistryValue Value(std::size_t index) const;
    std::vector<std::pair<std::u16string, RegistryValue>> Values() const;

    std::optional<RegistryValue> FindValue(std::u16string_view name) const;
    bool HasValue(std::u16string_view name) const;
    void SetValue(std::u16string_view name, const RegistryValue& value);
    bool EraseValue(std::u16string_view name);
    void ClearValues();

    // Adds a value without looking for one of its name, which the key must not have yet:
    // for a reader that has checked that itself.
    void AddValue(std::u16string_view name, const RegistryValue& value);
    void AddText(std::u16string_view name, std::u16string_view text);
    // Makes room for this many more values of about this many units of names and data.
    void Reserve(std::size_t values, std::size_t units);
    // Gives back the room that Reserve made and the values did not take.
    void ShrinkToFit();

  private:
    // A value as it is packed: its name's length and name, its type, its data's length
    // (units of text, bytes of binary data; 2 for a dword) and its data, each number as two
    // units.
    struct Packed {
        std::u16string_view name;
        std::uint32_t type = 0;
        std::uint32_t length = 0;
        std::u16string_view data;
        std::size_t end = 0;  // where the next value starts
    };
    Packed At(std::size_t index) const;
    std::optional<std::size_t> IndexOf(std::u16string_view name) const;
    // The packed form of a value.
    static std::u16string Pack(std::u16string_view name, const RegistryValue& value);
    void Append(std::u16string_view packed);
    void Replace(std::size_t index, std::u16string_view packed);

    std::u16string values_;
    std::vector<std::uint32_t> starts_;  // where each value starts in values_
};

}  // namespace platform
