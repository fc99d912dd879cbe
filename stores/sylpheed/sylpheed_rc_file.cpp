#include "stores/sylpheed/sylpheed_rc_file.h"

#include <glib.h>

#include <algorithm>
#include <memory>

namespace stores::sylpheed {

namespace {

struct KeyFileDeleter {
    void operator()(GKeyFile* file) const { g_key_file_free(file); }
};
using KeyFilePtr = std::unique_ptr<GKeyFile, KeyFileDeleter>;

// The lines of the text, each with its "\n"; the last one without where the text lacks it.
std::vector<std::string> LinesOf(std::string_view text) {
    std::vector<std::string> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::size_t length = end == std::string_view::npos ? text.size() : end + 1;
        lines.emplace_back(text.substr(0, length));
        text.remove_prefix(length);
    }
    return lines;
}

// The name between the header line's "[" and its last "]" (the rest of the line without
// one).
std::string HeaderName(std::string_view line) {
    std::string_view inner = line.substr(1);
    while (!inner.empty() && (inner.back() == '\n' || inner.back() == '\r')) inner.remove_suffix(1);
    const std::size_t close = inner.rfind(']');
    return std::string(close == std::string_view::npos ? inner : inner.substr(0, close));
}

bool IsBlank(std::string_view line) {
    return std::all_of(line.begin(), line.end(),
                       [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
}

}  // namespace

SylpheedRcFile SylpheedRcFile::Parse(std::string_view text) {
    SylpheedRcFile file;
    for (std::string& line : LinesOf(text)) {
        if (line.starts_with('[')) {
            file.sections_.push_back({HeaderName(line), {}});
        }
        if (file.sections_.empty()) {
            file.preamble_.push_back(std::move(line));
        } else {
            file.sections_.back().lines.push_back(std::move(line));
        }
    }
    return file;
}

std::string SylpheedRcFile::Text() const {
    std::string text;
    for (const std::string& line : preamble_) text += line;
    for (const Section& section : sections_) {
        for (const std::string& line : section.lines) text += line;
    }
    return text;
}

std::vector<std::string> SylpheedRcFile::SectionNames() const {
    std::vector<std::string> names;
    for (const Section& section : sections_) names.push_back(section.name);
    return names;
}

bool SylpheedRcFile::HasSection(std::string_view section) const { return Find(section) != nullptr; }

SylpheedRcFile::Section* SylpheedRcFile::Find(std::string_view section) {
    for (Section& s : sections_) {
        if (s.name == section) return &s;
    }
    return nullptr;
}

const SylpheedRcFile::Section* SylpheedRcFile::Find(std::string_view section) const {
    for (const Section& s : sections_) {
        if (s.name == section) return &s;
    }
    return nullptr;
}

std::optional<std::map<std::string, std::string>> SylpheedRcFile::Values(std::string_view section,
                                                                         std::string* why) const {
    const Section* found = Find(section);
    if (!found) return std::nullopt;
    std::string block;
    for (const std::string& line : found->lines) block += line;
    KeyFilePtr keys(g_key_file_new());
    GError* error = nullptr;
    if (!g_key_file_load_from_data(keys.get(), block.data(), block.size(), G_KEY_FILE_NONE,
                                   &error)) {
        if (why) *why = error ? error->message : "unreadable";
        g_clear_error(&error);
        return std::nullopt;
    }
    gchar* group = g_key_file_get_start_group(keys.get());
    std::map<std::string, std::string> values;
    gsize count = 0;
    gchar** names = group ? g_key_file_get_keys(keys.get(), group, &count, nullptr) : nullptr;
    for (gsize i = 0; i < count; ++i) {
        // The raw value: the programs take a value as it stands, without GLib's escapes.
        gchar* value = g_key_file_get_value(keys.get(), group, names[i], nullptr);
        if (value) values[names[i]] = value;
        g_free(value);
    }
    g_strfreev(names);
    g_free(group);
    return values;
}

void SylpheedRcFile::Set(std::string_view section, std::string_view key, std::string_view value) {
    Section* found = Find(section);
    if (!found) {
        std::vector<std::string>& last = sections_.empty() ? preamble_ : sections_.back().lines;
        if (!last.empty() && !last.back().ends_with('\n')) last.back() += '\n';
        // A blank line between sections, as the programs write them.
        if (!last.empty() && !IsBlank(last.back())) last.emplace_back("\n");
        sections_.push_back({std::string(section), {"[" + std::string(section) + "]\n"}});
        found = &sections_.back();
    }
    const std::string line = std::string(key) + "=" + std::string(value) + "\n";
    const std::string start = std::string(key) + "=";
    for (std::size_t i = 1; i < found->lines.size(); ++i) {
        if (found->lines[i].starts_with(start)) {
            found->lines[i] = line;
            return;
        }
    }
    std::size_t after = found->lines.size();
    while (after > 1 && IsBlank(found->lines[after - 1])) --after;
    if (!found->lines[after - 1].ends_with('\n')) found->lines[after - 1] += '\n';
    found->lines.insert(found->lines.begin() + static_cast<std::ptrdiff_t>(after), line);
}

void SylpheedRcFile::Remove(std::string_view section) {
    std::erase_if(sections_, [&](const Section& s) { return s.name == section; });
}

}  // namespace stores::sylpheed
