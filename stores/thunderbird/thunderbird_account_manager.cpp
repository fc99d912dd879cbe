#include "stores/thunderbird/thunderbird_account_manager.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "platform/files/private_folder.h"
#include "platform/files/regular_file_reader.h"
#include "platform/text/text.h"
#include "stores/store_results.h"
#include "stores/thunderbird/prefs_parser.h"
#include "stores/thunderbird/thunderbird_ini.h"
#include "stores/thunderbird/thunderbird_lock.h"
#include "stores/thunderbird/thunderbird_profile_creation.h"
#include "stores/thunderbird/thunderbird_save_record.h"

namespace {

namespace fs = std::filesystem;
using platform::FromUtf8;
using platform::ToUtf8;
using stores::LinuxAccountRecord;
using stores::LinuxAccountValues;
using stores::thunderbird::CreateThunderbirdAccount;
using stores::thunderbird::IncomingType;
using stores::thunderbird::ListThunderbirdAccounts;
using stores::thunderbird::PrefsError;
using stores::thunderbird::ThunderbirdAccount;
using stores::thunderbird::ThunderbirdAccountValues;
using stores::thunderbird::ThunderbirdPrefs;

constexpr const char16_t* kThunderbirdRuns =
    u"Thunderbird が起動しているため、設定を保存できませんでした。"
    u"Thunderbird を終了してから、もう一度お試しください。";
constexpr const char16_t* kNoProfile =
    u"Thunderbird のプロファイルが見つからないため、設定を保存できませんでした。"
    u"Thunderbird を一度起動してから、もう一度お試しください。";
constexpr const char16_t* kPasswordNotSaved =
    u"Thunderbird の起動時に一度だけパスワードを入力してください（パスワードは保存されていま"
    u"せん）。";
constexpr const char16_t* kCompanionAsks =
    u"旧メールシステム用のアカウント「%1」のパスワードは保存されていません。Thunderbird に"
    u"パスワードを求められたら、入力してください。";
constexpr const char16_t* kProgram = u"Thunderbird";

constexpr std::string_view kProfileFolderPrefix = "[ProfD]";

ThunderbirdAccountValues ThunderbirdValuesOf(const LinuxAccountValues& v) {
    ThunderbirdAccountValues values;
    values.name = v.name;
    values.email = v.address;
    values.fullName = v.fullName;
    values.type = v.imap ? IncomingType::kImap : IncomingType::kPop3;
    values.incomingHost = v.host;
    values.incomingPort = v.port;
    values.userName = v.user;
    values.leaveOnServer = v.keepOnServer;
    values.smtpHost = v.smtpHost;
    values.smtpPort = v.smtpPort;
    values.tls = v.ssl;
    values.incomingStartTls = v.incomingStartTls;
    values.outgoingStartTls = v.outgoingStartTls;
    return values;
}

// The mail folders (directory-rel, "[ProfD]<path>") that `changed` gives a server and
// `saved` does not.
std::vector<fs::path> NewMailFolders(const ThunderbirdPrefs& changed,
                                     const ThunderbirdPrefs& saved) {
    std::vector<fs::path> folders;
    for (const std::string& name : changed.Names("mail.server.")) {
        if (!name.ends_with(".directory-rel")) continue;
        const std::optional<std::string> folder = changed.GetString(name);
        if (!folder || !folder->starts_with(kProfileFolderPrefix) ||
            saved.GetString(name) == folder) {
            continue;
        }
        const fs::path relative = fs::path(folder->substr(kProfileFolderPrefix.size()));
        const bool inside = relative.is_relative() && !relative.empty() &&
                            std::none_of(relative.begin(), relative.end(),
                                         [](const fs::path& part) { return part == ".."; });
        if (inside) folders.push_back(relative);
    }
    return folders;
}

// The profile's prefs.js before the profile is made: a file that is not there, which reads
// as one without preferences.
fs::path PrefsOfProfileToMake(const fs::path& home) {
    return thunderbird::ThunderbirdFolders(home).front() / ".kelmora-profile-to-make" / "prefs.js";
}

}  // namespace

CThunderbirdAccountManager::CThunderbirdAccountManager(ThunderbirdStoreLocation location)
    : LinuxAccountManager({kProgram}), location_(std::move(location)) {}

CThunderbirdAccountManager::~CThunderbirdAccountManager() = default;

int CThunderbirdAccountManager::Open() {
    Close();
    failure_.clear();
    passwordNote_.clear();
    const std::string hash = location_.installation ? location_.installation->hash : "";
    // What a save that was stopped left is finished or undone before anything is read.
    for (const fs::path& folder : thunderbird::ThunderbirdFolders(location_.home)) {
        thunderbird::FinishStoppedSave(folder);
    }
    const thunderbird::ProfileLookup lookup = thunderbird::FindDefaultProfile(location_.home, hash);
    if (!lookup.error.empty()) return Fail(FromUtf8(lookup.error));
    if (lookup.profile) thunderbird::RemoveUnfinishedProfileFiles(lookup.profile->folder);
    const fs::path file =
        lookup.profile ? lookup.profile->folder / "prefs.js" : PrefsOfProfileToMake(location_.home);
    if (const std::optional<PrefsError> error = prefs_.Load(file)) {
        return Fail(FromUtf8(error->Message()));
    }
    profile_ = lookup.profile;
    saved_ = prefs_;
    open_ = true;
    return STORE_OK;
}

void CThunderbirdAccountManager::Close() {
    open_ = false;
    gathering_ = false;
    profile_.reset();
    prefs_ = ThunderbirdPrefs();
    saved_ = ThunderbirdPrefs();
    marks_.Clear();
    logins_.clear();
    companionNote_.clear();
}

std::filesystem::path CThunderbirdAccountManager::ProfileFolder() const {
    return open_ && profile_ ? profile_->folder : fs::path();
}

std::vector<LinuxAccountRecord> CThunderbirdAccountManager::Accounts() const {
    std::vector<LinuxAccountRecord> records;
    for (ThunderbirdAccount& account : ListThunderbirdAccounts(prefs_)) {
        records.push_back({std::move(account.accountKey), std::move(account.name),
                           std::move(account.email), std::move(account.fullName),
                           std::move(account.hostname), std::move(account.userName),
                           std::move(account.smtpHostname), account.leaveOnServer});
    }
    return records;
}

int CThunderbirdAccountManager::CheckSettings(const NewAccountSettings& settings,
                                              bool withOldAccount) {
    if (const int checked = LinuxAccountManager::CheckSettings(settings, withOldAccount);
        checked != STORE_OK) {
        return checked;
    }
    ThunderbirdPrefs trial = prefs_;
    std::optional<PrefsError> error =
        CreateThunderbirdAccount(trial, ThunderbirdValuesOf(stores::AccountValuesOf(settings)),
                                 true)
            .error;
    if (!error && withOldAccount) {
        error = CreateThunderbirdAccount(
                    trial, ThunderbirdValuesOf(stores::CompanionValuesOf(settings)), false)
                    .error;
    }
    if (error) return Refuse(FromUtf8(error->Message()));
    return STORE_OK;
}

std::u16string CThunderbirdAccountManager::CompanionPassword(
    const std::optional<std::string>& /*companion*/, const NewAccountSettings& settings) {
    // An overwrite from the list knows no password: the old system's account takes the one
    // saved for the account it comes with, which logs in there too.
    std::u16string password = settings.password;
    if (password.empty()) {
        password = SavedIncomingPassword(ThunderbirdValuesOf(stores::AccountValuesOf(settings)));
    }
    if (password.empty()) {
        companionNote_ = kCompanionAsks;
        companionNote_.replace(companionNote_.find(u"%1"), 2, stores::CompanionName(settings));
    }
    return password;
}

std::u16string CThunderbirdAccountManager::SavedIncomingPassword(
    const ThunderbirdAccountValues& values) const {
    if (!profile_) return {};
    const std::string origin = values.type == IncomingType::kImap
                                   ? ImapLoginOrigin(values.incomingHost)
                                   : Pop3LoginOrigin(values.incomingHost);
    // A password being saved in this change counts first.
    for (const ThunderbirdLogin& login : logins_) {
        if (login.origin == origin && login.userName == values.userName) {
            return FromUtf8(login.password);
        }
    }
    const std::optional<std::string> saved =
        SavedThunderbirdPassword(profile_->folder, origin, values.userName);
    return saved ? FromUtf8(*saved) : std::u16string();
}

int CThunderbirdAccountManager::Write(const std::optional<std::string>& key,
                                      const LinuxAccountValues& linuxValues, bool makeDefault,
                                      const std::u16string& password) {
    const ThunderbirdAccountValues values = ThunderbirdValuesOf(linuxValues);
    const ThunderbirdPrefs before = prefs_;
    std::optional<PrefsError> error;
    if (key) {
        error = OverwriteThunderbirdAccount(prefs_, *key, values, makeDefault);
    } else {
        error = CreateThunderbirdAccount(prefs_, values, makeDefault).error;
    }
    if (error) {
        prefs_ = before;
        return Fail(FromUtf8(error->Message()));
    }
    if (!password.empty()) {
        const std::string secret = ToUtf8(password);
        const std::string incoming = values.type == IncomingType::kImap
                                         ? ImapLoginOrigin(values.incomingHost)
                                         : Pop3LoginOrigin(values.incomingHost);
        for (const std::string& origin : {incoming, SmtpLoginOrigin(values.smtpHost)}) {
            // One login per server and user: the last one given wins.
            std::erase_if(logins_, [&](const ThunderbirdLogin& login) {
                return login.origin == origin && login.userName == values.userName;
            });
            logins_.push_back({origin, values.userName, secret});
        }
    }
    return STORE_OK;
}

void CThunderbirdAccountManager::Unlist(const std::string& key) {
    // An account that is no longer listed needs nothing more.
    if (const std::optional<std::string> successor = marks_.First()) {
        stores::thunderbird::UnlistThunderbirdAccount(prefs_, key, *successor);
    }
}

int CThunderbirdAccountManager::MakeDefault(const std::string& key) {
    if (const auto error = stores::thunderbird::MakeThunderbirdAccountDefault(prefs_, key)) {
        return Fail(FromUtf8(error->Message()));
    }
    return STORE_OK;
}

int CThunderbirdAccountManager::WriteSmtp(const std::string& key, const std::string& host,
                                          int port) {
    if (const auto error =
            stores::thunderbird::SetThunderbirdAccountSmtp(prefs_, key, host, port)) {
        return Fail(FromUtf8(error->Message()));
    }
    return STORE_OK;
}

int CThunderbirdAccountManager::WriteAddress(const std::string& key, const std::string& address) {
    if (const auto error =
            stores::thunderbird::SetThunderbirdAccountAddress(prefs_, key, address)) {
        return Fail(FromUtf8(error->Message()));
    }
    return STORE_OK;
}

void CThunderbirdAccountManager::Drop() {
    marks_.Clear();
    logins_.clear();
    companionNote_.clear();
    // Read again: Thunderbird may have written the file since.
    if (const std::optional<PrefsError> error = prefs_.Load(saved_.File())) {
        if (failure_.empty()) failure_ = FromUtf8(error->Message());
        open_ = false;
        return;
    }
    saved_ = prefs_;
}

int CThunderbirdAccountManager::Save() {
    passwordNote_.clear();
    if (prefs_.Text() == saved_.Text() && logins_.empty()) return STORE_OK;
    if (profile_ && thunderbird::ThunderbirdUse(profile_->folder).running) {
        return Fail(kThunderbirdRuns);
    }
    const std::vector<fs::path> folders = NewMailFolders(prefs_, saved_);
    const int saved = profile_ ? SaveIntoProfile() : SaveIntoNewProfile();
    if (saved != STORE_OK) return saved;
    if (!companionNote_.empty()) {
        passwordNote_ += (passwordNote_.empty() ? u"" : u"\n") + companionNote_;
        companionNote_.clear();
    }
    // Thunderbird makes a missing mail folder itself, so one that cannot be made here does
    // not undo the account.
    for (const fs::path& folder : folders) platform::CreatePrivateFolder(profile_->folder / folder);
    return STORE_OK;
}

std::optional<PreparedLogins> CThunderbirdAccountManager::PrepareLogins(
    const fs::path& profileFolder) {
    if (logins_.empty()) return std::nullopt;
    PreparedLogins prepared = PrepareThunderbirdLogins(profileFolder, logins_);
    logins_.clear();
    if (prepared.result != LoginsSaveResult::Saved) {
        // The account is saved all the same: Thunderbird asks for the password once.
        passwordNote_ = kPasswordNotSaved;
        return std::nullopt;
    }
    return prepared;
}

void CThunderbirdAccountManager::WriteLogins(const fs::path& profileFolder,
                                             const std::optional<PreparedLogins>& logins) {
    if (!logins) return;
    if (WriteThunderbirdLogins(profileFolder, logins->after).result != LoginsSaveResult::Saved) {
        passwordNote_ = kPasswordNotSaved;
    }
}

// The logins first and prefs.js last, under the record of the save: until prefs.js is
// replaced the profile holds no account without its password, and a stop before that puts
// logins.json back at the next start.
int CThunderbirdAccountManager::SaveIntoProfile() {
    const fs::path& folder = profile_->folder;
    // A prefs.js that Thunderbird changed since it was read is refused before anything is
    // written.
    if (const std::optional<PrefsError> changed = prefs_.CheckUnchanged()) {
        logins_.clear();
        return Fail(FromUtf8(changed->Message()));
    }
    const std::optional<PreparedLogins> logins = PrepareLogins(folder);
    thunderbird::ThunderbirdSaveRecord record;
    record.profile = folder;
    if (saved_.Existed()) record.prefsBefore = saved_.Text();
    record.prefsAfter = prefs_.Text();
    if (logins) {
        record.loginsBefore = logins->before;
        record.loginsAfter = logins->after;
    }
    std::string error;
    if (!thunderbird::WriteSaveRecord(profile_->thunderbirdFolder, record, error)) {
        return Fail(FromUtf8(error));
    }
    WriteLogins(folder, logins);
    if (const std::optional<PrefsError> failed = prefs_.Save()) {
        // Nothing of the account is there: the logins go back as they were.
        thunderbird::FinishStoppedSave(profile_->thunderbirdFolder);
        passwordNote_.clear();
        return Fail(FromUtf8(failed->Message()));
    }
    thunderbird::RemoveSaveRecord(profile_->thunderbirdFolder);
    saved_ = prefs_;
    return STORE_OK;
}

// A user without a profile gets one made as Thunderbird's first start makes it: filled in
// first, then named in installs.ini and profiles.ini, so that Thunderbird never opens it
// half made, and a stop before that removes it at the next start.
int CThunderbirdAccountManager::SaveIntoNewProfile() {
    if (!location_.installation) return Fail(kNoProfile);
    const fs::path thunderbirdFolder = thunderbird::ThunderbirdFolders(location_.home).front();
    // Both files must be readable before anything is made.
    thunderbird::ThunderbirdIni installs;
    std::string error;
    if (installs.Load(thunderbirdFolder / "installs.ini", error) ==
            thunderbird::ThunderbirdIni::LoadResult::kFailed ||
        thunderbird::ThunderbirdIni().Load(thunderbirdFolder / "profiles.ini", error) ==
            thunderbird::ThunderbirdIni::LoadResult::kFailed) {
        return Fail(FromUtf8(error));
    }
    const platform::RegularFileContent installsBefore =
        platform::ReadRegularFile(thunderbirdFolder / "installs.ini", 1 << 20);
    thunderbird::ThunderbirdSaveRecord record;
    record.profileMade = true;
    if (installsBefore.outcome == platform::RegularFileContent::Outcome::kRead) {
        record.installsBefore = installsBefore.text;
    }
    // The record names the folder before it is made, so that no stop leaves a folder that
    // the next start cannot tell for the save's own.
    const thunderbird::ProfileLookup made = thunderbird::MakeProfileFolder(
        thunderbirdFolder, [&](const fs::path& folder, std::string& why) {
            record.profile = folder;
            return thunderbird::WriteSaveRecord(thunderbirdFolder, record, why);
        });
    if (!made.profile) {
        thunderbird::FinishStoppedSave(thunderbirdFolder);
        logins_.clear();
        return Fail(FromUtf8(made.error));
    }
    const thunderbird::ThunderbirdProfile& profile = *made.profile;
    // The preferences gathered so far, all of them added by Set to an empty file, go to
    // the new profile's prefs.js in the same order.
    ThunderbirdPrefs fresh;
    std::optional<PrefsError> failed = fresh.Load(profile.folder / "prefs.js");
    for (const auto& statement : stores::thunderbird::ParsePrefs(prefs_.Text()).statements) {
        if (!failed) failed = fresh.Set(statement.name, statement.value);
    }
    if (!failed) {
        WriteLogins(profile.folder, PrepareLogins(profile.folder));
        failed = fresh.Save();
    }
    if (!failed && !thunderbird::NameDefaultProfile(profile, location_.installation->hash, error)) {
        failed = PrefsError{thunderbirdFolder / "profiles.ini", 0, error};
    }
    if (failed) {
        // The profile was named nowhere: the undo of a stopped save removes it.
        thunderbird::FinishStoppedSave(thunderbirdFolder);
        passwordNote_.clear();
        logins_.clear();
        return Fail(FromUtf8(failed->Message()));
    }
    thunderbird::RemoveSaveRecord(thunderbirdFolder);
    profile_ = profile;
    prefs_ = std::move(fresh);
    saved_ = prefs_;
    return STORE_OK;
}
