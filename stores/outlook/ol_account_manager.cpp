#include "stores/outlook/ol_account_manager.h"

#include "platform/com/com_classes.h"
#include "platform/files/windows_paths.h"
#include "platform/shell/shell_execute.h"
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
    ACCT_VARIANT value{};
    if (Failed(account->GetProp(tag, &value)) || value.dwType != PT_UNICODE ||
        value.Val.pwsz == nullptr) {
        return u"";
    }
    std::u16string text(value.Val.pwsz);
    account->FreeMemory(value.Val.pwsz);
    return text;
}

template <typename Interface>
void ReleaseAndClear(Interface*& object) {
    if (object != nullptr) object->Release();
    object = nullptr;
}

}  // namespace

COLAccountManager::COLAccountManager(std::u16string outlookPath)
    : outlookPath(std::move(outlookPath)) {
    Open();
}

COLAccountManager::~COLAccountManager() {
    ReleaseAccountMap();
    Close();
}

int COLAccountManager::Open() {
    profileFound = ReadDefaultProfile(profileName);
    if (!profileFound) return 0;
    LogOn();
    return 1;
}

void COLAccountManager::LogOn() {
    if (Failed(MAPIInitialize(nullptr))) return;
    mapiStarted = true;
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
    helper = new CAccountHelper(profileName.c_str(), session);
    if (Failed(helper->QueryInterface(IID_IOlkAccountHelper,
                                      reinterpret_cast<void**>(&helperInterface))) ||
        helperInterface == nullptr) {
        helperInterface = nullptr;
        return;
    }
    ready = !Failed(accountManager->Init(helperInterface, ACCT_INIT_NOSYNCH_MAPI_ACCTS));
}

void COLAccountManager::Close() {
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
    if (!profileFound || !ready) return STORE_OK;
    ReleaseAccountMap();
    IOlkEnum* accounts = nullptr;
    if (Failed(accountManager->EnumerateAccounts(&CLSID_OlkMail, nullptr, 0, &accounts)) ||
        accounts == nullptr) {
        return STORE_OK;
    }
    unsigned long count = 0;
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
            if (!Failed(account->GetProp(PROP_ACCT_ID, &id))) accountId = id.Val.dw;
            const std::u16string name = StringProp(account, PROP_ACCT_NAME);
            const std::u16string email = StringProp(account, PROP_ACCT_USER_EMAIL_ADDR);
            const std::u16string server = StringProp(account, PROP_INET_SERVER);
            auto listed = std::make_unique<CSmtpAccount>(name, email, accountId);
            listed->popServer = server;
            list.push_back(std::move(listed));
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
    for (; i < key.size() && key[i] >= u'0' && key[i] <= u'9'; ++i) id = id * 10 + (key[i] - u'0');
    if (negative) id = 0u - id;
    if (id == 0) return STORE_NOT_FOUND;
    if (accountManager == nullptr) return STORE_OK;

    ACCT_VARIANT which{};
    which.dwType = PT_LONG;
    which.Val.dw = id;
    IOlkAccount* account = nullptr;
    if (!Failed(accountManager->FindAccount(PROP_ACCT_ID, &which, &account)) &&
        account != nullptr) {
        std::u16string copy(address);
        ACCT_VARIANT value{};
        value.dwType = PT_UNICODE;
        value.Val.pwsz = copy.data();
        account->SetProp(PROP_ACCT_USER_EMAIL_ADDR, &value);
        account->SaveChanges(0);
        account->Release();
    }
    return STORE_OK;
}

void COLAccountManager::DeleteProfile() {
    if (!profileFound) return;
    const std::u16string path = std::u16string(kProfilesKeyPath) + u'\\' + profileName;
    DeleteKeyTree(HKEY_CURRENT_USER, path.c_str());
}

int COLAccountManager::SaveProfile(const NewAccountSettings& settings, std::u16string& file) {
    if (!ProfileValuesStorable(settings, profileName)) return STORE_UNSTORABLE_SETTINGS;
    return SaveProfileFile(ProfileFileText(settings, profileName), GetTempPathW(), file);
}

int COLAccountManager::StartImport(const std::u16string& file) {
    const std::u16string parameters = u"/importprf " + file;
    const std::intptr_t started =
        ShellExecuteW(nullptr, u"open", outlookPath.c_str(), parameters.c_str(), nullptr, SW_SHOW);
    return started > 32 ? STORE_OK : STORE_FAILED;
}

int COLAccountManager::CreateAccount(const NewAccountSettings& settings, bool) {
    std::u16string file;
    if (const int saved = SaveProfile(settings, file); saved != STORE_OK) return saved;
    return StartImport(file);
}

int COLAccountManager::ReplaceProfile(const NewAccountSettings& settings) {
    if (!ProfileValuesStorable(settings, profileName)) return STORE_UNSTORABLE_SETTINGS;
    if (outlookPath.empty() || !PathFileExistsW(outlookPath)) return STORE_FAILED;
    std::u16string file;
    if (const int saved = SaveProfile(settings, file); saved != STORE_OK) return saved;
    DeleteProfile();
    return StartImport(file);
}
