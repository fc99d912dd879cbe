/*
 * Keeps a process-wide count of MAPI initialisations and the flags of the last logon, and opens
 * sessions only on profiles whose key exists under the profiles key of the current user.
 * MAPILogonEx needs the count above zero, so MAPIInitialize must come first. Each session holds
 * its own copy of the profile name.
 */
#include "standins/outlook/mapi/mapi.h"

#include <atomic>
#include <string>

#include "platform/com/counted_unknown.h"
#include "platform/registry/registry.h"
#include "standins/outlook/accounts/olk_account_manager.h"
#include "standins/outlook/accounts/profile_keys.h"

namespace platform {
namespace {

std::atomic<int> initializations{0};
std::atomic<unsigned long> lastLogonFlags{0};

class MapiSession final : public CountedUnknown<IMAPISession> {
  public:
    explicit MapiSession(std::u16string profile) : profile_(std::move(profile)) {}

    HRESULT QueryInterface(const IID& iid, void** object) override {
        return Answer(iid, IID_IMAPISession, object);
    }
    const char16_t* ProfileName() const override { return profile_.c_str(); }

  private:
    // Private, so code outside the class cannot delete a session or hold one by value.
    ~MapiSession() override = default;
    const std::u16string profile_;
};

}  // namespace

HRESULT MAPIInitialize(void*) {
    RegisterOutlookAccountManagerClass();
    ++initializations;
    return S_OK;
}

HRESULT MAPILogonEx(std::uintptr_t, const char16_t* profileName, const char16_t*,
                    unsigned long flags, IMAPISession** session) {
    // Recorded before any check, so even a rejected or failed call shows its flags to tests.
    lastLogonFlags = flags;
    if (session == nullptr) return E_INVALIDARG;
    *session = nullptr;
    if (initializations <= 0) return MAPI_E_NOT_INITIALIZED;
    if (profileName == nullptr || *profileName == u'\0') return MAPI_E_LOGON_FAILED;
    HKEY key = nullptr;
    const std::u16string path = std::u16string(kOutlookProfilesKey) + u"\\" + profileName;
    // Only the key's existence matters: it is closed at once and no account below it is read.
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path, &key) != ERROR_SUCCESS) return MAPI_E_LOGON_FAILED;
    RegCloseKey(key);
    *session = new MapiSession(profileName);
    return S_OK;
}

void MAPIUninitialize() {
    // Extra calls at zero are ignored, so the count never goes below zero.
    if (initializations > 0) --initializations;
}

int MapiInitializations() { return initializations; }
unsigned long LastMapiLogonFlags() { return lastLogonFlags; }

}  // namespace platform
