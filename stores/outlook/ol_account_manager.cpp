/*
 * Manages the accounts of the default Outlook profile. The constructor reads the profile name from
 * the registry and, when one is found, logs on to MAPI, creates the account manager and
 * initialises it with a CAccountHelper; Close releases these in reverse order. EnumAccounts lists
 * the mail accounts and refills accountsByName, which AccountExists and DeleteAccount rely on, so
 * both see nothing before an enumeration. Accounts are never written directly. CreateAccount and
 * ReplaceProfile save a profile file and have outlook.exe import it. ReplaceProfile first removes
 * the old profile and puts a copy back when the import does not arrive.
 */
#include "stores/outlook/ol_account_manager.h"

#include <atomic>

#include "platform/com/com_classes.h"
#include "platform/files/windows_paths.h"
#include "platform/registry/registry_hive.h"
#include "platform/shell/shell_execute.h"
#include "platform/text/text.h"
#include "platform/windows/user_interface_wait.h"
#include "stores/outlook/ol_account_helper.h"
#include "stores/outlook/ol_profile_file.h"
#include "stores/outlook/ol_profile_registry.h"
#include "stores/store_results.h"

using namespace platform;

namespace {

constexpr unsigned long kLogonFlags = MAPI_UNICODE | MAPI_NO_MAIL | MAPI_EXTENDED |
                                      MAPI_EXPLICIT_PROFILE | MAPI_NEW_SESSION | MAPI_LOGON_UI;

// A string property of the account, copied, the account manager's memory given back.
std::u16string StringProp(IOlkAccount* account, std::uint32_t tag) {
    // Anything but a non-null Unicode value gives an empty string, so a missing name or address is
    // listed as empty.
    ACCT_VARIANT value{};
    if (Failed(account->GetProp(tag, &value)) || value.dwType != PT_UNICODE ||
        value.Val.pwsz == nullptr) {
        return u"";
    }
    std::u16string text(value.Val.pwsz);
    // The text is copied before the account manager's buffer is freed.
    account->FreeMemory(value.Val.pwsz);
    return text;
}

// Real Outlook may take a while for its first start; the stand-in takes about a second.
std::atomic<long long> importWaitMilliseconds{60000};
// This is how often the wait looks for the imported profile.
constexpr auto kImportLook = std::chrono::milliseconds(100);

// Only Outlook's own program file can import a profile file: a path left from another mail
// program must not serve.
bool IsOutlookProgram(const std::u16string& path) {
    constexpr std::u16string_view kName = u"\\outlook.exe";
    // The path must be longer than the name alone, and the comparison ignores ASCII case; for
    // example, "C:\Office\OUTLOOK.EXE" matches if the file exists.
    if (path.size() <= kName.size()) return false;
    std::u16string end = path.substr(path.size() - kName.size());
    for (char16_t& c : end) {
        if (c >= u'A' && c <= u'Z') c = c - u'A' + u'a';
    }
    return end == kName && PathFileExistsW(path);
}

template <typename Interface>
void ReleaseAndClear(Interface*& object) {
    if (object != nullptr) object->Release();
    object = nullptr;
}

}  // namespace

COLAccountManager::COLAccountManager(std::u16string outlookPath)
    : outlookPath(std::move(outlookPath)) {
    // Open's result is ignored here; profileFound, unreadable and ready record the outcome.
    Open();
}

COLAccountManager::~COLAccountManager() {
    ReleaseAccountMap();
    Close();
}

int COLAccountManager::Open() {
    const ProfileLookup lookup = ReadDefaultProfile(profileName);
    profileFound = lookup == ProfileLookup::Found;
    unreadable = lookup == ProfileLookup::Unreadable;
    // The registry's error text is kept only when the lookup itself failed.
    openFailure = unreadable ? FromUtf8(RegistryHive::Current()->LastError()) : u"";
    // Returns 0 without logging on when there is no default profile, and 1 otherwise, even if
    // LogOn then fails.
    if (!profileFound) return 0;
    LogOn();
    return 1;
}

void COLAccountManager::LogOn() {
    // Any failure leaves ready false; later calls test ready or accountManager before using them.
    if (Failed(MAPIInitialize(nullptr))) return;
    mapiStarted = true;
    // When logon fails, MAPI is uninitialised at once and mapiStarted is cleared, so Close does
    // not do it a second time.
    if (Failed(MAPILogonEx(0, profileName.c_str(), nullptr, kLogonFlags, &session))) {
        session = nullptr;
        MAPIUninitialize();
        mapiStarted = false;
        return;
    }
    if (Failed(CoCreateInstance(CLSID_OlkAccountManager, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IOlkAccountManager,
                                reinterpret_cast<void**>(&accountManager)))) {
        accountManager = nullptr;
        return;
    }
    // The helper starts with one reference, held in helper; the query adds a second for
    // helperInterface, and Close releases both.
    helper = new CAccountHelper(profileName.c_str(), session);
    if (Failed(helper->QueryInterface(IID_IOlkAccountHelper,
                                      reinterpret_cast<void**>(&helperInterface))) ||
        helperInterface == nullptr) {
        helperInterface = nullptr;
        return;
    }
    // Only a successful Init sets ready.
    ready = !Failed(accountManager->Init(helperInterface, ACCT_INIT_NOSYNCH_MAPI_ACCTS));
}

void COLAccountManager::Close() {
    // Objects are released in reverse order of creation, the session last, and then MAPI is
    // uninitialised if it was started.
    ReleaseAndClear(helperInterface);
    ReleaseAndClear(helper);
    ReleaseAndClear(accountManager);
    ReleaseAndClear(session);
    if (mapiStarted) MAPIUninitialize();
    mapiStarted = false;
    ready = false;
}

void COLAccountManager::ReleaseAccountMap() { accountsByName.clear(); }

int COLAccountManager::EnumAccounts(CSmtpAccountList& list) {
    // A registry that cannot be read is no profile without accounts.
    if (unreadable) return STORE_FAILED;
    // No profile, or a failed logon, counts as success with nothing listed.
    if (!profileFound || !ready) return STORE_OK;
    ReleaseAccountMap();
    IOlkEnum* accounts = nullptr;
    if (Failed(accountManager->EnumerateAccounts(&CLSID_OlkMail, nullptr, 0, &accounts)) ||
        accounts == nullptr) {
        return STORE_OK;
    }
    unsigned long count = 0;
    // Reset moves the enumerator to the start before the GetNext loop; an item that cannot be read
    // is skipped, not treated as fatal.
    if (!Failed(accounts->GetCount(&count)) && count != 0 && !Failed(accounts->Reset())) {
        for (unsigned long i = 0; i < count; ++i) {
            IUnknown* object = nullptr;
            if (Failed(accounts->GetNext(&object)) || object == nullptr) continue;
            IOlkAccount* account = nullptr;
            if (Failed(
                    object->QueryInterface(IID_IOlkAccount, reinterpret_cast<void**>(&account))) ||
                account == nullptr) {
                object->Release();
                continue;
            }
            ACCT_VARIANT id{};
            std::uintptr_t accountId = 0;
            // An id that cannot be read stays 0.
            if (!Failed(account->GetProp(PROP_ACCT_ID, &id))) accountId = id.Val.dw;
            const std::u16string name = StringProp(account, PROP_ACCT_NAME);
            const std::u16string email = StringProp(account, PROP_ACCT_USER_EMAIL_ADDR);
            const std::u16string server = StringProp(account, PROP_INET_SERVER);
            // The list and the map each get their own object; only the list's object carries the
            // incoming server.
            auto listed = std::make_unique<CSmtpAccount>(name, email, accountId);
            listed->popServer = server;
            list.push_back(std::move(listed));
            // When two accounts share a name, the later one replaces the earlier in the map.
            accountsByName[name] = std::make_unique<CSmtpAccount>(name, email, accountId);
            account->Release();
            object->Release();
        }
    }
    accounts->Release();
    return STORE_OK;
}

bool COLAccountManager::AccountExists(std::u16string_view name) {
    return accountsByName.find(name) != accountsByName.end();
}

int COLAccountManager::DeleteAccount(std::u16string_view name) {
    // Nothing is removed; the call only confirms that an enumerated account of that name exists.
    if (accountManager == nullptr || !AccountExists(name)) return STORE_NOT_FOUND;
    return STORE_OK;
}

int COLAccountManager::SetEmailAddress(std::u16string_view key, std::u16string_view address) {
    // As _wtoi reads it: optional blanks and sign, then digits up to the first other one.
    std::size_t i = 0;
    while (i < key.size() && (key[i] == u' ' || key[i] == u'\t')) ++i;
    bool negative = false;
    if (i < key.size() && (key[i] == u'+' || key[i] == u'-')) negative = key[i++] == u'-';
    std::uint32_t id = 0;
    // Digits build up in 32 bits and wrap on overflow. For example, "12ab" gives 12, and " -1"
    // gives 0xFFFFFFFF rather than 0.
    for (; i < key.size() && key[i] >= u'0' && key[i] <= u'9'; ++i) id = id * 10 + (key[i] - u'0');
    if (negative) id = 0u - id;
    // A key without leading digits parses as 0 and is refused before the account manager is used.
    if (id == 0) return STORE_NOT_FOUND;
    if (accountManager == nullptr || !ready) return STORE_FAILED;

    ACCT_VARIANT which{};
    which.dwType = PT_LONG;
    which.Val.dw = id;
    IOlkAccount* account = nullptr;
    if (Failed(accountManager->FindAccount(PROP_ACCT_ID, &which, &account)) || account == nullptr) {
        return STORE_NO_SUCH_ACCOUNT;
    }
    std::u16string copy(address);
    ACCT_VARIANT value{};
    value.dwType = PT_UNICODE;
    // copy keeps a writable buffer alive until SetProp has returned.
    value.Val.pwsz = copy.data();
    // SaveChanges runs only after SetProp succeeds.
    const bool saved = !Failed(account->SetProp(PROP_ACCT_USER_EMAIL_ADDR, &value)) &&
                       !Failed(account->SaveChanges(0));
    account->Release();
    return saved ? STORE_OK : STORE_FAILED;
}

bool COLAccountManager::ProfileToReplaceExists() const { return ProfileExists(profileName); }

void COLAccountManager::DeleteProfile() {
    if (!profileFound) return;
    // The removed tree is copied into a local that is then discarded, so this deletion is not
    // undone.
    CopiedKeyTree removed;
    RemoveProfile(profileName, removed);
}

int COLAccountManager::SaveProfile(const NewAccountSettings& settings, std::u16string& file) {
    if (!ProfileValuesStorable(settings, profileName)) return STORE_UNSTORABLE_SETTINGS;
    // The profile file is written in the temporary folder, and its path comes back in `file`.
    return SaveProfileFile(ProfileFileText(settings, profileName), GetTempPathW(), file);
}

int COLAccountManager::StartImport(const std::u16string& file) {
    const std::u16string parameters = u"/importprf " + file;
    const std::intptr_t started =
        ShellExecuteW(nullptr, u"open", outlookPath.c_str(), parameters.c_str(), nullptr, SW_SHOW);
    // ShellExecuteW reports success with a value above 32.
    return started > 32 ? STORE_OK : STORE_FAILED;
}

// makeDefault is unused here.
int COLAccountManager::CreateAccount(const NewAccountSettings& settings, bool) {
    std::u16string file;
    if (const int saved = SaveProfile(settings, file); saved != STORE_OK) return saved;
    return StartImport(file);
}

std::chrono::milliseconds COLAccountManager::ImportWait() {
    return std::chrono::milliseconds(importWaitMilliseconds.load());
}

void COLAccountManager::SetImportWait(std::chrono::milliseconds wait) {
    importWaitMilliseconds = wait.count();
}

int COLAccountManager::ReplaceProfile(const NewAccountSettings& settings) {
    // replacement is reset on each call and records the step that failed and what became of the
    // old profile.
    replacement = {};
    const bool hadProfile = ProfileToReplaceExists();
    replacement.old = hadProfile ? ProfileReplacement::Kept : ProfileReplacement::NoOldProfile;
    const auto fail = [&](ProfileReplacement::Step step, int result) {
        replacement.step = step;
        return result;
    };
    if (!ProfileValuesStorable(settings, profileName)) {
        return fail(ProfileReplacement::ValuesUnstorable, STORE_UNSTORABLE_SETTINGS);
    }
    // This is checked before any file is written or any profile removed.
    if (!IsOutlookProgram(outlookPath)) return fail(ProfileReplacement::NoOutlook, STORE_FAILED);
    std::u16string file;
    if (const int saved = SaveProfile(settings, file); saved != STORE_OK) {
        return fail(saved == STORE_UNSTORABLE_SETTINGS ? ProfileReplacement::ValuesUnstorable
                                                       : ProfileReplacement::FileNotSaved,
                    saved);
    }

    // The import overwrites a profile of that name also when it was not the default (the
    // customer has agreed to that, Outlook selection): it goes here, so that a copy is kept.
    CopiedKeyTree old;
    // From here on the old profile is gone, and each later failure path calls putBack.
    if (RemoveProfile(profileName, old) != ERROR_SUCCESS) {
        return fail(ProfileReplacement::OldNotRemoved, STORE_FAILED);
    }
    // The copy goes back unless a new profile of that name has come meanwhile.
    const auto putBack = [&] {
        // Nothing was copied, so nothing is restored and replacement.old keeps its earlier value.
        if (old.empty()) return ERROR_SUCCESS;
        const long restored = RestoreProfile(profileName, old);
        // ERROR_ALREADY_EXISTS means a new profile of that name arrived meanwhile, so the copy is
        // dropped and replacement.old stays unchanged.
        if (restored == ERROR_ALREADY_EXISTS) return restored;
        replacement.old =
            restored == ERROR_SUCCESS ? ProfileReplacement::Restored : ProfileReplacement::Lost;
        return restored;
    };
    if (StartImport(file) != STORE_OK) {
        putBack();
        return fail(ProfileReplacement::ImportNotStarted, STORE_FAILED);
    }
    // Looks every kImportLook for the profile to reappear, for up to ImportWait; the default of
    // 60000 ms allows about 600 looks.
    if (!WaitWithoutFreezing([this] { return ProfileToReplaceExists(); }, ImportWait(),
                             kImportLook)) {
        // The import may have come in the moment between the last look and now.
        if (putBack() == ERROR_ALREADY_EXISTS) return STORE_OK;
        // Otherwise the old profile is back, or lost, as replacement.old now says, and the import
        // counts as not done.
        return fail(ProfileReplacement::ImportNotDone, STORE_FAILED);
    }
    return STORE_OK;
}
