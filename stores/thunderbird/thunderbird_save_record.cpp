/*
 * Keeps a JSON record in Thunderbird's folder of a save that is in progress, and acts on that
 * record at the next start. WriteSaveRecord stores the profile path and whole file contents as
 * base64, and stores as SHA-256 hex digests what only needs comparing. FinishStoppedSave first
 * clears the temporary files of interrupted replacements. Then, unless Thunderbird runs on the
 * profile, it lets FinishOrUndo compare the files on disk with the record. FinishOrUndo puts
 * logins.json or installs.ini back, or removes a made profile. Last, FinishStoppedSave deletes the
 * record.
 */
#include "stores/thunderbird/thunderbird_save_record.h"

#include <glib.h>

#include <nlohmann/json.hpp>
#include <system_error>

#include "platform/files/atomic_file.h"
#include "platform/files/regular_file_reader.h"
#include "stores/thunderbird/thunderbird_ini.h"
#include "stores/thunderbird/thunderbird_lock.h"

namespace thunderbird {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// Far more than any record of ours: logins.json and installs.ini are kept whole in it.
constexpr std::size_t kMaxRecordSize = 64 * 1024 * 1024;
constexpr std::size_t kMaxFileSize = 32 * 1024 * 1024;

constexpr const char* kRecordName = "kelmora-save.json";

std::string Base64(std::string_view bytes) {
    gchar* text = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
    std::string result(text);
    g_free(text);
    return result;
}

// The result is raw bytes, so a path or file content comes back exactly as Base64 took it.
std::string FromBase64(const std::string& text) {
    gsize length = 0;
    guchar* bytes = g_base64_decode(text.c_str(), &length);
    std::string result(reinterpret_cast<const char*>(bytes), length);
    g_free(bytes);
    return result;
}

// Lower-case hex of SHA-256, the same form for the record's digests and for DigestOfFile.
std::string Digest(std::string_view bytes) {
    gchar* text = g_compute_checksum_for_data(
        G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
    std::string result(text);
    g_free(text);
    return result;
}

// "none" for a file that is not there; an unreadable file matches no digest.
std::string DigestOfFile(const fs::path& file) {
    const platform::RegularFileContent content = platform::ReadRegularFile(file, kMaxFileSize);
    switch (content.outcome) {
        case platform::RegularFileContent::Outcome::kMissing:
            return "none";
        case platform::RegularFileContent::Outcome::kRead:
            return Digest(content.text);
        case platform::RegularFileContent::Outcome::kRefused:
            break;
    }
    // "unreadable" equals neither a hex digest nor "none", so a refused file never matches the
    // state before or after the save.
    return "unreadable";
}

// A null value stands for no file. `whole` keeps the bytes for putting back, or only their digest
// for comparing.
Json Optional(const std::optional<std::string>& bytes, bool whole) {
    if (!bytes) return nullptr;
    return whole ? Json(Base64(*bytes)) : Json(Digest(*bytes));
}

// A missing or null field reads as "none", which matches DigestOfFile of a missing file. So
// prefsBefore null and no prefs.js on disk compare equal. Any other type gives "", which
// DigestOfFile never returns.
std::string DigestField(const Json& record, const char* name) {
    const auto found = record.find(name);
    if (found == record.end() || found->is_null()) return "none";
    return found->is_string() ? found->get<std::string>() : "";
}

// A null or absent field gives nullopt, and PutBack turns that into removing the file.
std::optional<std::string> WholeField(const Json& record, const char* name) {
    const auto found = record.find(name);
    if (found == record.end() || !found->is_string()) return std::nullopt;
    return FromBase64(found->get<std::string>());
}

// Puts a file back as it was: its content, or no file.
void PutBack(const fs::path& file, const std::optional<std::string>& content) {
    std::string ignored;
    if (content) {
        platform::ReplaceFileContent(file, *content, 0600, ignored);
    } else {
        std::error_code error;
        fs::remove(file, error);
    }
}

// Whether profiles.ini lists the profile folder.
bool Listed(const fs::path& thunderbirdFolder, const fs::path& profile) {
    ThunderbirdIni profiles;
    std::string error;
    // Anything but kLoaded, including a missing profiles.ini, counts as not listing the profile.
    if (profiles.Load(thunderbirdFolder / "profiles.ini", error) !=
        ThunderbirdIni::LoadResult::kLoaded) {
        return false;
    }
    for (int n = 0; profiles.HasGroup("Profile" + std::to_string(n)); ++n) {
        const std::string group = "Profile" + std::to_string(n);
        const std::optional<std::string> path = profiles.Value(group, "Path");
        if (!path) continue;
        // A relative Path is joined to Thunderbird's folder and normalised, while an absolute one
        // is taken as written; either way it must equal the recorded path exactly.
        const fs::path folder = profiles.Value(group, "IsRelative") == "1"
                                    ? (thunderbirdFolder / *path).lexically_normal()
                                    : fs::path(*path);
        if (folder == profile) return true;
    }
    return false;
}

// Whether installs.ini names the profile folder as some installation's default.
bool NamedInInstalls(const fs::path& thunderbirdFolder, const fs::path& profile) {
    ThunderbirdIni installs;
    std::string error;
    if (installs.Load(thunderbirdFolder / "installs.ini", error) !=
        ThunderbirdIni::LoadResult::kLoaded) {
        return false;
    }
    for (const std::string& group : installs.Groups()) {
        // Only the folder's last name is compared, as NameDefaultProfile writes it, and any
        // installation's section counts.
        if (installs.Value(group, "Default") == profile.filename().string()) return true;
    }
    return false;
}

// A profile the save made and never named: removed, with what installs.ini says of it.
void UndoMadeProfile(const fs::path& thunderbirdFolder, const fs::path& profile,
                     const Json& record) {
    // installs.ini is put back only while it still names the profile. With a null installsBefore,
    // the file is removed instead.
    if (NamedInInstalls(thunderbirdFolder, profile)) {
        PutBack(thunderbirdFolder / "installs.ini", WholeField(record, "installsBefore"));
    }
    // Only a folder of Thunderbird's own folder, which is where the save makes them.
    if (profile.parent_path() != thunderbirdFolder || profile.filename().empty()) return;
    std::error_code error;
    fs::remove_all(profile, error);
}

void FinishOrUndo(const fs::path& thunderbirdFolder, const Json& record) {
    const auto profileField = record.find("profile");
    if (profileField == record.end() || !profileField->is_string()) return;
    const fs::path profile = FromBase64(profileField->get<std::string>());
    if (profile.empty()) return;
    // For a made profile, only whether profiles.ini lists it decides the outcome, since listing it
    // is the save's last rename; the prefs digests are not looked at.
    if (record.value("profileMade", false)) {
        if (!Listed(thunderbirdFolder, profile))
            UndoMadeProfile(thunderbirdFolder, profile, record);
        return;
    }
    const std::string prefsNow = DigestOfFile(profile / "prefs.js");
    if (prefsNow == DigestField(record, "prefsAfter")) return;   // saved: nothing to undo
    if (prefsNow != DigestField(record, "prefsBefore")) return;  // changed since: left
    // This point is reached only while prefs.js is still as it was before the save. logins.json is
    // put back only while it holds exactly what the save wrote; with no loginsAfter, it is left
    // alone.
    const auto loginsAfter = record.find("loginsAfter");
    if (loginsAfter != record.end() && loginsAfter->is_string() &&
        DigestOfFile(profile / "logins.json") == loginsAfter->get<std::string>()) {
        PutBack(profile / "logins.json", WholeField(record, "loginsBefore"));
    }
}

}  // namespace

fs::path SaveRecordFile(const fs::path& thunderbirdFolder) {
    return thunderbirdFolder / kRecordName;
}

bool WriteSaveRecord(const fs::path& thunderbirdFolder, const ThunderbirdSaveRecord& record,
                     std::string& error) {
    // The path and whole contents go in as base64, because nlohmann's dump throws on bytes that
    // are not valid UTF-8.
    const Json data = {{"profile", Base64(record.profile.string())},
                       {"profileMade", record.profileMade},
                       {"prefsBefore", Optional(record.prefsBefore, false)},
                       {"prefsAfter", Digest(record.prefsAfter)},
                       {"loginsBefore", Optional(record.loginsBefore, true)},
                       {"loginsAfter", Optional(record.loginsAfter, false)},
                       {"installsBefore", Optional(record.installsBefore, true)}};
    return platform::ReplaceFileContent(SaveRecordFile(thunderbirdFolder), data.dump(), 0600,
                                        error);
}

void RemoveSaveRecord(const fs::path& thunderbirdFolder) {
    std::error_code error;
    fs::remove(SaveRecordFile(thunderbirdFolder), error);
}

void RemoveUnfinishedProfileFiles(const fs::path& profileFolder) {
    for (const char* name : {"prefs.js", "prefs.js.kelmora-backup", "logins.json"}) {
        platform::RemoveUnfinishedReplacement(profileFolder / name);
    }
}

void FinishStoppedSave(const fs::path& thunderbirdFolder) {
    // The record's own name is in this list because a stop while the record was being replaced
    // leaves a temporary file beside it.
    for (const char* name : {"profiles.ini", "installs.ini", kRecordName}) {
        platform::RemoveUnfinishedReplacement(thunderbirdFolder / name);
    }
    const platform::RegularFileContent content =
        platform::ReadRegularFile(SaveRecordFile(thunderbirdFolder), kMaxRecordSize);
    if (content.outcome == platform::RegularFileContent::Outcome::kMissing) return;
    // The parse runs without exceptions, so text that is not JSON gives a discarded value, skips
    // the object branch and reaches removal.
    Json record = Json::parse(content.text, nullptr, false);
    if (record.is_object()) {
        const auto profileField = record.find("profile");
        if (profileField != record.end() && profileField->is_string()) {
            const fs::path profile = FromBase64(profileField->get<std::string>());
            // Thunderbird may hold either file in memory: the record waits until it ends.
            if (!profile.empty() && ThunderbirdUse(profile).running) return;
            // Temporary files in the profile are cleared only once no Thunderbird runs on it, and
            // before FinishOrUndo compares digests.
            if (!profile.empty()) RemoveUnfinishedProfileFiles(profile);
        }
        FinishOrUndo(thunderbirdFolder, record);
    }
    // A record that cannot be read describes no save that could still be finished.
    RemoveSaveRecord(thunderbirdFolder);
}

}  // namespace thunderbird
