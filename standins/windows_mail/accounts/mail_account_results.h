#pragma once
// What the mail programs' account manager (mail_account_manager.h) returns besides S_OK.
// E_INVALIDARG and the end of a listing have the numbers Windows gives them; the other
// failures are this stand-in's own. Registry failures come back as Windows does it, the
// Win32 error code in an HRESULT: ERROR_BADDB as 0x800703F1.

#include "platform/base/hresult.h"

namespace platform {

// E_INVALIDARG (hresult.h): an unknown property tag, a value of the wrong type for its
// tag, text that is not code page 932 or holds a NUL, an account type other than ACCT_MAIL.
// IImnEnumAccounts::GetNext after the last account.
inline constexpr HRESULT E_ENUM_FINISHED = static_cast<HRESULT>(0x800CCDA9);
// The account has no value for the property.
inline constexpr HRESULT E_NO_PROPERTY_DATA = static_cast<HRESULT>(0x800CCF01);
// FindAccount found no account with that value.
inline constexpr HRESULT E_ACCOUNT_NOT_FOUND = static_cast<HRESULT>(0x800CCF02);
// SaveChanges: another account has that name (names compare without regard to case).
inline constexpr HRESULT E_DUPLICATE_ACCOUNT_NAME = static_cast<HRESULT>(0x800CCF03);
// SaveChanges: the account has no name, or an empty one.
inline constexpr HRESULT E_NO_ACCOUNT_NAME = static_cast<HRESULT>(0x800CCF04);

inline HRESULT HResultFromWin32(long error) {
    if (error == 0) return S_OK;
    return static_cast<HRESULT>(0x80070000u | (static_cast<unsigned long>(error) & 0xFFFFu));
}

}  // namespace platform
