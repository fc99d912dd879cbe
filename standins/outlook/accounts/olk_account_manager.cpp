/*
 * Serves an account manager, its account enumerator and its accounts as reference-counted
 * interface objects. Init keeps the helper and the profile name once the helper's MAPI session
 * proves to be on that profile. EnumerateAccounts and FindAccount then each read the profile's
 * mail-account subkeys anew into StoredAccount snapshots, which every Account holds by copy.
 * GetProp hands out new[] string copies, counted in stringsHandedOut and freed through either
 * object's FreeMemory. SetProp keeps an address in memory until SaveChanges writes it to the
 * account's key.
 */
#include "standins/outlook/accounts/olk_account_manager.h"

#include <atomic>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/win32_errors.h"
#include "platform/com/com_classes.h"
#include "platform/com/counted_unknown.h"
#include "platform/registry/registry_hive.h"
#include "standins/outlook/accounts/profile_keys.h"
#include "standins/outlook/mapi/mapi.h"

namespace platform {
namespace {

// A snapshot of one account's subkey; keyPath lets SaveChanges find the key again later.
struct StoredAccount {
    std::u16string keyPath;
    std::optional<std::uint32_t> id;  // from the key's name, when it is a number
    std::optional<std::u16string> name, email, server;
};

// At most nine digits, so the value fits in 32 bits without overflow: "0042" gives 42, while "",
// "12a" and any ten-digit name give none.
std::optional<std::uint32_t> IdFromKeyName(std::u16string_view name) {
    if (name.empty() || name.size() > 9) return std::nullopt;
    std::uint32_t id = 0;
    for (const char16_t c : name) {
        if (c < u'0' || c > u'9') return std::nullopt;
        id = id * 10 + (c - u'0');
    }
    return id;
}

std::u16string AccountsPath(const std::u16string& profile) {
    return std::u16string(kOutlookProfilesKey) + u'\\' + profile + u'\\' + kMailAccountsKey;
}

// Lists subkeys by index up to the first index that has none. Values that are not REG_SZ count as
// absent, and kPop3ServerValue is preferred with kImapServerValue as the fallback. The callback
// always answers ERROR_SUCCESS.
std::vector<StoredAccount> ReadAccounts(const std::u16string& profile) {
    std::vector<StoredAccount> accounts;
    const std::u16string path = AccountsPath(profile);
    RegistryHive::Current()->Read([&](const RegistryTree& tree) {
        for (std::size_t i = 0; const auto child = tree.Subkey(path, i); ++i) {
            StoredAccount account;
            account.keyPath = path + u'\\' + *child;
            account.id = IdFromKeyName(*child);
            const RegistryKey* key = tree.Find(account.keyPath);
            // A subkey that is listed but not found leaves every text absent.
            auto text = [&](const char16_t* name) -> std::optional<std::u16string> {
                auto value = key ? key->FindValue(name) : std::nullopt;
                if (!value || value->type != REG_SZ) return std::nullopt;
                return std::move(value->text);
            };
            account.name = text(kAccountNameValue);
            account.email = text(kEmailValue);
            account.server = text(kPop3ServerValue);
            if (!account.server) account.server = text(kImapServerValue);
            accounts.push_back(std::move(account));
        }
        return ERROR_SUCCESS;
    });
    return accounts;
}

std::atomic<long> stringsHandedOut{0};

// Copies the terminator too: "abc" takes 4 characters, which is 8 bytes.
char16_t* CopyForCaller(const std::u16string& text) {
    auto* copy = new char16_t[text.size() + 1];
    std::memcpy(copy, text.c_str(), (text.size() + 1) * sizeof(char16_t));
    ++stringsHandedOut;
    return copy;
}

// A null pointer is accepted and leaves the count unchanged.
HRESULT FreeCallerMemory(void* memory) {
    if (memory != nullptr) {
        delete[] static_cast<char16_t*>(memory);
        --stringsHandedOut;
    }
    return S_OK;
}

class Account final : public CountedUnknown<IOlkAccount> {
  public:
    explicit Account(StoredAccount stored) : stored_(std::move(stored)) {}

    HRESULT QueryInterface(const IID& iid, void** object) override {
        return Answer(iid, IID_IOlkAccount, object);
    }
    // Unknown tags and absent values give E_ACCT_NOT_FOUND and leave `value` untouched.
    HRESULT GetProp(std::uint32_t tag, ACCT_VARIANT* value) override {
        if (value == nullptr) return E_INVALIDARG;
        if (tag == PROP_ACCT_ID) {
            if (!stored_.id) return E_ACCT_NOT_FOUND;
            value->dwType = PT_LONG;
            value->Val.dw = *stored_.id;
            return S_OK;
        }
        const std::optional<std::u16string>* text = nullptr;
        if (tag == PROP_ACCT_NAME) text = &stored_.name;
        // An address that was set but not yet saved is read back first.
        if (tag == PROP_ACCT_USER_EMAIL_ADDR)
            text = pendingEmail_ ? &pendingEmail_ : &stored_.email;
        if (tag == PROP_INET_SERVER) text = &stored_.server;
        if (text == nullptr || !*text) return E_ACCT_NOT_FOUND;
        value->dwType = PT_UNICODE;
        value->Val.pwsz = CopyForCaller(**text);
        return S_OK;
    }
    HRESULT SetProp(std::uint32_t tag, ACCT_VARIANT* value) override {
        if (value == nullptr) return E_INVALIDARG;
        if (tag != PROP_ACCT_USER_EMAIL_ADDR) return E_OLK_PROP_READ_ONLY;
        if (value->dwType != PT_UNICODE || value->Val.pwsz == nullptr) return E_INVALIDARG;
        // Copied at once, so the caller may free its buffer.
        pendingEmail_ = std::u16string(value->Val.pwsz);
        return S_OK;
    }
    HRESULT SaveChanges(unsigned long) override {
        // Flags are ignored; with nothing pending, the registry is not touched.
        if (!pendingEmail_) return S_OK;
        const long saved = RegistryHive::Current()->Change([&](RegistryTree& tree) {
            RegistryKey* key = tree.Find(stored_.keyPath);
            if (key == nullptr) return ERROR_FILE_NOT_FOUND;
            key->SetValue(kEmailValue, RegistryValue::String(*pendingEmail_));
            return ERROR_SUCCESS;
        });
        // On failure the pending address is kept, so a later SaveChanges can retry.
        if (saved == ERROR_FILE_NOT_FOUND) return E_ACCT_NOT_FOUND;
        if (saved != ERROR_SUCCESS) return E_FAIL;
        stored_.email = std::move(pendingEmail_);
        // A moved-from optional is still engaged; reset empties it so that GetProp reads
        // stored_.email.
        pendingEmail_.reset();
        return S_OK;
    }
    HRESULT FreeMemory(void* memory) override { return FreeCallerMemory(memory); }

  private:
    StoredAccount stored_;
    std::optional<std::u16string> pendingEmail_;
};

// Enumerates a snapshot taken at creation. GetNext copies each entry into a new Account, so Reset
// replays the same accounts.
class AccountEnum final : public CountedUnknown<IOlkEnum> {
  public:
    explicit AccountEnum(std::vector<StoredAccount> accounts) : accounts_(std::move(accounts)) {}

    HRESULT QueryInterface(const IID& iid, void** object) override {
        // The enumerator's own interface has no identifier callers ask for.
        return Answer(iid, IID_IUnknown, object);
    }
    HRESULT GetCount(unsigned long* count) override {
        if (count == nullptr) return E_INVALIDARG;
        *count = static_cast<unsigned long>(accounts_.size());
        return S_OK;
    }
    HRESULT Reset() override {
        next_ = 0;
        return S_OK;
    }
    HRESULT GetNext(IUnknown** object) override {
        if (object == nullptr) return E_INVALIDARG;
        *object = nullptr;
        if (next_ >= accounts_.size()) return S_FALSE;
        *object = new Account(accounts_[next_++]);
        return S_OK;
    }
    HRESULT Skip(unsigned long count) override {
        // Clamped to the end: with 3 accounts and next_ at 2, Skip(5) leaves next_ at 3 and the
        // next GetNext answers S_FALSE.
        next_ = std::min(accounts_.size(), next_ + count);
        return S_OK;
    }

  private:
    std::vector<StoredAccount> accounts_;
    std::size_t next_ = 0;
};

class AccountManager final : public CountedUnknown<IOlkAccountManager> {
  public:
    HRESULT QueryInterface(const IID& iid, void** object) override {
        return Answer(iid, IID_IOlkAccountManager, object);
    }
    HRESULT Init(IOlkAccountHelper* helper, unsigned long) override {
        if (helper == nullptr) return E_INVALIDARG;
        unsigned long count = 0;
        // The first call, with no buffer, must answer E_OUTOFMEMORY and the size: "Work" gives 5,
        // terminator included. The second call fills a buffer of that size, and the name is cut at
        // its first null character.
        if (helper->GetIdentity(nullptr, &count) != E_OUTOFMEMORY || count == 0) return E_FAIL;
        std::u16string identity(count, u'\0');
        if (Failed(helper->GetIdentity(identity.data(), &count))) return E_FAIL;
        identity.resize(identity.find(u'\0'));

        // The session must be one on the profile the identity names.
        IUnknown* session = nullptr;
        // The session is released once its IMAPISession has been obtained, and that in turn once
        // the profile names are compared, exactly and case-sensitively.
        if (Failed(helper->GetMapiSession(&session)) || session == nullptr) return E_FAIL;
        IMAPISession* mapi = nullptr;
        const HRESULT asked =
            session->QueryInterface(IID_IMAPISession, reinterpret_cast<void**>(&mapi));
        session->Release();
        if (Failed(asked) || mapi == nullptr) return E_FAIL;
        const bool sameProfile = identity == mapi->ProfileName();
        mapi->Release();
        if (!sameProfile) return E_FAIL;

        // The new helper is referenced before the old one is released, so a second Init with the
        // same helper never drops its last reference. Helper and profile change only after every
        // check has passed.
        helper->AddRef();
        if (helper_) helper_->Release();
        helper_ = helper;
        profile_ = identity;
        return S_OK;
    }
    HRESULT EnumerateAccounts(const CLSID* category, const CLSID*, unsigned long,
                              IOlkEnum** accounts) override {
        if (accounts == nullptr) return E_INVALIDARG;
        *accounts = nullptr;
        if (helper_ == nullptr) return E_OLK_NOT_INITIALIZED;
        // Type and flags are ignored; any other category gives an empty enumerator with S_OK.
        const bool mail = category == nullptr || *category == CLSID_OlkMail;
        *accounts = new AccountEnum(mail ? ReadAccounts(profile_) : std::vector<StoredAccount>{});
        return S_OK;
    }
    HRESULT FindAccount(std::uint32_t tag, ACCT_VARIANT* value, IOlkAccount** account) override {
        if (value == nullptr || account == nullptr) return E_INVALIDARG;
        *account = nullptr;
        if (helper_ == nullptr) return E_OLK_NOT_INITIALIZED;
        // Only the numeric account id is searched. An account whose key name is not a number never
        // matches, and the first match in listing order wins.
        if (tag != PROP_ACCT_ID || value->dwType != PT_LONG) return E_ACCT_NOT_FOUND;
        for (StoredAccount& stored : ReadAccounts(profile_)) {
            if (stored.id == value->Val.dw) {
                *account = new Account(std::move(stored));
                return S_OK;
            }
        }
        return E_ACCT_NOT_FOUND;
    }
    HRESULT FreeMemory(void* memory) override { return FreeCallerMemory(memory); }

  private:
    // Private, so outside code cannot delete the manager directly; it releases the helper it
    // holds.
    ~AccountManager() override {
        if (helper_) helper_->Release();
    }
    IOlkAccountHelper* helper_ = nullptr;
    std::u16string profile_;
};

}  // namespace

HRESULT CreateOutlookAccountManager(const IID& iid, void** object) {
    auto* manager = new AccountManager;
    // QueryInterface hands the caller its reference, and the Release gives up the one taken at
    // creation, so an unknown iid leaves no object alive.
    const HRESULT result = manager->QueryInterface(iid, object);
    manager->Release();
    return result;
}

void RegisterOutlookAccountManagerClass() {
    RegisterClassFactory(CLSID_OlkAccountManager, CreateOutlookAccountManager, false);
}

long OutlookStringsHandedOut() { return stringsHandedOut; }

}  // namespace platform
