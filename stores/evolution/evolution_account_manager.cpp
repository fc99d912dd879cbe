#include "stores/evolution/evolution_account_manager.h"

#include <algorithm>
#include <memory>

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
constexpr const char16_t* kNoAddress = u"メールアドレスが空です。";
constexpr const char16_t* kControlCharacter =
    u"改行などの制御文字は Evolution の設定に保存できません。";
constexpr const char16_t* kLosesCharacters =
    u"Evolution に保存すると変わってしまう文字が含まれています。";
constexpr const char16_t* kBadHostBefore = u"サーバー名「";
constexpr const char16_t* kBadHostAfter = u"」は Evolution の設定に保存できません。";
constexpr const char16_t* kBadPort = u"ポート番号は 1 から 65535 の間で指定してください。";

// The companion account for the provider's old mail system reads its mail over plain POP3.
constexpr int kOldPop3Port = 110;

// Whether the text comes back from UTF-8 as it went in: an unpaired surrogate does not.
bool SurvivesUtf8(std::u16string_view text) { return FromUtf8(ToUtf8(text)) == text; }

bool HasControlCharacter(std::u16string_view text) {
    return std::any_of(text.begin(), text.end(), [](char16_t c) { return c < 0x20 || c == 0x7f; });
}

// A host name as DNS spells it: labels of letters, digits and hyphens, joined by dots.
bool IsPlainHostName(std::u16string_view host) {
    if (host.empty() || host.size() > 253) return false;
    std::size_t label = 0;
    for (std::size_t i = 0; i <= host.size(); ++i) {
        if (i == host.size() || host[i] == u'.') {
            if (label == 0 || label > 63) return false;
            if (host[i - 1] == u'-' || host[i - label] == u'-') return false;
            label = 0;
            continue;
        }
        const char16_t c = host[i];
        const bool plain = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
                           (c >= u'0' && c <= u'9') || c == u'-';
        if (!plain) return false;
        ++label;
    }
    return true;
}

bool IsPort(int port) { return port >= 1 && port <= 65535; }

EvolutionAccountValues ValuesOf(const NewAccountSettings& s) {
    const bool ssl = s.useSsl != 0;
    EvolutionAccountValues values;
    values.name = ToUtf8(s.accountName);
    values.address = ToUtf8(s.email);
    values.fullName = ToUtf8(s.displayName);
    values.imap = s.incomingProtocol == INCOMING_IMAP;
    if (values.imap) {
        values.host = ToUtf8(ssl ? s.imapServerSecure : s.imapServer);
        values.port = ssl ? s.imapSslPort : s.imapPort;
    } else {
        values.host = ToUtf8(ssl ? s.popServerSecure : s.popServer);
        values.port = ssl ? s.popSslPort : s.popPort;
    }
    values.user = ToUtf8(s.userName);
    values.ssl = ssl;
    values.incomingStartTls = !ssl && s.incomingStartTls != 0;
    values.outgoingStartTls = !ssl && s.outgoingStartTls != 0;
    values.keepOnServer = s.leaveOnServer != 0;
    values.smtpHost = ToUtf8(ssl ? s.smtpServerSecure : s.smtpServer);
    values.smtpPort = ssl ? s.smtpSslPort : s.smtpSubmissionPort;
    return values;
}

// Plain POP3 whatever the page chose, never the default.
EvolutionAccountValues OldValuesOf(const NewAccountSettings& s) {
    EvolutionAccountValues values;
    values.name = ToUtf8(u"old" + s.accountName);
    values.address = ToUtf8(s.email);
    values.fullName = ToUtf8(s.displayName);
    values.imap = false;
    values.host = ToUtf8(u"old" + s.popServer);
    values.port = kOldPop3Port;
    values.user = ToUtf8(s.userName);
    values.ssl = false;
    values.keepOnServer = s.leaveOnServer != 0;
    values.smtpHost = ToUtf8(s.smtpServer);
    values.smtpPort = s.smtpSubmissionPort;
    return values;
}

// The hosts and ports the account (and its companion) would be written with.
struct Endpoints {
    std::vector<std::u16string> hosts;
    std::vector<int> ports;
};

Endpoints EndpointsOf(const NewAccountSettings& s, bool withOldAccount) {
    const bool ssl = s.useSsl != 0;
    Endpoints used;
    if (s.incomingProtocol == INCOMING_IMAP) {
        used.hosts.push_back(ssl ? s.imapServerSecure : s.imapServer);
        used.ports.push_back(ssl ? s.imapSslPort : s.imapPort);
    } else {
        used.hosts.push_back(ssl ? s.popServerSecure : s.popServer);
        used.ports.push_back(ssl ? s.popSslPort : s.popPort);
    }
    used.hosts.push_back(ssl ? s.smtpServerSecure : s.smtpServer);
    used.ports.push_back(ssl ? s.smtpSslPort : s.smtpSubmissionPort);
    if (withOldAccount) {
        used.hosts.push_back(u"old" + s.popServer);
        used.hosts.push_back(s.smtpServer);
        used.ports.push_back(s.smtpSubmissionPort);
    }
    return used;
}

}  // namespace

CEvolutionAccountManager::CEvolutionAccountManager(fs::path configHome)
    : configHome_(std::move(configHome)) {}

CEvolutionAccountManager::~CEvolutionAccountManager() = default;

int CEvolutionAccountManager::Refuse(std::u16string why) {
    failure_ = std::move(why);
    return STORE_UNSTORABLE_SETTINGS;
}

int CEvolutionAccountManager::Open() {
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
    marked_.clear();
    passwords_.clear();
    default_.reset();
    companionsWithoutPassword_.clear();
}

std::optional<EvolutionMailAccount> CEvolutionAccountManager::ByUid(const std::string& uid) const {
    for (EvolutionMailAccount& account : sources_.MailAccounts()) {
        if (account.uid == uid) return std::move(account);
    }
    return std::nullopt;
}

std::optional<EvolutionMailAccount> CEvolutionAccountManager::Listed(
    std::u16string_view name) const {
    for (EvolutionMailAccount& account : sources_.MailAccounts()) {
        if (std::find(marked_.begin(), marked_.end(), account.uid) != marked_.end()) continue;
        if (FromUtf8(account.name) == name) return std::move(account);
    }
    return std::nullopt;
}

int CEvolutionAccountManager::EnumAccounts(CSmtpAccountList& list) {
    if (!open_) return STORE_FAILED;
    std::size_t listed = 0;
    for (const EvolutionMailAccount& account : sources_.MailAccounts()) {
        if (std::find(marked_.begin(), marked_.end(), account.uid) != marked_.end()) continue;
        auto record =
            std::make_unique<CSmtpAccount>(FromUtf8(account.name), FromUtf8(account.address), 0);
        record->displayName = FromUtf8(account.fullName);
        record->popServer = FromUtf8(account.host);
        record->popUserName = FromUtf8(account.user);
        record->smtpServer = FromUtf8(account.smtpHost);
        record->leaveOnServer = account.keepOnServer ? 1 : 0;
        // The saved password stays in the keyring: the list has no use for it.
        list.push_back(std::move(record));
        ++listed;
    }
    return listed == 0 ? STORE_EMPTY : STORE_OK;
}

bool CEvolutionAccountManager::AccountExists(std::u16string_view name) {
    return open_ && Listed(name).has_value();
}

int CEvolutionAccountManager::DeleteAccount(std::u16string_view name) {
    if (!open_) return STORE_FAILED;
    // Every account of that name: the first takes the new settings, the others are disabled,
    // so that none of them stays beside the new one without its password. Nothing to save
    // yet: the marks are used by the next CreateAccount.
    bool found = false;
    while (const std::optional<EvolutionMailAccount> account = Listed(name)) {
        marked_.push_back(account->uid);
        found = true;
    }
    return found ? STORE_OK : STORE_NOT_FOUND;
}

int CEvolutionAccountManager::CheckSettings(const NewAccountSettings& s, bool withOldAccount) {
    if (!open_) return STORE_FAILED;
    if (s.email.empty()) return Refuse(kNoAddress);
    for (const std::u16string* text :
         {&s.accountName, &s.email, &s.displayName, &s.popServer, &s.popServerSecure, &s.imapServer,
          &s.imapServerSecure, &s.smtpServer, &s.smtpServerSecure, &s.userName, &s.password}) {
        if (!SurvivesUtf8(*text)) return Refuse(kLosesCharacters);
    }
    // The password goes to the keyring, not into a file: only a NUL would cut it there.
    if (s.password.find(u'\0') != std::u16string::npos) return Refuse(kControlCharacter);
    for (const std::u16string* text : {&s.accountName, &s.email, &s.displayName, &s.userName}) {
        if (HasControlCharacter(*text)) return Refuse(kControlCharacter);
    }
    const Endpoints used = EndpointsOf(s, withOldAccount);
    for (const std::u16string& host : used.hosts) {
        if (!IsPlainHostName(host)) return Refuse(kBadHostBefore + host + kBadHostAfter);
    }
    for (const int port : used.ports) {
        if (!IsPort(port)) return Refuse(kBadPort);
    }
    return STORE_OK;
}

int CEvolutionAccountManager::CreateAccount(const NewAccountSettings& settings, bool makeDefault) {
    if (const int checked = CheckSettings(settings, false); checked != STORE_OK) return checked;
    std::optional<EvolutionMailAccount> existing;
    if (!marked_.empty()) existing = ByUid(marked_.front());
    return Put(existing, ValuesOf(settings), makeDefault, settings.password);
}

int CEvolutionAccountManager::CreateOldAccount(const NewAccountSettings& settings,
                                               bool /*makeDefault*/) {
    if (const int checked = CheckSettings(settings, true); checked != STORE_OK) return checked;
    // A second run of the wizard overwrites the companion it made before.
    const std::optional<EvolutionMailAccount> existing = Listed(u"old" + settings.accountName);
    std::u16string password = settings.password;
    if (password.empty()) {
        // An overwrite from the list brings no password: the companion keeps its own, or
        // gets the one saved for the account it goes with.
        const bool hasOwn = existing && LookUpEvolutionPassword(existing->uid);
        if (!hasOwn && !lastAccountUid_.empty()) {
            if (const auto saved = LookUpEvolutionPassword(lastAccountUid_)) {
                password = FromUtf8(*saved);
            }
        }
        if (!hasOwn && password.empty()) {
            companionsWithoutPassword_.push_back(u"old" + settings.accountName);
        }
    }
    return Put(existing, OldValuesOf(settings), false, password);
}

std::string CEvolutionAccountManager::NewUid() const {
    std::string uid;
    do {
        uid = stores::evolution::NewEvolutionSourceUid();
    } while (sources_.Taken(uid));
    return uid;
}

int CEvolutionAccountManager::Put(const std::optional<EvolutionMailAccount>& existing,
                                  const EvolutionAccountValues& values, bool makeDefault,
                                  const std::u16string& password) {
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
    ApplyEvolutionAccountValues(s, values, !existing);
    lastAccountUid_ = s.accountUid;
    // The identity and the transport first: the data server then finds whole accounts.
    sources_.Put(s.identityUid, s.identity);
    sources_.Put(s.transportUid, s.transport);
    sources_.Put(s.accountUid, s.account);
    // The marks have done their work.
    if (existing && !marked_.empty() && marked_.front() == existing->uid) {
        DisableFurtherMarked();
        marked_.clear();
    }
    if (!password.empty()) {
        const std::string secret = ToUtf8(password);
        // Labelled as the data server labels the items it saves itself.
        const std::pair<std::string, std::string> items[] = {
            {s.accountUid,
             EvolutionSecretLabel(values.name, "Mail Account", values.imap ? "imapx" : "pop", "")},
            {s.transportUid,
             EvolutionSecretLabel(values.name, "Mail Transport", "smtp", s.accountUid)}};
        for (const auto& [uid, label] : items) {
            std::erase_if(passwords_, [&](const PendingPassword& p) { return p.uid == uid; });
            passwords_.push_back({uid, label, secret});
        }
    }
    bool notMadeDefault = false;
    if (makeDefault) {
        if (stores::evolution::EvolutionDefaultsAvailable()) {
            default_ = std::make_pair(s.accountUid, s.identityUid);
        } else {
            notMadeDefault = true;
        }
    }
    const int saved = SaveUnlessGathering();
    if (saved != STORE_OK) return saved;
    return notMadeDefault ? STORE_NOT_MADE_DEFAULT : STORE_OK;
}

void CEvolutionAccountManager::DisableFurtherMarked() {
    for (std::size_t i = 1; i < marked_.size(); ++i) {
        const EvolutionSourceFile* account = sources_.Find(marked_[i]);
        if (!account) continue;
        EvolutionSourceFile disabled = *account;
        disabled.SetBool("Data Source", "Enabled", false);
        sources_.Put(marked_[i], std::move(disabled));
    }
}

int CEvolutionAccountManager::UpdateSmtpSettings(std::u16string_view name, std::u16string_view host,
                                                 int port) {
    if (!open_) return STORE_FAILED;
    const std::optional<EvolutionMailAccount> account = Listed(name);
    if (!account || account->transportUid.empty()) return STORE_NO_SUCH_ACCOUNT;
    if (!IsPort(port) || (!host.empty() && !IsPlainHostName(host))) {
        return STORE_UNSTORABLE_SETTINGS;
    }
    EvolutionSourceFile transport = *sources_.Find(account->transportUid);
    stores::evolution::ApplyEvolutionSmtpSettings(transport, account->user, ToUtf8(host), port);
    sources_.Put(account->transportUid, std::move(transport));
    return SaveUnlessGathering();
}

void CEvolutionAccountManager::SetDefaultAccount(std::u16string_view name) {
    if (!open_) return;
    const std::optional<EvolutionMailAccount> account = Listed(name);
    if (!account) return;
    default_ = std::make_pair(account->uid, account->identityUid);
    SaveUnlessGathering();
}

int CEvolutionAccountManager::SetEmailAddress(std::u16string_view key,
                                              std::u16string_view address) {
    if (!open_) return STORE_FAILED;
    const std::optional<EvolutionMailAccount> account = Listed(key);
    if (!account || account->identityUid.empty()) return STORE_NO_SUCH_ACCOUNT;
    if (address.empty() || !SurvivesUtf8(address) || HasControlCharacter(address)) {
        return STORE_UNSTORABLE_SETTINGS;
    }
    EvolutionSourceFile identity = *sources_.Find(account->identityUid);
    identity.Set("Mail Identity", "Address", ToUtf8(address));
    sources_.Put(account->identityUid, std::move(identity));
    return SaveUnlessGathering();
}

void CEvolutionAccountManager::Drop() {
    marked_.clear();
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
    if (!saved) return Fail(kNotSaved + FromUtf8(error));
    if (!passwordsSaved) passwordNote_ = kPasswordNotSaved;
    for (const std::u16string& name : companionsWithoutPassword_) {
        if (!passwordNote_.empty()) passwordNote_ += u"\n";
        passwordNote_ += kCompanionPasswordBefore + name + kCompanionPasswordAfter;
    }
    passwords_.clear();
    companionsWithoutPassword_.clear();
    bool madeDefault = true;
    if (default_) {
        madeDefault =
            stores::evolution::SetEvolutionDefaultMailAccount(default_->first, default_->second);
        default_.reset();
    }
    return madeDefault ? STORE_OK : STORE_NOT_MADE_DEFAULT;
}
