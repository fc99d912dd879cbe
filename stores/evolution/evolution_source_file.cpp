/*
 * Wraps a GKeyFile as one evolution-data-server source file. Read loads it from disk after a size
 * check and a NUL check; Get, Set, SetBool and SetInt work on groups and keys in memory; Write
 * replaces the file on disk with mode 0600. Comments and translations are kept on load, so a
 * rewritten file keeps what the store never touches. Copies go through Data and a reload, so each
 * copy owns a separate key file.
 */
#include "stores/evolution/evolution_source_file.h"

#include <utility>

#include "platform/files/atomic_file.h"
#include "platform/files/regular_file_reader.h"
#include "platform/files/system_error_text.h"
#include "stores/key_file_error_text.h"

namespace stores::evolution {

namespace {

// Source files are a few hundred bytes; anything this large is not one.
constexpr std::size_t kMaxSourceFileSize = 1024 * 1024;
// Read and write for the owner only, since the sources sit beside account settings.
constexpr unsigned kPrivateFileMode = 0600;

// Keeping comments and translations lets Data write back everything the file held, not just the
// keys this code knows about.
constexpr GKeyFileFlags kKeepEverything =
    static_cast<GKeyFileFlags>(G_KEY_FILE_KEEP_COMMENTS | G_KEY_FILE_KEEP_TRANSLATIONS);

std::string Reason(const std::filesystem::path& file, const std::string& why) {
    return platform::AboutFile(file.string(), why);
}

}  // namespace

EvolutionSourceFile::EvolutionSourceFile() : keys_(g_key_file_new()) {}

// Copies by serialising the other file and parsing that text into a new key file. The parse error
// is ignored, since Data produced the text.
EvolutionSourceFile::EvolutionSourceFile(const EvolutionSourceFile& other)
    : keys_(g_key_file_new()) {
    const std::string data = other.Data();
    g_key_file_load_from_data(keys_.get(), data.data(), data.size(), kKeepEverything, nullptr);
}

EvolutionSourceFile& EvolutionSourceFile::operator=(const EvolutionSourceFile& other) {
    // Builds a full copy first and then assigns it. Self-assignment is skipped, which avoids a
    // needless reload.
    if (this != &other) *this = EvolutionSourceFile(other);
    return *this;
}

EvolutionSourceFile::~EvolutionSourceFile() = default;

std::optional<EvolutionSourceFile> EvolutionSourceFile::Read(const std::filesystem::path& file,
                                                             std::string& error) {
    const platform::RegularFileContent content =
        platform::ReadRegularFile(file, kMaxSourceFileSize);
    // Only kRead falls through to parsing; a missing or refused file returns nullopt with a reason
    // naming the file.
    switch (content.outcome) {
        case platform::RegularFileContent::Outcome::kMissing:
            error = Reason(file, "ファイルがないか、開けません");
            return std::nullopt;
        case platform::RegularFileContent::Outcome::kRefused:
            error = Reason(file, content.why);
            return std::nullopt;
        case platform::RegularFileContent::Outcome::kRead:
            break;
    }
    // Text containing a NUL byte is refused before parsing, with a reason of its own.
    if (content.text.find('\0') != std::string::npos) {
        error = Reason(file, "NUL 文字が含まれています（テキストのファイルではありません）");
        return std::nullopt;
    }
    EvolutionSourceFile source;
    GError* failure = nullptr;
    // On a parse failure, the reason is built from the GError and the text, then the GError is
    // freed.
    if (!g_key_file_load_from_data(source.keys_.get(), content.text.data(), content.text.size(),
                                   kKeepEverything, &failure)) {
        error = Reason(file, KeyFileErrorText(failure, content.text));
        g_clear_error(&failure);
        return std::nullopt;
    }
    return source;
}

bool EvolutionSourceFile::HasGroup(const std::string& group) const {
    return g_key_file_has_group(keys_.get(), group.c_str());
}

std::optional<std::string> EvolutionSourceFile::Get(const std::string& group,
                                                    const std::string& key) const {
    // A missing group or key gives nullopt; a key with an empty value gives an empty string.
    gchar* value = g_key_file_get_string(keys_.get(), group.c_str(), key.c_str(), nullptr);
    if (!value) return std::nullopt;
    std::string result(value);
    g_free(value);
    return result;
}

void EvolutionSourceFile::Set(const std::string& group, const std::string& key,
                              const std::string& value) {
    // Creates the group and the key when they are absent, and replaces any value already there.
    g_key_file_set_string(keys_.get(), group.c_str(), key.c_str(), value.c_str());
}

void EvolutionSourceFile::SetBool(const std::string& group, const std::string& key, bool value) {
    g_key_file_set_boolean(keys_.get(), group.c_str(), key.c_str(), value);
}

void EvolutionSourceFile::SetInt(const std::string& group, const std::string& key, int value) {
    g_key_file_set_integer(keys_.get(), group.c_str(), key.c_str(), value);
}

std::string EvolutionSourceFile::Data() const {
    gsize length = 0;
    gchar* data = g_key_file_to_data(keys_.get(), &length, nullptr);
    // The length comes from GKeyFile rather than from a NUL search. A null result becomes an empty
    // string.
    std::string text(data ? data : "", data ? length : 0);
    g_free(data);
    return text;
}

bool EvolutionSourceFile::Write(const std::filesystem::path& file, std::string& error) const {
    std::string why;
    // The whole file is rewritten from Data with mode 0600. On failure, the reason names the file.
    if (!platform::ReplaceFileContent(file, Data(), kPrivateFileMode, why)) {
        error = Reason(file, why);
        return false;
    }
    return true;
}

}  // namespace stores::evolution
