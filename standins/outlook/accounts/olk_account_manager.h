#pragma once
// A stand-in for Outlook's account manager (CLSID_OlkAccountManager). Initialised with the
// caller's helper, it takes the profile's name from the helper's identity and checks that
// the helper's MAPI session is one on that profile; then it lists the mail accounts kept
// under the profile's key (profile_keys.h), finds one by its id and saves an account's
// sender address. It reads the hive anew for every call, so Outlook in another process
// shares the accounts.

#include "standins/outlook/accounts/olk_interfaces.h"

namespace platform {

// A new account manager with one reference, asked for `iid`.
HRESULT CreateOutlookAccountManager(const IID& iid, void** object);

// Registers CreateOutlookAccountManager for CLSID_OlkAccountManager unless a factory for
// that class is registered already.
void RegisterOutlookAccountManagerClass();

}  // namespace platform

namespace platform {

// How many strings the account manager and its accounts have handed out and not yet been
// given back with FreeMemory, for tests.
long OutlookStringsHandedOut();

}  // namespace platform
