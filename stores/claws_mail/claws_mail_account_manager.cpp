/*
 * Gives Claws Mail the password steps of the Sylpheed-family store. PasswordOpen reads clawsrc and
 * passwordstorerc and keeps each one both parsed and as text. PasswordGather and PasswordForget
 * queue accountrc sections to set or clear, PasswordSave and PasswordForgetSave write them, and
 * PasswordDrop empties both queues. Each file is written only when its new text differs from the
 * text read or last written. ClawsMailLocation derives the folders and the socket path from the
 * home folder and the environment.
 */
#include "stores/claws_mail/claws_mail_account_manager.h"

#include <glib.h>

#include <cstdlib>
#include <utility>

#include "platform/files/atomic_file.h"
#include "platform/files/regular_file_reader.h"
#include "platform/text/text.h"
#include "stores/claws_mail/claws_password_cipher.h"
#include "stores/sylpheed/sylpheed_account_section.h"

namespace {

namespace fs = std::filesystem;
using platform::FromUtf8;
using stores::claws_mail::ClawsPasswordStoreFile;

constexpr std::size_t kMaxFileSize = 16 * 1024 * 1024;
constexpr const char* kCommon = "Common";
constexpr const char* kSalt = "master_passphrase_salt";
constexpr const char* kRounds = "master_passphrase_pbkdf2_rounds";
constexpr const char* kPrimaryPassphrase = "use_master_passphrase";

constexpr const char16_t* kPasswordNotSaved =
    u"Claws Mail の起動時に一度だけパスワードを入力してください（パスワードは保存されていま"
    u"せん）。";
constexpr const char16_t* kUnreadable =
    u"読み込めない Claws Mail の設定ファイルがあります。このファイルには触れずに続けます: ";
constexpr const char16_t* kNotSaved =
    u"Claws Mail の設定ファイルを保存できなかったため、設定は変更されていません: ";

// Returns the file's text, or nothing with `why` set to the note, the path and the reader's reason
// when the reader refused; any other outcome yields content.text as it is.
std::optional<std::string> Read(const fs::path& file, std::u16string& why) {
    const platform::RegularFileContent content = platform::ReadRegularFile(file, kMaxFileSize);
    if (content.outcome == platform::RegularFileContent::Outcome::kRefused) {
        why = kUnreadable + FromUtf8(file.string()) + u"（" + FromUtf8(content.why) + u"）";
        return std::nullopt;
    }
    return content.text;
}

// Maps an accountrc section to its passwordstorerc block by the id AccountId reads from it; a
// section without an id maps to "account:0".
std::string BlockOf(const std::string& section) {
    return ClawsPasswordStoreFile::AccountBlock(stores::sylpheed::AccountId(section).value_or(0));
}

}  // namespace

CClawsMailAccountManager::CClawsMailAccountManager(SylpheedStoreLocation location)
    : SylpheedFamilyAccountManager(std::move(location), stores::sylpheed::kClawsMail,
                                   u"Claws Mail") {}

fs::path CClawsMailAccountManager::ClawsrcFile() const {
    return Location().settingsFolder / "clawsrc";
}

fs::path CClawsMailAccountManager::PasswordStoreFile() const {
    return Location().settingsFolder / "passwordstorerc";
}

std::vector<fs::path> CClawsMailAccountManager::SavedFiles() const {
    std::vector<fs::path> files = SylpheedFamilyAccountManager::SavedFiles();
    files.push_back(ClawsrcFile());
    files.push_back(PasswordStoreFile());
    return files;
}

// Both files are read before any member changes, so a refusal of either leaves the previously
// opened state intact.
int CClawsMailAccountManager::PasswordOpen() {
    std::u16string why;
    const std::optional<std::string> clawsrc = Read(ClawsrcFile(), why);
    if (!clawsrc) return Fail(why);
    const std::optional<std::string> passwords = Read(PasswordStoreFile(), why);
    if (!passwords) return Fail(why);
    clawsrc_ = stores::sylpheed::SylpheedRcFile::Parse(*clawsrc);
    clawsrcText_ = *clawsrc;
    passwords_ = ClawsPasswordStoreFile::Parse(*passwords);
    passwordsText_ = *passwords;
    const auto common = clawsrc_.Values(kCommon);
    // Any value of use_master_passphrase other than "0" counts as on; a missing Common section or
    // key counts as off.
    primaryPassphrase_ =
        common && common->contains(kPrimaryPassphrase) && common->at(kPrimaryPassphrase) != "0";
    return STORE_OK;
}

void CClawsMailAccountManager::PasswordGather(const std::string& section,
                                              const std::string& password) {
    // A later gather for the same section replaces the earlier password.
    pending_[section] = password;
    // A new account may take the id of one taken out in the same change: its block stays.
    std::erase(forgotten_, section);
}

void CClawsMailAccountManager::PasswordForget(const std::string& section) {
    pending_.erase(section);
    // A section may be listed twice; Remove then finds nothing the second time.
    forgotten_.push_back(section);
}

void CClawsMailAccountManager::PasswordDrop() {
    pending_.clear();
    forgotten_.clear();
}

int CClawsMailAccountManager::PasswordSave() {
    // Nothing queued: neither file is touched.
    if (pending_.empty()) return STORE_OK;
    if (primaryPassphrase_) {
        // Only Claws Mail, given the passphrase, can encrypt them.
        passwordNote_ = kPasswordNotSaved;
        pending_.clear();
        return STORE_OK;
    }
    std::string error;
    // Without a salt Claws Mail would make a new one and could not read what was saved.
    const auto common = clawsrc_.Values(kCommon);
    std::string salt = common && common->contains(kSalt) ? common->at(kSalt) : "";
    unsigned rounds = stores::claws_mail::kDefaultPbkdf2Rounds;
    if (common && common->contains(kRounds)) {
        // A rounds value that is not a number reads as 0, which KeyOf refuses, so every pending
        // password is then skipped with the note set.
        rounds = static_cast<unsigned>(std::strtoul(common->at(kRounds).c_str(), nullptr, 10));
    }
    if (salt.empty()) {
        salt = stores::claws_mail::NewClawsSalt();
        // A new salt always gets the default rounds, so it is never paired with a rounds value
        // left from an old salt.
        rounds = stores::claws_mail::kDefaultPbkdf2Rounds;
        clawsrc_.Set(kCommon, kSalt, salt);
        clawsrc_.Set(kCommon, kRounds, std::to_string(rounds));
    }
    ClawsPasswordStoreFile changed = passwords_;
    for (const auto& [section, password] : pending_) {
        const auto stored = stores::claws_mail::EncryptClawsPassword(password, salt, rounds);
        // A password that cannot be encrypted is left out and the note is set, while the others
        // are still stored.
        if (!stored) {
            passwordNote_ = kPasswordNotSaved;
            continue;
        }
        // Receiving and sending both get the account's one stored value.
        changed.Set(BlockOf(section), "recv", *stored);
        changed.Set(BlockOf(section), "send", *stored);
    }
    passwords_ = std::move(changed);
    const std::string clawsrcText = clawsrc_.Text();
    // clawsrc is written first, so a new salt is on disk before any password encrypted under it.
    if (clawsrcText != clawsrcText_) {
        if (!platform::ReplaceFileContent(ClawsrcFile(), clawsrcText, 0600, error)) {
            return Fail(kNotSaved + FromUtf8(error));
        }
        // Keeping the written text means a second save writes only when something changed again.
        clawsrcText_ = clawsrcText;
    }
    if (!WritePasswordStore(error)) return Fail(kNotSaved + FromUtf8(error));
    // On a failed write pending_ is kept, so a later save tries those passwords again.
    pending_.clear();
    return STORE_OK;
}

void CClawsMailAccountManager::PasswordForgetSave() {
    if (forgotten_.empty()) return;
    for (const std::string& section : forgotten_) passwords_.Remove(BlockOf(section));
    forgotten_.clear();
    // The accounts are saved gone: a password that cannot be taken out now serves no
    // account.
    std::string error;
    WritePasswordStore(error);
}

bool CClawsMailAccountManager::WritePasswordStore(std::string& error) {
    const std::string passwordsText = passwords_.Text();
    if (passwordsText == passwordsText_) return true;
    if (!platform::ReplaceFileContent(PasswordStoreFile(), passwordsText, 0600, error)) {
        return false;
    }
    passwordsText_ = passwordsText;
    return true;
}

SylpheedStoreLocation ClawsMailLocation(const fs::path& home) {
    const fs::path settings = home / ".claws-mail";
    fs::path runtime;
    // An empty variable counts as unset, so the next choice is tried.
    if (const char* value = std::getenv("XDG_RUNTIME_DIR"); value && *value) {
        runtime = value;
    } else if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && *cache) {
        runtime = cache;
    } else {
        runtime = home / ".cache";
    }
    // g_compute_checksum_for_string returns newly allocated hex text, freed once the path holds
    // it.
    gchar* digest = g_compute_checksum_for_string(G_CHECKSUM_MD5, settings.string().c_str(), -1);
    const fs::path socket = runtime / "claws-mail" / digest;
    g_free(digest);
    return {home, settings, socket};
}
