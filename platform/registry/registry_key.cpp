/*
 * Keeps a key's values packed one after another in a single UTF-16 string, with starts_ holding
 * where each value begins. Each value is a two-unit name length, the name, a two-unit type and a
 * two-unit data length, then its data: text as its own units, a DWORD as two units, and any other
 * type as bytes paired into units, low byte first. Pack builds that form and At finds its parts
 * again. Append, Replace and AddText edit the string and keep starts_ in step with it.
 */
#include "platform/registry/registry_key.h"

#include <limits>
#include <stdexcept>

#include "platform/registry/registry_name.h"

namespace platform {
namespace {

// A 32-bit number takes two units, low half first, and GetNumber joins them back: 0x0001002a is
// put as 0x002a, 0x0001.
void PutNumber(std::u16string& out, std::uint32_t number) {
    out += static_cast<char16_t>(number & 0xFFFF);
    out += static_cast<char16_t>(number >> 16);
}

std::uint32_t GetNumber(std::u16string_view units, std::size_t at) {
    return units[at] | static_cast<std::uint32_t>(units[at + 1]) << 16;
}

// Every size and offset in the packed string is kept in 32 bits; the callers check sizes before
// anything is written, so a throw leaves the key as it was.
std::uint32_t Length(std::size_t length) {
    if (length > std::numeric_limits<std::uint32_t>::max()) {
        throw std::length_error("a registry value larger than 4 GiB");
    }
    return static_cast<std::uint32_t>(length);
}

// How many units data of this type and length takes.
std::size_t DataUnits(std::uint32_t type, std::uint32_t length) {
    // Text and DWORD lengths count units; other types count bytes, two to a unit and rounded up,
    // so 3 bytes take 2 units.
    return type == REG_SZ || type == REG_DWORD ? length : (std::size_t{length} + 1) / 2;
}

void PackHeader(std::u16string& out, std::u16string_view name, std::uint32_t type,
                std::uint32_t length) {
    PutNumber(out, Length(name.size()));
    out += name;
    PutNumber(out, type);
    PutNumber(out, length);
}

}  // namespace

std::u16string RegistryKey::Pack(std::u16string_view name, const RegistryValue& value) {
    const auto type = static_cast<std::uint32_t>(value.type);
    std::u16string out;
    if (type == REG_SZ) {
        // The 6 is the rest of the header: three numbers of two units each.
        out.reserve(name.size() + value.text.size() + 6);
        PackHeader(out, name, type, Length(value.text.size()));
        out += value.text;
    } else if (type == REG_DWORD) {
        PackHeader(out, name, type, 2);
        PutNumber(out, value.dword);
    } else {
        const std::size_t size = value.bytes.size();
        // One unit more than half the size leaves room for an odd last byte.
        out.reserve(name.size() + size / 2 + 7);
        PackHeader(out, name, type, Length(size));
        for (std::size_t i = 0; i < size; i += 2) {
            // Bytes 01,02,ff become the units 0x0201 and 0x00ff; an odd last byte gets a zero high
            // byte.
            out += static_cast<char16_t>(value.bytes[i] | (i + 1 < size ? value.bytes[i + 1] : 0)
                                                              << 8);
        }
    }
    return out;
}

RegistryKey::Packed RegistryKey::At(std::size_t index) const {
    const std::u16string_view units = values_;
    std::size_t at = starts_[index];
    Packed packed;
    const std::uint32_t nameLength = GetNumber(units, at);
    packed.name = units.substr(at + 2, nameLength);
    at += 2 + nameLength;
    packed.type = GetNumber(units, at);
    packed.length = GetNumber(units, at + 2);
    const std::size_t dataUnits = DataUnits(packed.type, packed.length);
    packed.data = units.substr(at + 4, dataUnits);
    // end is where the next packed value begins, which Replace uses to know how much to cut out.
    packed.end = at + 4 + dataUnits;
    return packed;
}

std::u16string_view RegistryKey::ValueName(std::size_t index) const { return At(index).name; }

RegistryValue RegistryKey::Value(std::size_t index) const {
    const Packed packed = At(index);
    if (packed.type == REG_SZ) return RegistryValue::String(std::u16string(packed.data));
    if (packed.type == REG_DWORD) return RegistryValue::Dword(GetNumber(packed.data, 0));
    RegistryValue value = RegistryValue::Binary({});
    value.type = packed.type;
    value.bytes.resize(packed.length);
    for (std::size_t i = 0; i < packed.length; ++i) {
        // Each unit gives back its low byte first, then its high byte; the length drops the
        // padding byte of an odd count.
        value.bytes[i] = static_cast<std::uint8_t>(packed.data[i / 2] >> (i % 2 * 8));
    }
    return value;
}

std::vector<std::pair<std::u16string, RegistryValue>> RegistryKey::Values() const {
    std::vector<std::pair<std::u16string, RegistryValue>> values;
    values.reserve(ValueCount());
    for (std::size_t i = 0; i < ValueCount(); ++i) {
        values.emplace_back(ValueName(i), Value(i));
    }
    return values;
}

std::optional<std::size_t> RegistryKey::IndexOf(std::u16string_view name) const {
    for (std::size_t i = 0; i < ValueCount(); ++i) {
        // The first value whose name SameName matches; each lookup decodes the values in order,
        // one At call per value.
        if (SameName(ValueName(i), name)) return i;
    }
    return std::nullopt;
}

std::optional<RegistryValue> RegistryKey::FindValue(std::u16string_view name) const {
    const auto index = IndexOf(name);
    if (!index) return std::nullopt;
    return Value(*index);
}

bool RegistryKey::HasValue(std::u16string_view name) const { return IndexOf(name).has_value(); }

void RegistryKey::Append(std::u16string_view packed) {
    const std::uint32_t start = Length(values_.size());
    // Only checks that the grown string still fits in 32 bits, before anything is changed.
    Length(values_.size() + packed.size());
    values_ += packed;
    starts_.push_back(start);
}

void RegistryKey::Replace(std::size_t index, std::u16string_view packed) {
    const std::size_t start = starts_[index];
    const std::size_t end = At(index).end;
    Length(values_.size() - (end - start) + packed.size());
    values_.replace(start, end - start, packed);
    // Values after this one move by the difference between the new and the old packed size.
    const auto shift = static_cast<std::uint32_t>(packed.size() - (end - start));
    for (std::size_t i = index + 1; i < starts_.size(); ++i) starts_[i] += shift;
}

void RegistryKey::SetValue(std::u16string_view name, const RegistryValue& value) {
    const auto index = IndexOf(name);
    if (index) {
        // The name keeps the case it was first set with.
        Replace(*index, Pack(ValueName(*index), value));
    } else {
        Append(Pack(name, value));
    }
}

bool RegistryKey::EraseValue(std::u16string_view name) {
    const auto index = IndexOf(name);
    if (!index) return false;
    // Cutting the packed value out first moves the later starts back while index still names it;
    // only then is its own start dropped.
    Replace(*index, u"");
    starts_.erase(starts_.begin() + static_cast<std::ptrdiff_t>(*index));
    return true;
}

void RegistryKey::ClearValues() {
    values_.clear();
    starts_.clear();
}

// Unlike SetValue, this appends without looking for a value of the same name.
void RegistryKey::AddValue(std::u16string_view name, const RegistryValue& value) {
    Append(Pack(name, value));
}

void RegistryKey::AddText(std::u16string_view name, std::u16string_view text) {
    // Packs straight into values_ without a temporary string; the total size is checked before
    // anything is written.
    const std::uint32_t start = Length(values_.size());
    Length(values_.size() + name.size() + text.size() + 6);
    PackHeader(values_, name, REG_SZ, Length(text.size()));
    values_ += text;
    starts_.push_back(start);
}

void RegistryKey::Reserve(std::size_t values, std::size_t units) {
    starts_.reserve(starts_.size() + values);
    values_.reserve(values_.size() + units);
}

void RegistryKey::ShrinkToFit() {
    values_.shrink_to_fit();
    starts_.shrink_to_fit();
}

}  // namespace platform
