/*
 * Implements the Sylpheed-family store on LinuxAccountManager. Open loads accountrc into memory.
 * Write, Unlist, MakeDefault, WriteSmtp and WriteAddress change only that copy. Save writes the
 * copy back when it differs from the text last read or saved, and refuses while the program runs.
 * Passwords kept outside the section go through the Password calls: they are gathered in Write and
 * saved before accountrc. Drop discards unsaved edits by reading the files again.
 */
#include "stores/sylpheed/sylpheed_family_account_manager.h"

#include <utility>

#include "platform/files/atomic_file.h"
#include "platform/files/private_folder.h"
#include "platform/files/regular_file_reader.h"
#include "platform/sockets/unix_socket_listener.h"
#include "platform/text/text.h"
#include "stores/sylpheed/sylpheed_mailbox.h"

namespace {

namespace fs = std::filesystem;
using platform::FromUtf8;
using stores::sylpheed::AccountSection;
using stores::sylpheed::SylpheedRcFile;

// accountrc of a hundred accounts is some 300 KB.
constexpr std::size_t kMaxAccountrcSize = 16 * 1024 * 1024;
// The programs read a line of at most 8191 bytes.
constexpr std::size_t kMaxValueBytes = 8000;

constexpr const char16_t* kRunsAfter =
    u" が起動しているため、設定を保存できませんでした。終了してから、もう一度お試しください。";
constexpr const char16_t* kUnreadableBefore = u"読み込めない ";
constexpr const char16_t* kUnreadableMiddle =
    u" の設定ファイルがあります。このファイルには触れずに続けます: ";
constexpr const char16_t* kBrokenMiddle =
    u" のアカウントの設定に読み込めない部分があります。その部分には触れずに続けます: ";
constexpr const char16_t* kNotSavedMiddle =
    u" の設定ファイルを保存できなかったため、設定は変更されていません: ";

}  // namespace

SylpheedFamilyAccountManager::SylpheedFamilyAccountManager(
    SylpheedStoreLocation location, stores::sylpheed::SylpheedDialect dialect,
    std::u16string programName)
    : LinuxAccountManager({programName, dialect.passwordInSection, kMaxValueBytes}),
      location_(std::move(location)),
      dialect_(dialect),
      programName_(std::move(programName)) {}

int SylpheedFamilyAccountManager::Load() {
    const fs::path file = AccountrcFile();
    const platform::RegularFileContent content = platform::ReadRegularFile(file, kMaxAccountrcSize);
    // Only a refused read fails the load; any other outcome goes on with content.text.
    if (content.outcome == platform::RegularFileContent::Outcome::kRefused) {
        return Fail(kUnreadableBefore + programName_ + kUnreadableMiddle + FromUtf8(file.string()) +
                    u"（" + FromUtf8(content.why) + u"）");
    }
    accountrc_ = SylpheedRcFile::Parse(content.text);
    // savedText_ is what Save compares against, so an unchanged file is not rewritten.
    savedText_ = content.text;
    std::vector<std::string> broken;
    // The listing here only finds broken sections; they are noted in failure_, each name in
    // brackets, and the load still succeeds.
    ListSylpheedAccounts(accountrc_, broken);
    if (!broken.empty()) {
        std::u16string why = programName_ + kBrokenMiddle + FromUtf8(file.string());
        for (const std::string& section : broken) why += u"［" + FromUtf8(section) + u"］";
        failure_ = why;
    }
    return STORE_OK;
}

int SylpheedFamilyAccountManager::Open() {
    // Closing first makes a reopen start from empty state.
    Close();
    failure_.clear();
    passwordNote_.clear();
    // A save stopped in its middle leaves "<file>.tmp". The programs save their own files
    // through the same names, so they are left alone while one runs.
    if (!RunningProgram()) {
        for (const fs::path& file : SavedFiles()) platform::RemoveUnfinishedReplacement(file);
    }
    if (const int loaded = Load(); loaded != STORE_OK) return loaded;
    if (const int opened = PasswordOpen(); opened != STORE_OK) return opened;
    // Without folderlist.xml the program has not set up its folders, so Save first creates the
    // mailbox.
    firstStart_ = !fs::exists(location_.settingsFolder / "folderlist.xml");
    open_ = true;
    return STORE_OK;
}

std::vector<fs::path> SylpheedFamilyAccountManager::SavedFiles() const {
    return {AccountrcFile(), location_.settingsFolder / "folderlist.xml"};
}

void SylpheedFamilyAccountManager::Close() {
    open_ = false;
    gathering_ = false;
    marks_.Clear();
    accountrc_ = SylpheedRcFile();
    savedText_.clear();
    PasswordDrop();
}

std::optional<pid_t> SylpheedFamilyAccountManager::RunningProgram() const {
    return platform::UnixSocketListener(location_.socket);
}

std::vector<stores::LinuxAccountRecord> SylpheedFamilyAccountManager::Accounts() const {
    std::vector<std::string> broken;
    return ListSylpheedAccounts(accountrc_, broken);
}

int SylpheedFamilyAccountManager::Write(const std::optional<std::string>& key,
                                        const stores::LinuxAccountValues& values, bool makeDefault,
                                        const std::u16string& password) {
    // A new account takes the next id: with sections 1 and 3 it becomes "Account: 4". Nothing
    // reaches disk until Save.
    const std::string section = key ? *key : AccountSection(NextAccountId(accountrc_));
    const std::string secret = platform::ToUtf8(password);
    WriteSylpheedAccount(accountrc_, section, values, dialect_, secret);
    // When passwords are kept outside the section, the password is held here for PasswordSave.
    if (!password.empty() && !dialect_.passwordInSection) PasswordGather(section, secret);
    if (makeDefault) MakeSylpheedDefault(accountrc_, section);
    return STORE_OK;
}

void SylpheedFamilyAccountManager::Unlist(const std::string& key) {
    // As the program removes an account: its section goes, its mail folders stay.
    accountrc_.Remove(key);
    PasswordForget(key);
}

int SylpheedFamilyAccountManager::MakeDefault(const std::string& key) {
    MakeSylpheedDefault(accountrc_, key);
    return STORE_OK;
}

int SylpheedFamilyAccountManager::WriteSmtp(const std::string& key, const std::string& host,
                                            int port) {
    WriteSylpheedSmtp(accountrc_, key, host, port);
    return STORE_OK;
}

int SylpheedFamilyAccountManager::WriteAddress(const std::string& key, const std::string& address) {
    accountrc_.Set(key, "address", address);
    return STORE_OK;
}

void SylpheedFamilyAccountManager::Drop() {
    marks_.Clear();
    PasswordDrop();
    // Read again: the program may have written its files since. What failed stays the
    // reason, not what the reading finds.
    const std::u16string why = failure_;
    // If reading again fails, open_ goes false.
    if (Load() != STORE_OK || PasswordOpen() != STORE_OK) open_ = false;
    if (!why.empty()) failure_ = why;
}

int SylpheedFamilyAccountManager::Save() {
    passwordNote_.clear();
    const std::string text = accountrc_.Text();
    // Nothing is written while the program listens on its socket.
    if (RunningProgram()) return Fail(programName_ + kRunsAfter);
    std::string error;
    if (!platform::CreatePrivateFolder(location_.settingsFolder)) {
        return Fail(programName_ + kNotSavedMiddle + FromUtf8(location_.settingsFolder.string()));
    }
    // The mailbox is made once, before any account is saved; firstStart_ clears only after it
    // succeeds, so a failed Save tries again.
    if (firstStart_) {
        if (!stores::sylpheed::CreateMailbox(location_.home,
                                             location_.settingsFolder / "folderlist.xml", error)) {
            return Fail(programName_ + kNotSavedMiddle + FromUtf8(error));
        }
        firstStart_ = false;
    }
    // Passwords kept elsewhere are saved first; if that fails, accountrc is not written.
    if (const int saved = PasswordSave(); saved != STORE_OK) return saved;
    // Skipped when nothing changed since the last read or save, such as a Save after only reading.
    if (text != savedText_) {
        // Mode 0600 keeps the file the user's alone; a save stopped midway leaves the .tmp that
        // Open removes.
        if (!platform::ReplaceFileContent(AccountrcFile(), text, 0600, error)) {
            return Fail(programName_ + kNotSavedMiddle + FromUtf8(error));
        }
        savedText_ = text;
    }
    PasswordForgetSave();
    return STORE_OK;
}
