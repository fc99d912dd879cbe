/*
 * Tests RegistryKey's value list against a plain model: a vector of name and value pairs kept by
 * Set and Erase, which match names with SameName and append new names at the end. After every
 * step, ExpectSame checks that the key's list, count, names by index and lookups by name all agree
 * with the model. The steps cover setting, replacing with longer, shorter or other-typed data,
 * erasing and clearing.
 */
#include "platform/registry/registry_key.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/registry/registry_name.h"

namespace platform {
namespace {

using Values = std::vector<std::pair<std::u16string, RegistryValue>>;

// Every kind of value a key holds, with data of odd and even sizes.
const Values kSamples = {
    {u"", RegistryValue::String(u"default")},
    {u"Empty", RegistryValue::String(u"")},
    {u"日本語", RegistryValue::String(u"ケルモラ \xD800 lone, pair \U0001F600")},
    {u"Zero", RegistryValue::Dword(0)},
    {u"Max", RegistryValue::Dword(0xFFFFFFFF)},
    {u"Odd", RegistryValue::Binary({0x01, 0xFF, 0x80})},
    {u"None", RegistryValue::Binary({})},
    {u"Multi", RegistryValue{7, {}, 0, {0x61, 0x00, 0x00, 0x00}}},
    {u"Long", RegistryValue::String(std::u16string(70000, u'x'))},
};

// What the key should hold after the same change, kept plainly.
void Set(Values& model, std::u16string_view name, const RegistryValue& value) {
    // The first entry with a matching name keeps its place and its stored spelling; only its value
    // is replaced.
    for (auto& [stored, held] : model) {
        if (SameName(stored, name)) {
            held = value;
            return;
        }
    }
    // A new name goes last, so the model keeps values in the order they were first set.
    model.emplace_back(name, value);
}

void Erase(Values& model, std::u16string_view name) {
    // Uses SameName like Set does, so an erase spelled in another case still removes the stored
    // entry.
    std::erase_if(model, [&](const auto& value) { return SameName(value.first, name); });
}

void ExpectSame(const RegistryKey& key, const Values& model, const std::string& step) {
    EXPECT_EQ(key.Values(), model) << step;
    // Asserted so that the loop below never indexes past the key's values.
    ASSERT_EQ(key.ValueCount(), model.size()) << step;
    for (std::size_t i = 0; i < model.size(); ++i) {
        EXPECT_EQ(key.ValueName(i), model[i].first) << step;
        // Looking up the stored name must give the same value as the model holds.
        EXPECT_EQ(key.FindValue(model[i].first), model[i].second) << step;
    }
}

TEST(RegistryKey, KeepsEveryValueWholeInItsPlaceThroughSettingReplacingAndErasing) {
    RegistryKey key;
    Values model;
    for (const auto& [name, value] : kSamples) {
        key.SetValue(name, value);
        Set(model, name, value);
    }
    ExpectSame(key, model, "set");

    // Replaced by longer and shorter data and by other types, anywhere in the key; a name
    // in another case replaces the value and keeps the name as it was first set.
    const std::pair<std::u16string, RegistryValue> changes[] = {
        {u"empty", RegistryValue::String(u"now a much longer text than before")},
        {u"ZERO", RegistryValue::String(u"")},
        {u"odd", RegistryValue::Binary({0x02, 0x03, 0x04, 0x05, 0x06})},
        {u"日本語", RegistryValue::Dword(7)},
        {u"", RegistryValue{7, {}, 0, {1, 2, 3, 4, 5}}},
        {u"long", RegistryValue::String(u"short")},
    };
    for (const auto& [name, value] : changes) {
        key.SetValue(name, value);
        Set(model, name, value);
        ExpectSame(key, model, "replaced " + std::to_string(name.size()));
    }
    // Replacing the value through "empty" left the name spelled as it was first set.
    EXPECT_EQ(key.ValueName(1), u"Empty");

    // Names in another case, plus the unnamed value, are erased from the front, the middle and the
    // end of the list.
    for (const std::u16string name : {u"multi", u"", u"ODD", u"MAX", u"Long"}) {
        EXPECT_TRUE(key.EraseValue(name));
        Erase(model, name);
        ExpectSame(key, model, "erased " + std::to_string(name.size()));
    }
    // A second erase of the same name reports that nothing was there.
    EXPECT_FALSE(key.EraseValue(u"Long"));
    EXPECT_FALSE(key.FindValue(u"Long"));
    EXPECT_FALSE(key.HasValue(u"Missing"));

    key.SetValue(u"Again", RegistryValue::Dword(1));
    Set(model, u"Again", RegistryValue::Dword(1));
    key.AddText(u"Added", u"text");
    Set(model, u"Added", RegistryValue::String(u"text"));
    // Shrinking must not change anything the key holds.
    key.ShrinkToFit();
    ExpectSame(key, model, "after erasing");

    key.ClearValues();
    EXPECT_EQ(key.ValueCount(), 0u);
    EXPECT_FALSE(key.HasValue(u"Again"));
}

}  // namespace
}  // namespace platform
