#pragma once
// A stand-in for Outlook's extended MAPI: initialising it, logging on to a mail profile of
// the current user's registry (the profiles key of profile_keys.h) and ending it. A session
// names the profile it was opened for.

#include <cstdint>

#include "platform/com/com_interfaces.h"

namespace platform {

// {00020300-0000-0000-C000-000000000046}
inline constexpr IID IID_IMAPISession = {
    0x00020300, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

inline constexpr HRESULT MAPI_E_LOGON_FAILED = static_cast<HRESULT>(0x80040111);
inline constexpr HRESULT MAPI_E_NOT_INITIALIZED = static_cast<HRESULT>(0x80040605);

inline constexpr unsigned long MAPI_LOGON_UI = 0x1;
inline constexpr unsigned long MAPI_NEW_SESSION = 0x2;
inline constexpr unsigned long MAPI_EXPLICIT_PROFILE = 0x10;
inline constexpr unsigned long MAPI_EXTENDED = 0x20;
inline constexpr unsigned long MAPI_NO_MAIL = 0x8000;
inline constexpr unsigned long MAPI_UNICODE = 0x80000000;

class IMAPISession : public IUnknown {
  public:
    // The profile the session was opened for.
    virtual const char16_t* ProfileName() const = 0;

  protected:
    ~IMAPISession() = default;
};

// Each successful call needs one MAPIUninitialize. Also makes Outlook's account manager
// class (olk_account_manager.h) available to CoCreateInstance, as loading MAPI does.
HRESULT MAPIInitialize(void* init);
// A session on the named profile; MAPI_E_LOGON_FAILED when the profile has no key,
// MAPI_E_NOT_INITIALIZED before MAPIInitialize. With MAPI_LOGON_UI a missing profile would
// prompt the user on Windows; the stand-in never shows anything.
HRESULT MAPILogonEx(std::uintptr_t window, const char16_t* profileName, const char16_t* password,
                    unsigned long flags, IMAPISession** session);
void MAPIUninitialize();

// How many MAPIInitialize calls have not yet been ended, for tests.
int MapiInitializations();
// The flags of the last MAPILogonEx call, for tests.
unsigned long LastMapiLogonFlags();

}  // namespace platform
