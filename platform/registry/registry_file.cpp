#include "platform/registry/registry_file.h"

#include <algorithm>
#include <cstdio>
#include <unordered_map>
#include <unordered_set>

#include "platform/text/text.h"

namespace platform {
namespace {

constexpr std::string_view kHeader = "Windows Registry Editor Version 5.00";
constexpr std::string_view kRoot = "HKEY_CURRENT_USER";

std::string Hex(unsigned value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*x", digits, value);
    return text;
}

bool IsSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDFFF; }

std::string Quoted(std::u16string_view text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        const bool pair = c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() &&
                          text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF;
        if (c == u'\\' || c == u'"') {
            out += {'\\', static_cast<char>(c)};
        } else if (c == u'\n') {
            out += "\\n";
        } else if (c == u'\r') {
            out += "\\r";
        } else if (c == u'\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7F || (IsSurrogate(c) && !pair)) {
            out += "\\x" + Hex(c, 4);
        } else {
            out += ToUtf8(text.substr(i, pair ? 2 : 1));
            i += pair;
        }
    }
    return out + '"';
}

std::string Data(const RegistryValue& value) {
    if (value.type == REG_SZ) return Quoted(value.text);
    if (value.type == REG_DWORD) return "dword:" + Hex(value.dword, 8);
    std::string out = value.type == REG_BINARY ? "hex:" : "hex(" + Hex(value.type, 1) + "):";
    for (std::size_t i = 0; i < value.bytes.size(); ++i) {
        out += (i ? "," : "") + Hex(value.bytes[i], 2);
    }
    return out;
}

// Whether the bytes are well-formed UTF-8: no overlong forms, no surrogates, nothing
// above U+10FFFF. Checked in place, since a hive has many lines.
bool IsUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char lead = text[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        std::size_t length;
        unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        } else {
            return false;
        }
        if (text.size() - i < length) return false;
        for (std::size_t n = 1; n < length; ++n, low = 0x80, high = 0xBF) {
            const unsigned char next = text[i + n];
            if (next < low || next > high) return false;
        }
        i += length;
    }
    return true;
}

std::nullopt_t Fail(std::string& why, std::string text) {
    why = std::move(text);
    return std::nullopt;
}

// 1 to maxDigits hex digits and nothing else.
std::optional<unsigned long> ParseHex(std::string_view digits, std::size_t maxDigits) {
    if (digits.empty() || digits.size() > maxDigits) return std::nullopt;
    unsigned long value = 0;
    for (const char c : digits) {
        const int digit = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
        if (digit < 0) return std::nullopt;
        value = value * 16 + digit;
    }
    return value;
}

// Reads a quoted, escaped text from the start of `line` onto the end of `out` and moves
// `line` past it.
bool ReadQuoted(std::string_view& line, std::u16string& out, std::string& why) {
    std::size_t i = 1;
    while (i < line.size() && line[i] != '"') {
        if (line[i] != '\\') {
            const std::size_t end = std::min(line.find_first_of("\"\\", i), line.size());
            AppendFromUtf8(out, line.substr(i, end - i));
            i = end;
            continue;
        }
        const char escaped = i + 1 < line.size() ? line[i + 1] : '\0';
        i += 2;
        if (escaped == '\\' || escaped == '"') {
            out += escaped;
        } else if (escaped == 'n' || escaped == 'r' || escaped == 't') {
            out += escaped == 'n' ? u'\n' : escaped == 'r' ? u'\r' : u'\t';
        } else if (const auto code = escaped == 'x' ? ParseHex(line.substr(i, 4), 4) : std::nullopt;
                   code && line.size() >= i + 4) {
            out += static_cast<char16_t>(*code);
            i += 4;
        } else {
            why = "引用符の中に知らないエスケープがあります";
            return false;
        }
    }
    if (i >= line.size()) {
        why = "引用符が閉じられていません";
        return false;
    }
    line.remove_prefix(i + 1);
    return true;
}

// Reads data other than text: a dword or hex bytes.
std::optional<RegistryValue> ReadData(std::string_view data, std::string& why) {
    if (data.starts_with("dword:")) {
        const auto dword = ParseHex(data.substr(6), 8);
        if (!dword) return Fail(why, "dword の値が 1～8 桁の 16 進数ではありません");
        return RegistryValue::Dword(static_cast<std::uint32_t>(*dword));
    }
    RegistryValue value = RegistryValue::Binary({});
    if (data.starts_with("hex(")) {
        const std::size_t close = data.find("):");
        const auto type =
            close == data.npos ? std::nullopt : ParseHex(data.substr(4, close - 4), 8);
        if (!type) return Fail(why, "値の型が hex(<16 進数>): の形ではありません");
        if (*type == REG_SZ || *type == REG_DWORD) {
            return Fail(why, "文字列か dword の値が 16 進のバイト列で書かれています");
        }
        value.type = *type;
        data.remove_prefix(close + 2);
    } else if (data.starts_with("hex:")) {
        data.remove_prefix(4);
    } else {
        return Fail(why, "値が \"文字列\"、dword:、hex:、hex(<型>): のどれでもありません");
    }
    while (!data.empty()) {
        const auto byte = ParseHex(data.substr(0, 2), 2);
        const bool last = data.size() == 2;
        if (!byte || data.size() < 2 || (!last && data[2] != ',') || data.size() == 3) {
            return Fail(why,
                        "16 進のバイト列が、コンマで区切った 2 桁ずつの 16 進数になっていません");
        }
        value.bytes.push_back(static_cast<std::uint8_t>(*byte));
        data.remove_prefix(last ? 2 : 3);
    }
    return value;
}

// Whether the line starts "[HKEY_CURRENT_USER" in any case of its ASCII letters.
bool StartsWithAsciiRoot(std::string_view line) {
    if (line.size() < kRoot.size() + 1) return false;
    for (std::size_t i = 0; i < kRoot.size(); ++i) {
        char c = line[i + 1];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != kRoot[i]) return false;
    }
    return true;
}

// The path below the root named in a "[HKEY_CURRENT_USER\...]" line.
std::optional<std::u16string> ReadSection(std::string_view line, std::string& why) {
    if (!line.ends_with(']')) return Fail(why, "キーの行が「]」で閉じられていません");
    const std::string_view innerText = line.substr(1, line.size() - 2);
    std::u16string inner;
    std::u16string_view path;
    if (StartsWithAsciiRoot(line)) {
        // The root as the hive's writer spells it: only the path below it is converted.
        inner = FromUtf8(innerText.substr(kRoot.size()));
        path = inner;
    } else {
        inner = FromUtf8(innerText);
        const std::u16string root = FromUtf8(kRoot);
        path = std::u16string_view(inner).substr(std::min(root.size(), inner.size()));
        if (UpperCaseName(inner.substr(0, root.size())) != root) path = u"?";
    }
    if (!(path.empty() || path.starts_with(u'\\'))) {
        return Fail(why, std::string(kRoot) + " の外のキーがあります");
    }
    const std::u16string_view below = path.substr(path.empty() ? 0 : 1);
    if (path.size() == 1) return Fail(why, "名前が空のキーがあります");
    if (auto problem = KeyPathProblem(below)) return Fail(why, std::move(*problem));
    return std::u16string(below);
}

// What a hive's text is read into: the keys, the key of the last "[...]" line, and what
// keeps reading a hostile text cheap.
struct Reading {
    RegistryTree tree;
    RegistryKey* key = nullptr;
    // The upper-case names of the values of each key that has many, so that such a key is
    // read in linear time; keys with few values are simply searched.
    std::unordered_map<const RegistryKey*, std::unordered_set<std::u16string>> valueNames;
    // The characters in the paths of the keys that no line names but a key below them.
    std::size_t impliedCharacters = 0;
    // The name and text of the value being read, kept so that their room is reused.
    std::u16string name, text;
};

// Keys that only the keys below them imply take this much room at most, so that a short
// line of many deep names cannot make the hive's keys much larger than its text.
constexpr std::size_t kImpliedCharacterLimit = std::size_t{1} << 20;

// Up to this many values a key is searched for a value's name.
constexpr std::size_t kFewValues = 32;

// Whether the key, which has many values, has none of that name yet.
bool NewValueName(const RegistryKey& key, std::u16string_view name, Reading& reading) {
    auto& names = reading.valueNames[&key];
    if (names.empty()) {
        for (std::size_t i = 0; i < key.ValueCount(); ++i) {
            names.insert(UpperCaseName(key.ValueName(i)));
        }
    }
    return names.insert(UpperCaseName(name)).second;
}

// The characters in the paths of the keys above `path` that do not exist yet.
std::size_t MissingParentCharacters(const RegistryTree& tree, std::u16string_view path) {
    std::size_t characters = 0;
    for (std::size_t end = path.rfind(u'\\'); end != path.npos && !tree.Find(path.substr(0, end));
         end = end == 0 ? path.npos : path.rfind(u'\\', end - 1)) {
        characters += end;
    }
    return characters;
}

// Reads `@=<data>` or `"<name>"=<data>` into the key; returns why it cannot. A text goes
// from the line into the key with no copy but the one in the reading's room.
std::string ReadValue(std::string_view line, RegistryKey& key, Reading& reading) {
    constexpr std::string_view kNoName = "値の行が @= でも \"名前\"= でも始まっていません";
    std::string why;
    std::u16string& name = reading.name;
    name.clear();
    if (line.starts_with('@')) {
        line.remove_prefix(1);
    } else if (!line.starts_with('"')) {
        return std::string(kNoName);
    } else if (!ReadQuoted(line, name, why)) {
        return why;
    }
    if (!line.starts_with('=')) return std::string(kNoName);
    if (name.find(u'\0') != name.npos) return "値の名前に NUL 文字があります";
    std::string_view data = line.substr(1);
    std::u16string& text = reading.text;
    text.clear();
    std::optional<RegistryValue> value;
    if (data.starts_with('"')) {
        if (!ReadQuoted(data, text, why)) return why;
        if (!data.empty()) return "閉じる引用符の後にも文字があります";
    } else if (!(value = ReadData(data, why))) {
        return why;
    }
    if (key.ValueCount() < kFewValues ? key.HasValue(name) : !NewValueName(key, name, reading)) {
        return "キーにすでにある値がもう一度あります";
    }
    if (value) {
        key.AddValue(name, *value);
    } else {
        key.AddText(name, text);
    }
    return why;
}

// Room for this many values, and this many units of their names and data, is made at once
// for a key; a key with more grows as it is read, so that a hostile file whose values turn
// out wrong cannot make the reader take much more memory than the values it has read.
constexpr std::size_t kValuesReservedAtMost = 1024;
constexpr std::size_t kUnitsReservedAtMost = std::size_t{1} << 16;

// The room to make for the values in the lines at the start of `rest`, up to the next key's
// line: how many values, and about how many units they take (a line's bytes, fewer for a
// dword, whose "dword:" and 8 digits take 2 units).
std::pair<std::size_t, std::size_t> ValueLinesAhead(std::string_view rest) {
    std::size_t count = 0, units = 0;
    while (!rest.empty() && rest.front() != '[' && count < kValuesReservedAtMost &&
           units < kUnitsReservedAtMost) {
        const std::size_t end = std::min(rest.find('\n'), rest.size());
        if (rest.front() == '"' || rest.front() == '@') {
            const std::string_view line = rest.substr(0, end);
            ++count;
            units += line.find("=dword:") != line.npos ? std::max<std::size_t>(line.size(), 17) - 9
                                                       : line.size() + 1;
        }
        rest.remove_prefix(std::min(end + 1, rest.size()));
    }
    return {count, std::min(units, kUnitsReservedAtMost)};
}

// Reads a line after the first, before the text `rest`; returns why it cannot.
std::string ReadLine(std::string_view line, std::string_view rest, Reading& reading) {
    std::string why;
    if (line.starts_with('[')) {
        const auto path = ReadSection(line, why);
        if (!path) return why;
        reading.impliedCharacters += MissingParentCharacters(reading.tree, *path);
        if (reading.impliedCharacters > kImpliedCharacterLimit) {
            return "下のキーだけで名前が決まるキーが多すぎます";
        }
        if (reading.key) reading.key->ShrinkToFit();
        reading.key = &reading.tree.Create(*path);
        const auto [values, units] = ValueLinesAhead(rest);
        reading.key->Reserve(values, units);
        return why;
    }
    if (line.empty()) return why;
    if (!reading.key) return "最初の [キー] の行より前に値があります";
    return ReadValue(line, *reading.key, reading);
}

}  // namespace

std::string WriteRegistryFile(const RegistryTree& tree) {
    std::string out(kHeader);
    out += '\n';
    for (const auto& [upper, key] : tree.Keys()) {
        out += "\n[" + std::string(kRoot) + (key.path.empty() ? "" : "\\") + ToUtf8(key.path);
        out += "]\n";
        for (std::size_t i = 0; i < key.ValueCount(); ++i) {
            const std::u16string_view name = key.ValueName(i);
            out += (name.empty() ? "@" : Quoted(name)) + '=' + Data(key.Value(i)) + '\n';
        }
    }
    return out;
}

std::optional<RegistryTree> ReadRegistryFile(std::string_view text, std::string& error) {
    Reading reading;
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    for (int number = 1; !text.empty(); ++number) {
        std::string_view line = text.substr(0, text.find('\n'));
        text.remove_prefix(std::min(line.size() + 1, text.size()));
        if (line.ends_with('\r')) line.remove_suffix(1);
        std::string why;
        if (!IsUtf8(line)) {
            why = "UTF-8 のテキストではありません";
        } else if (number == 1) {
            if (line != kHeader) why = "\"" + std::string(kHeader) + "\" で始まっていません";
        } else {
            why = ReadLine(line, text, reading);
        }
        if (!why.empty()) {
            error = std::to_string(number) + " 行目: " + why;
            return std::nullopt;
        }
    }
    if (reading.key) reading.key->ShrinkToFit();
    return std::move(reading.tree);
}

}  // namespace platform
