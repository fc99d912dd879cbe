#include "stores/evolution/evolution_sources.h"

#include <algorithm>
#include <optional>
#include <system_error>
#include <utility>

#include "platform/files/atomic_file.h"
#include "platform/files/private_folder.h"
#include "platform/files/regular_file_reader.h"

namespace stores::evolution {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kSuffix = ".source";
constexpr std::size_t kMaxSourceFileSize = 1024 * 1024;
constexpr unsigned kPrivateFileMode = 0600;

std::string ValueOr(const EvolutionSourceFile* source, const char* group, const char* key) {
    if (!source) return {};
    return source->Get(group, key).value_or("");
}

// A file as it was before Save replaced it: its content, or nothing when there was none.
struct FormerFile {
    fs::path file;
    std::optional<std::string> content;
};

void PutBack(const std::vector<FormerFile>& written) {
    for (auto former = written.rbegin(); former != written.rend(); ++former) {
        std::string ignored;
        if (former->content) {
            platform::ReplaceFileContent(former->file, *former->content, kPrivateFileMode, ignored);
        } else {
            std::error_code error;
            fs::remove(former->file, error);
        }
    }
}

}  // namespace

EvolutionSources::EvolutionSources(fs::path folder) : folder_(std::move(folder)) {}

fs::path EvolutionSources::FileOf(const std::string& uid) const {
    return folder_ / (uid + std::string(kSuffix));
}

void EvolutionSources::Load() {
    sources_.clear();
    unreadable_.clear();
    problems_.clear();
    changed_.clear();
    std::error_code error;
    fs::directory_iterator entries(folder_, error);
    if (error) {
        // A missing folder simply holds no sources yet.
        if (error != std::errc::no_such_file_or_directory) {
            problems_.push_back(folder_.string() + ": " + error.message());
        }
        return;
    }
    std::vector<fs::path> files;
    for (; entries != fs::directory_iterator(); entries.increment(error)) {
        const std::string name = entries->path().filename().string();
        if (name.size() > kSuffix.size() && name.ends_with(kSuffix)) {
            files.push_back(entries->path());
        }
    }
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
        const std::string name = file.filename().string();
        const std::string uid = name.substr(0, name.size() - kSuffix.size());
        std::string why;
        std::optional<EvolutionSourceFile> source = EvolutionSourceFile::Read(file, why);
        if (source && !source->HasGroup("Data Source")) {
            // The data server skips such a file too.
            why = file.string() + ": missing a [Data Source] group";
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
        if (source.Get("Data Source", "Enabled") == "false") continue;
        EvolutionMailAccount account;
        account.uid = uid;
        account.name = ValueOr(&source, "Data Source", "DisplayName");
        account.backend = ValueOr(&source, "Mail Account", "BackendName");
        account.host = ValueOr(&source, "Authentication", "Host");
        account.user = ValueOr(&source, "Authentication", "User");
        account.keepOnServer = source.Get("Pop Backend", "KeepOnServer") == "true";
        const std::string identityUid = ValueOr(&source, "Mail Account", "IdentityUid");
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
    if (uid.empty()) return nullptr;
    const auto found = sources_.find(uid);
    return found == sources_.end() ? nullptr : &found->second;
}

bool EvolutionSources::Taken(const std::string& uid) const {
    if (Find(uid)) return true;
    if (std::find(unreadable_.begin(), unreadable_.end(), uid) != unreadable_.end()) return true;
    std::error_code error;
    return fs::exists(fs::symlink_status(FileOf(uid), error));
}

void EvolutionSources::Put(const std::string& uid, EvolutionSourceFile source) {
    sources_.insert_or_assign(uid, std::move(source));
    if (std::find(changed_.begin(), changed_.end(), uid) == changed_.end()) {
        changed_.push_back(uid);
    }
}

bool EvolutionSources::Save(std::string& error) {
    if (changed_.empty()) return true;
    if (!platform::CreatePrivateFolder(folder_)) {
        error = folder_.string() + ": the folder cannot be made";
        return false;
    }
    std::vector<FormerFile> written;
    for (const std::string& uid : changed_) {
        const fs::path file = FileOf(uid);
        const platform::RegularFileContent before =
            platform::ReadRegularFile(file, kMaxSourceFileSize);
        if (before.outcome == platform::RegularFileContent::Outcome::kRefused) {
            error = file.string() + ": " + before.why;
            PutBack(written);
            return false;
        }
        const std::string data = sources_.at(uid).Data();
        if (before.outcome == platform::RegularFileContent::Outcome::kRead && before.text == data) {
            continue;
        }
        if (!sources_.at(uid).Write(file, error)) {
            PutBack(written);
            return false;
        }
        FormerFile former{file, std::nullopt};
        if (before.outcome == platform::RegularFileContent::Outcome::kRead) {
            former.content = before.text;
        }
        written.push_back(std::move(former));
    }
    changed_.clear();
    return true;
}

}  // namespace stores::evolution
