/*
 * Reads and writes the save record as JSON: a "sources" array whose entries hold uid, before (null
 * for a new source) and after, each content base64-encoded. WriteUnfinishedSaveRecord and
 * RemoveUnfinishedSaveRecord bracket a save, and UndoSourceChanges restores files and removes the
 * passwords of the sources it deletes. SettleUnfinishedSave reads a leftover record at start and
 * checks whether every file already holds its new content. When one does not, it undoes the whole
 * save, and then it removes the record and the temporary files either way.
 */
#include "stores/evolution/evolution_unfinished_save.h"

#include <glib.h>

#include <nlohmann/json.hpp>
#include <system_error>

#include "platform/files/atomic_file.h"
#include "platform/files/regular_file_reader.h"
#include "stores/evolution/evolution_secrets.h"

namespace stores::evolution {

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

constexpr const char* kRecordName = "kelmora-unfinished-save.json";
constexpr std::string_view kTemporarySuffix = ".source.tmp";
constexpr unsigned kPrivateFileMode = 0600;
// A record names a few source files of a few hundred bytes each.
constexpr std::size_t kMaxRecordSize = 16 * 1024 * 1024;
constexpr std::size_t kMaxSourceFileSize = 1024 * 1024;

// The contents are kept as base64: a source file need not be valid UTF-8, a JSON text must.
std::string Encoded(const std::string& bytes) {
    // The length is passed, so NUL bytes inside a source file survive.
    gchar* text = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
    std::string encoded(text);
    g_free(text);
    return encoded;
}

std::string Decoded(const std::string& text) {
    gsize length = 0;
    guchar* bytes = g_base64_decode(text.c_str(), &length);
    // Building the string from the returned length keeps any NUL bytes in the decoded content.
    std::string decoded(reinterpret_cast<const char*>(bytes), length);
    g_free(bytes);
    return decoded;
}

fs::path FileOf(const fs::path& sourcesFolder, const std::string& uid) {
    return sourcesFolder / (uid + ".source");
}

// A UID as a file name may hold it: no folder, no way out of the sources folder.
bool IsPlainUid(const std::string& uid) {
    // "..", "." and "a/b" are rejected, so a UID from the record cannot name a file outside the
    // sources folder.
    return !uid.empty() && uid != "." && uid != ".." && uid.find('/') == std::string::npos &&
           uid.find('\0') == std::string::npos;
}

// Gives nothing for a file that was not read, bad JSON, a missing key, a wrong type or a single
// unplain UID. json.at and get throw exceptions derived from Json::exception, which the catch
// handles.
std::optional<std::vector<SourceChange>> ReadRecord(const fs::path& record) {
    const platform::RegularFileContent content = platform::ReadRegularFile(record, kMaxRecordSize);
    if (content.outcome != platform::RegularFileContent::Outcome::kRead) return std::nullopt;
    std::vector<SourceChange> changes;
    try {
        const Json json = Json::parse(content.text);
        for (const Json& entry : json.at("sources")) {
            SourceChange change;
            change.uid = entry.at("uid").get<std::string>();
            if (!IsPlainUid(change.uid)) return std::nullopt;
            if (!entry.at("before").is_null()) {
                change.before = Decoded(entry.at("before").get<std::string>());
            }
            change.after = Decoded(entry.at("after").get<std::string>());
            changes.push_back(std::move(change));
        }
    } catch (const Json::exception&) {
        return std::nullopt;
    }
    return changes;
}

// A missing or unreadable file counts as not holding the new content.
bool HoldsNewContent(const fs::path& sourcesFolder, const SourceChange& change) {
    const platform::RegularFileContent now =
        platform::ReadRegularFile(FileOf(sourcesFolder, change.uid), kMaxSourceFileSize);
    return now.outcome == platform::RegularFileContent::Outcome::kRead && now.text == change.after;
}

void RemoveTemporaryFiles(const fs::path& sourcesFolder) {
    std::error_code error;
    fs::directory_iterator entries(sourcesFolder, error);
    if (error) return;
    std::vector<fs::path> litter;
    // Names are gathered first and removed afterwards, so the folder does not change while it is
    // being listed. Removal errors are ignored.
    for (; entries != fs::directory_iterator(); entries.increment(error)) {
        const std::string name = entries->path().filename().string();
        if (name.size() > kTemporarySuffix.size() && name.ends_with(kTemporarySuffix)) {
            litter.push_back(entries->path());
        }
    }
    for (const fs::path& file : litter) fs::remove(file, error);
}

}  // namespace

fs::path UnfinishedSaveRecord(const fs::path& sourcesFolder) {
    return sourcesFolder.parent_path() / kRecordName;
}

bool WriteUnfinishedSaveRecord(const fs::path& sourcesFolder,
                               const std::vector<SourceChange>& changes, std::string& error) {
    Json sources = Json::array();
    for (const SourceChange& change : changes) {
        sources.push_back({{"uid", change.uid},
                           {"before", change.before ? Json(Encoded(*change.before)) : Json()},
                           {"after", Encoded(change.after)}});
    }
    const Json record = {{"sources", std::move(sources)}};
    // The record is replaced whole, with one-space indentation, readable and writable by the user
    // alone.
    return platform::ReplaceFileContent(UnfinishedSaveRecord(sourcesFolder), record.dump(1),
                                        kPrivateFileMode, error);
}

void RemoveUnfinishedSaveRecord(const fs::path& sourcesFolder) {
    const fs::path record = UnfinishedSaveRecord(sourcesFolder);
    std::error_code error;
    // A failed removal is ignored, just as when no record exists.
    fs::remove(record, error);
    platform::RemoveUnfinishedReplacement(record);
}

void UndoSourceChanges(const fs::path& sourcesFolder, const std::vector<SourceChange>& changes) {
    std::vector<std::string> removed;
    // Files are restored newest first and every failure is ignored, so one bad file does not stop
    // the others. Removed UIDs are gathered for their passwords.
    for (auto change = changes.rbegin(); change != changes.rend(); ++change) {
        const fs::path file = FileOf(sourcesFolder, change->uid);
        if (change->before) {
            std::string ignored;
            platform::ReplaceFileContent(file, *change->before, kPrivateFileMode, ignored);
        } else {
            std::error_code error;
            fs::remove(file, error);
            removed.push_back(change->uid);
        }
    }
    // Only now that their files have gone: a password of a source that no longer exists
    // would only wait for the data server to remove it.
    RemoveEvolutionPasswords(removed);
}

void SettleUnfinishedSave(const fs::path& sourcesFolder) {
    const fs::path record = UnfinishedSaveRecord(sourcesFolder);
    std::error_code error;
    if (fs::exists(fs::symlink_status(record, error))) {
        // A record that cannot be read leads to no undo, yet it is still removed below.
        if (const std::optional<std::vector<SourceChange>> changes = ReadRecord(record)) {
            bool complete = true;
            for (const SourceChange& change : *changes) {
                // With two changes, where the second file still holds its old text, complete
                // becomes false and both files are put back. The && skips reading the files after
                // the first mismatch.
                complete = complete && HoldsNewContent(sourcesFolder, change);
            }
            if (!complete) UndoSourceChanges(sourcesFolder, *changes);
        }
    }
    RemoveUnfinishedSaveRecord(sourcesFolder);
    RemoveTemporaryFiles(sourcesFolder);
}

}  // namespace stores::evolution
