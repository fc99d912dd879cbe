/*
 * Keeps Evolution's mail accounts in the source files under evolution/sources of the configuration
 * home, on top of LinuxAccountManager. Each account is three sources, account, identity and
 * transport, linked by UID. Open settles an interrupted save and loads the sources. Write, Unlist,
 * MakeDefault, WriteSmtp and WriteAddress change only the loaded sources and queue passwords and
 * the default. Save writes the sources, stores the queued passwords from inside the save's
 * callback, then sets the default. Drop discards the queues and reloads the files.
 */
#include "stores/evolution/evolution_account_manager.h"

#include <utility>

#include "platform/text/text.h"
#include "stores/evolution/evolution_default_account.h"
#include "stores/evolution/evolution_secrets.h"
#include "stores/evolution/evolution_source_uid.h"
#include "stores/evolution/evolution_unfinished_save.h"
#include "stores/store_results.h"

namespace {

namespace fs = std::filesystem;
using platform::FromUtf8;
using platform::ToUtf8;
using stores::LinuxAccountRecord;
using stores::evolution::EvolutionAccountSources;
using stores::evolution::EvolutionAccountValues;
using stores::evolution::EvolutionMailAccount;
using stores::evolution::EvolutionSourceFile;

constexpr const char16_t* kPasswordNotSaved =
    u"Evolution の起動時に一度だけパスワードを入力してください（パスワードは保存されていま"
    u"せん）。";
constexpr const char16_t* kCompanionPasswordBefore = u"旧メールシステム用のアカウント「";
constexpr const char16_t* kCompanionPasswordAfter =
    u"」のパスワードは保存されていません。Evolution がパスワードを尋ねたら入力してください。";
constexpr const char16_t* kUnreadableSources =
    u"読み込めない Evolution の設定ファイルがあります。このファイルには触れずに続けます: ";
constexpr const char16_t* kNotSaved =
    u"Evolution の設定ファイルを保存できなかったため、設定は変更されていません: ";
constexpr const char16_t* kProgram = u"Evolution";

}  // namespace

CEvolutionAccountManager::CEvolutionAccountManager(fs::path configHome)
    : LinuxAccountManager({kProgram}), configHome_(std::move(configHome)) {}

CEvolutionAccountManager::~CEvolutionAccountManager() = default;

int CEvolutionAccountManager::Open() {
    // Closing first means nothing queued during an earlier opening survives a reopen.
    Close();
    failure_.clear();
    passwordNote_.clear();
    sources_ = stores::evolution::EvolutionSources(configHome_ / "evolution" / "sources");
    // A save that was stopped midway is finished or undone before anything is read.
    stores::evolution::SettleUnfinishedSave(sources_.Folder());
    sources_.Load();
    // The files that cannot be read are left alone; the others still count.
    if (!sources_.Problems().empty()) {
        std::u16string why = kUnreadableSources;
        // The problems follow the note, joined by "、".
        for (std::size_t i = 0; i < sources_.Problems().size(); ++i) {
            if (i > 0) why += u"、";
            why += FromUtf8(sources_.Problems()[i]);
        }
        failure_ = why;
    }
    open_ = true;
    return STORE_OK;
}

void CEvolutionAccountManager::Close() {
    open_ = false;
    gathering_ = false;
    marks_.Clear();
    passwords_.clear();
    default_.reset();
    companionsWithoutPassword_.clear();
}

// Finds a mail account by its account UID; nothing when no mail account has it.
std::optional<EvolutionMailAccount> CEvolutionAccountManager::ByUid(const std::string& uid) const {
    for (EvolutionMailAccount& account : sources_.MailAccounts()) {
        if (account.uid == uid) return std::move(account);
    }
    return std::nullopt;
}

std::vector<LinuxAccountRecord> CEvolutionAccountManager::Accounts() const {
    std::vector<LinuxAccountRecord> records;
    for (EvolutionMailAccount& account : sources_.MailAccounts()) {
        records.push_back({std::move(account.uid), std::move(account.name),
                           std::move(account.address), std::move(account.fullName),
                           std::move(account.host), std::move(account.user),
                           std::move(account.smtpHost), account.keepOnServer});
    }
    return records;
}

int CEvolutionAccountManager::DeleteAccount(std::u16string_view name) {
    // Every account of that name: the first takes the new settings, the others are disabled,
    // so that none of them stays beside the new one without its password.
    const int first = LinuxAccountManager::DeleteAccount(name);
    if (first == STORE_OK) {
        // Repeats until the base call returns anything but STORE_OK; only the first call's result
        // is returned.
        while (LinuxAccountManager::DeleteAccount(name) == STORE_OK) {
        }
    }
    return first;
}

// The typed password comes first. Failing that, the result is empty when the companion already has
// a saved password; else it is the password saved for the account Write last wrote. Failing all
// three, the companion's name is queued for the note.
std::u16string CEvolutionAccountManager::CompanionPassword(
    const std::optional<std::string>& companion, const NewAccountSettings& settings) {
    if (!settings.password.empty()) return settings.password;
    // An overwrite from the list brings no password: the companion keeps its own, or gets the
    // one saved for the account it goes with.
    if (companion && LookUpEvolutionPassword(*companion)) return {};
    if (!lastAccountUid_.empty()) {
        if (const auto saved = LookUpEvolutionPassword(lastAccountUid_)) return FromUtf8(*saved);
    }
    companionsWithoutPassword_.push_back(stores::CompanionName(settings));
    return {};
}

// Draws UIDs until sources_ does not report one as taken.
std::string CEvolutionAccountManager::NewUid() const {
    std::string uid;
    do {
        uid = stores::evolution::NewEvolutionSourceUid();
    } while (sources_.Taken(uid));
    return uid;
}

int CEvolutionAccountManager::Write(const std::optional<std::string>& key,
                                    const EvolutionAccountValues& values, bool makeDefault,
                                    const std::u16string& password) {
    // A key that names no mail account is handled as no key: new sources are made.
    const std::optional<EvolutionMailAccount> existing =
        key ? ByUid(*key) : std::optional<EvolutionMailAccount>();
    EvolutionAccountSources s;
    if (existing) {
        s.accountUid = existing->uid;
        s.account = *sources_.Find(existing->uid);
        s.identityUid = existing->identityUid;
        if (!s.identityUid.empty()) s.identity = *sources_.Find(s.identityUid);
        s.transportUid = existing->transportUid;
        if (!s.transportUid.empty()) s.transport = *sources_.Find(s.transportUid);
    }
    // Each new UID differs from the one before (the counter), and from every file's.
    if (s.accountUid.empty()) s.accountUid = NewUid();
    if (s.identityUid.empty()) s.identityUid = NewUid();
    if (s.transportUid.empty()) s.transportUid = NewUid();
    // The last argument tells ApplyEvolutionAccountValues that the sources are new.
    ApplyEvolutionAccountValues(s, values, !existing);
    // Kept so that CompanionPassword can fall back to this account's saved password.
    lastAccountUid_ = s.accountUid;
    // The identity and the transport first: the data server then finds whole accounts.
    sources_.Put(s.identityUid, s.identity);
    sources_.Put(s.transportUid, s.transport);
    sources_.Put(s.accountUid, s.account);
    // An empty password queues nothing, so a password already saved for these UIDs stays.
    if (!password.empty()) {
        const std::string secret = ToUtf8(password);
        // Labelled as the data server labels the items it saves itself.
        const std::pair<std::string, std::string> items[] = {
            {s.accountUid,
             EvolutionSecretLabel(values.name, "Mail Account", values.imap ? "imapx" : "pop", "")},
            {s.transportUid,
             EvolutionSecretLabel(values.name, "Mail Transport", "smtp", s.accountUid)}};
        for (const auto& [uid, label] : items) {
            // A second write for the same UID replaces its queued password instead of adding
            // another.
            std::erase_if(passwords_, [&](const PendingPassword& p) { return p.uid == uid; });
            passwords_.push_back({uid, label, secret});
        }
    }
    if (!makeDefault) return STORE_OK;
    // When defaults cannot be set, the account is still written and STORE_NOT_MADE_DEFAULT is
    // reported.
    if (!stores::evolution::EvolutionDefaultsAvailable()) return STORE_NOT_MADE_DEFAULT;
    // Only queued here; Save sets it after the sources are written.
    default_ = std::make_pair(s.accountUid, s.identityUid);
    return STORE_OK;
}

// Disabling keeps the account's file; a key with no source does nothing.
void CEvolutionAccountManager::Unlist(const std::string& key) {
    const EvolutionSourceFile* account = sources_.Find(key);
    if (!account) return;
    EvolutionSourceFile disabled = *account;
    disabled.SetBool("Data Source", "Enabled", false);
    sources_.Put(key, std::move(disabled));
}

// Only queues the account and identity UIDs for Save.
int CEvolutionAccountManager::MakeDefault(const std::string& key) {
    const std::optional<EvolutionMailAccount> account = ByUid(key);
    if (!account) return STORE_NO_SUCH_ACCOUNT;
    default_ = std::make_pair(account->uid, account->identityUid);
    return STORE_OK;
}

int CEvolutionAccountManager::WriteSmtp(const std::string& key, const std::string& host, int port) {
    const std::optional<EvolutionMailAccount> account = ByUid(key);
    // An account without a transport UID counts as missing.
    if (!account || account->transportUid.empty()) return STORE_NO_SUCH_ACCOUNT;
    EvolutionSourceFile transport = *sources_.Find(account->transportUid);
    stores::evolution::ApplyEvolutionSmtpSettings(transport, account->user, host, port);
    sources_.Put(account->transportUid, std::move(transport));
    return STORE_OK;
}

int CEvolutionAccountManager::WriteAddress(const std::string& key, const std::string& address) {
    const std::optional<EvolutionMailAccount> account = ByUid(key);
    if (!account || account->identityUid.empty()) return STORE_NO_SUCH_ACCOUNT;
    EvolutionSourceFile identity = *sources_.Find(account->identityUid);
    identity.Set("Mail Identity", "Address", address);
    sources_.Put(account->identityUid, std::move(identity));
    return STORE_OK;
}

void CEvolutionAccountManager::Drop() {
    marks_.Clear();
    passwords_.clear();
    default_.reset();
    companionsWithoutPassword_.clear();
    // Read again: the files are as they were, and Evolution may have changed them since.
    sources_.Load();
}

int CEvolutionAccountManager::Save() {
    passwordNote_.clear();
    std::string error;
    bool passwordsSaved = true;
    // The passwords once every source of the save exists (the data server removes passwords
    // of sources it does not know), and before a new account appears.
    const bool saved = sources_.Save(error, [&] {
        for (const PendingPassword& pending : passwords_) {
            const SecretSaveOutcome outcome =
                SaveEvolutionPassword(pending.uid, pending.label, pending.password);
            if (outcome.result != SecretSaveResult::Saved) passwordsSaved = false;
        }
    });
    // A failed save returns before the note and the default are touched, so the queued passwords
    // and default stay.
    if (!saved) return Fail(kNotSaved + FromUtf8(error));
    // One failed password sets the note, whatever the others did.
    if (!passwordsSaved) passwordNote_ = kPasswordNotSaved;
    // Each companion without a password adds its own line to the note.
    for (const std::u16string& name : companionsWithoutPassword_) {
        if (!passwordNote_.empty()) passwordNote_ += u"\n";
        passwordNote_ += kCompanionPasswordBefore + name + kCompanionPasswordAfter;
    }
    passwords_.clear();
    companionsWithoutPassword_.clear();
    bool madeDefault = true;
    if (default_) {
        // The default is set only after the sources are saved, and it is dropped from the queue
        // whether or not it took.
        madeDefault =
            stores::evolution::SetEvolutionDefaultMailAccount(default_->first, default_->second);
        default_.reset();
    }
    return madeDefault ? STORE_OK : STORE_NOT_MADE_DEFAULT;
}
