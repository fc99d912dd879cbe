/*
 * Keeps each readable <UID>.source file of one folder in memory, in a map sorted by UID, beside
 * the UIDs that failed to read and the messages saying why. Load fills all of this anew. Find,
 * Taken and MailAccounts read it, and Put records each change and its UID in changed_, which Save
 * consumes. Save compares every changed source with its file on disk. It writes a record of the
 * changes before touching any file, then writes the files in change order, and rolls back the
 * files already written when one fails. A new enabled mail account is written disabled first and
 * rewritten enabled after the callback.
 */
#include "stores/evolution/evolution_sources.h"

#include <algorithm>
#include <optional>
#include <system_error>
#include <utility>

#include "platform/files/atomic_file.h"
#include "platform/files/private_folder.h"
#include "platform/files/regular_file_reader.h"
#include "platform/files/system_error_text.h"
#include "stores/evolution/evolution_unfinished_save.h"

namespace stores::evolution {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kSuffix = ".source";
constexpr std::size_t kMaxSourceFileSize = 1024 * 1024;
constexpr const char* kNoDataSource =
    "[Data Source] グループがないため、Evolution はこのファイルを読み込みません";
constexpr const char* kFolderNotMade = "フォルダーを作成できません";

// The same empty string comes back when the source is null (an identity or transport not found)
// and when the key is missing, so the account fields need no separate checks.
std::string ValueOr(const EvolutionSourceFile* source, const char* group, const char* key) {
    if (!source) return {};
    return source->Get(group, key).value_or("");
}

}  // namespace

EvolutionSources::EvolutionSources(fs::path folder) : folder_(std::move(folder)) {}

fs::path EvolutionSources::FileOf(const std::string& uid) const {
    return folder_ / (uid + std::string(kSuffix));
}

// All four containers are cleared first, so a second Load keeps no stale UIDs or problems, and a
// Put not yet saved is forgotten.
void EvolutionSources::Load() {
    sources_.clear();
    unreadable_.clear();
    problems_.clear();
    changed_.clear();
    std::error_code error;
    fs::directory_iterator entries(folder_, error);
    // Any other folder error becomes a problem, and the store is then left with no sources at all.
    if (error) {
        // A missing folder simply holds no sources yet.
        if (error != std::errc::no_such_file_or_directory) {
            problems_.push_back(
                platform::AboutFile(folder_.string(), platform::SystemErrorText(error.value())));
        }
        return;
    }
    std::vector<fs::path> files;
    for (; entries != fs::directory_iterator(); entries.increment(error)) {
        const std::string name = entries->path().filename().string();
        // The length test skips a file named just ".source", whose UID would be empty.
        if (name.size() > kSuffix.size() && name.ends_with(kSuffix)) {
            files.push_back(entries->path());
        }
    }
    // Sorting makes unreadable_ and problems_ follow file names rather than the order the
    // directory yields.
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
        const std::string name = file.filename().string();
        // "x.source" gives the UID "x".
        const std::string uid = name.substr(0, name.size() - kSuffix.size());
        std::string why;
        std::optional<EvolutionSourceFile> source = EvolutionSourceFile::Read(file, why);
        // A file that reads but lacks [Data Source] is handled like an unreadable one: its UID
        // still counts in Taken and its message joins the problems.
        if (source && !source->HasGroup("Data Source")) {
            // The data server skips such a file too.
            why = platform::AboutFile(file.string(), kNoDataSource);
            source.reset();
        }
        if (!source) {
            unreadable_.push_back(uid);
            problems_.push_back(why);
            continue;
        }
        sources_.emplace(uid, std::move(*source));
    }
}

std::vector<EvolutionMailAccount> EvolutionSources::MailAccounts() const {
    std::vector<EvolutionMailAccount> accounts;
    for (const auto& [uid, source] : sources_) {
        if (!IsListedMailAccount(source)) continue;
        // The test is for the exact text "false", so a missing Enabled key counts as enabled.
        if (source.Get("Data Source", "Enabled") == "false") continue;
        EvolutionMailAccount account;
        account.uid = uid;
        account.name = ValueOr(&source, "Data Source", "DisplayName");
        account.backend = ValueOr(&source, "Mail Account", "BackendName");
        account.host = ValueOr(&source, "Authentication", "Host");
        account.user = ValueOr(&source, "Authentication", "User");
        account.keepOnServer = source.Get("Pop Backend", "KeepOnServer") == "true";
        const std::string identityUid = ValueOr(&source, "Mail Account", "IdentityUid");
        // The identity, and through it the transport, is followed only when its UID is a loaded
        // source; otherwise those fields stay empty.
        const EvolutionSourceFile* identity = Find(identityUid);
        if (identity) {
            account.identityUid = identityUid;
            account.address = ValueOr(identity, "Mail Identity", "Address");
            account.fullName = ValueOr(identity, "Mail Identity", "Name");
            const std::string transportUid = ValueOr(identity, "Mail Submission", "TransportUid");
            if (const EvolutionSourceFile* transport = Find(transportUid)) {
                account.transportUid = transportUid;
                account.smtpHost = ValueOr(transport, "Authentication", "Host");
            }
        }
        accounts.push_back(std::move(account));
    }
    return accounts;
}

const EvolutionSourceFile* EvolutionSources::Find(const std::string& uid) const {
    // An empty UID never matches, so a missing value can be passed straight in.
    if (uid.empty()) return nullptr;
    const auto found = sources_.find(uid);
    return found == sources_.end() ? nullptr : &found->second;
}

bool EvolutionSources::Taken(const std::string& uid) const {
    if (Find(uid)) return true;
    if (std::find(unreadable_.begin(), unreadable_.end(), uid) != unreadable_.end()) return true;
    std::error_code error;
    // The disk is checked too, for a file made after Load. symlink_status does not follow links,
    // so a dangling link also takes the name.
    return fs::exists(fs::symlink_status(FileOf(uid), error));
}

void EvolutionSources::Put(const std::string& uid, EvolutionSourceFile source) {
    // A second Put of the same UID replaces the source but keeps its first place in changed_.
    sources_.insert_or_assign(uid, std::move(source));
    if (std::find(changed_.begin(), changed_.end(), uid) == changed_.end()) {
        changed_.push_back(uid);
    }
}

bool EvolutionSources::Save(std::string& error,
                            const std::function<void()>& withNewAccountsDisabled) {
    // Sources whose files stay as they are still get their passwords.
    auto unchanged = [&] {
        // The callback still runs when nothing is written, so passwords for unchanged sources are
        // saved.
        if (withNewAccountsDisabled) withNewAccountsDisabled();
        changed_.clear();
        return true;
    };
    if (changed_.empty()) return unchanged();
    if (!platform::CreatePrivateFolder(folder_)) {
        error = platform::AboutFile(folder_.string(), kFolderNotMade);
        return false;
    }
    // What changes, and which new accounts wait, disabled, for their passwords.
    std::vector<SourceChange> changes;
    std::vector<std::size_t> heldBack;
    for (const std::string& uid : changed_) {
        const fs::path file = FileOf(uid);
        const platform::RegularFileContent before =
            platform::ReadRegularFile(file, kMaxSourceFileSize);
        // A refused read stops the save before anything is written. Any outcome other than kRead
        // leaves `before` empty, so the source counts as new.
        if (before.outcome == platform::RegularFileContent::Outcome::kRefused) {
            error = platform::AboutFile(file.string(), before.why);
            return false;
        }
        SourceChange change{uid, std::nullopt, sources_.at(uid).Data()};
        if (before.outcome == platform::RegularFileContent::Outcome::kRead) {
            // A file that already holds the new text is left out of the save. When every file
            // does, nothing is written.
            if (before.text == change.after) continue;
            change.before = before.text;
        }
        const EvolutionSourceFile& source = sources_.at(uid);
        // heldBack keeps indices into `changes`. For a new identity followed by a new enabled
        // account it holds {1}.
        if (!change.before && IsListedMailAccount(source) &&
            source.Get("Data Source", "Enabled") != "false") {
            heldBack.push_back(changes.size());
        }
        changes.push_back(std::move(change));
    }
    if (changes.empty()) return unchanged();
    // The record goes down before the first file changes. When it cannot be written, nothing has
    // been touched.
    if (!WriteUnfinishedSaveRecord(folder_, changes, error)) return false;

    std::vector<SourceChange> written;
    // On failure the files written so far are rolled back, newest first, and the record is
    // removed. changed_ is not cleared, so the changes can be saved again.
    auto write = [&](const SourceChange& change, const EvolutionSourceFile& source) {
        if (!source.Write(FileOf(change.uid), error)) {
            UndoSourceChanges(folder_, written);
            RemoveUnfinishedSaveRecord(folder_);
            return false;
        }
        written.push_back(change);
        return true;
    };
    for (std::size_t i = 0; i < changes.size(); ++i) {
        const bool held = std::find(heldBack.begin(), heldBack.end(), i) != heldBack.end();
        // A copy is written, so the held account is disabled only on disk while sources_ keeps its
        // real value.
        EvolutionSourceFile source = sources_.at(changes[i].uid);
        if (held) source.SetBool("Data Source", "Enabled", false);
        if (!write(changes[i], source)) return false;
    }
    if (withNewAccountsDisabled) withNewAccountsDisabled();
    // Each held account is rewritten as the record's `after` holds it. A stop between the two
    // passes leaves the file disabled and unlike `after`, so the next start undoes the save.
    for (const std::size_t i : heldBack) {
        if (!write(changes[i], sources_.at(changes[i].uid))) return false;
    }
    // The record is removed only once every file is in place.
    RemoveUnfinishedSaveRecord(folder_);
    changed_.clear();
    return true;
}

}  // namespace stores::evolution
