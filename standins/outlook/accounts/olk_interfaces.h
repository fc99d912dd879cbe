#pragma once
// Outlook's account-management interfaces: the account manager, its accounts and their
// enumeration, and the helper through which its caller hands over the profile and the MAPI
// session. The caller implements IOlkAccountHelper; Outlook implements the others.

#include <cstdint>

#include "platform/com/com_interfaces.h"

namespace platform {

// {ED475410-B0D6-11D2-8C3B-00104B2A6676}
inline constexpr CLSID CLSID_OlkAccountManager = {
    0xED475410, 0xB0D6, 0x11D2, {0x8C, 0x3B, 0x00, 0x10, 0x4B, 0x2A, 0x66, 0x76}};
// {9240A6CD-AF41-11D2-8C3B-00104B2A6676}
inline constexpr IID IID_IOlkAccountManager = {
    0x9240A6CD, 0xAF41, 0x11D2, {0x8C, 0x3B, 0x00, 0x10, 0x4B, 0x2A, 0x66, 0x76}};
// {9240A6CB-AF41-11D2-8C3B-00104B2A6676}
inline constexpr IID IID_IOlkAccountHelper = {
    0x9240A6CB, 0xAF41, 0x11D2, {0x8C, 0x3B, 0x00, 0x10, 0x4B, 0x2A, 0x66, 0x76}};
// {9240A6D2-AF41-11D2-8C3B-00104B2A6676}
inline constexpr IID IID_IOlkAccount = {
    0x9240A6D2, 0xAF41, 0x11D2, {0x8C, 0x3B, 0x00, 0x10, 0x4B, 0x2A, 0x66, 0x76}};
// {ED475418-B0D6-11D2-8C3B-00104B2A6676}: the category of mail accounts.
inline constexpr CLSID CLSID_OlkMail = {
    0xED475418, 0xB0D6, 0x11D2, {0x8C, 0x3B, 0x00, 0x10, 0x4B, 0x2A, 0x66, 0x76}};

// Property types and tags: the upper 16 bits number the property, the lower give its type.
inline constexpr std::uint32_t PT_LONG = 0x0003;
inline constexpr std::uint32_t PT_UNICODE = 0x001F;
inline constexpr std::uint32_t PROP_ACCT_ID = 0x00010003;
inline constexpr std::uint32_t PROP_ACCT_NAME = 0x0002001F;
inline constexpr std::uint32_t PROP_ACCT_USER_EMAIL_ADDR = 0x000C001F;
inline constexpr std::uint32_t PROP_INET_SERVER = 0x0100001F;

inline constexpr unsigned long ACCT_INIT_NOSYNCH_MAPI_ACCTS = 1;

inline constexpr HRESULT E_ACCT_NOT_FOUND = static_cast<HRESULT>(0x800C8101);
inline constexpr HRESULT E_ACCT_WRONG_SORT_ORDER = static_cast<HRESULT>(0x800C8105);
inline constexpr HRESULT E_OLK_NOT_INITIALIZED = static_cast<HRESULT>(0x800C8002);
inline constexpr HRESULT E_OLK_PROP_READ_ONLY = static_cast<HRESULT>(0x800C800D);

// One property value: a number, or a UTF-16 string.
struct ACCT_VARIANT {
    std::uint32_t dwType;
    union {
        std::uint32_t dw;
        char16_t* pwsz;
    } Val;
};

class IOlkAccountHelper : public IUnknown {
  public:
    virtual HRESULT PlaceHolder1(void* unused) = 0;
    // The profile's name with its terminator; `count` is the buffer's size in characters on
    // the way in and the name's on the way out.
    virtual HRESULT GetIdentity(char16_t* buffer, unsigned long* count) = 0;
    virtual HRESULT GetMapiSession(IUnknown** session) = 0;
    virtual HRESULT HandsOffSession() = 0;

  protected:
    ~IOlkAccountHelper() = default;
};

class IOlkEnum : public IUnknown {
  public:
    virtual HRESULT GetCount(unsigned long* count) = 0;
    virtual HRESULT Reset() = 0;
    // The next object; S_FALSE with a null object past the last one.
    virtual HRESULT GetNext(IUnknown** object) = 0;
    virtual HRESULT Skip(unsigned long count) = 0;

  protected:
    ~IOlkEnum() = default;
};

class IOlkAccount : public IUnknown {
  public:
    // A string value is the account manager's memory: give it back with FreeMemory.
    virtual HRESULT GetProp(std::uint32_t tag, ACCT_VARIANT* value) = 0;
    virtual HRESULT SetProp(std::uint32_t tag, ACCT_VARIANT* value) = 0;
    virtual HRESULT SaveChanges(unsigned long flags) = 0;
    virtual HRESULT FreeMemory(void* memory) = 0;

  protected:
    ~IOlkAccount() = default;
};

class IOlkAccountManager : public IUnknown {
  public:
    virtual HRESULT Init(IOlkAccountHelper* helper, unsigned long flags) = 0;
    // The accounts of the category (CLSID_OlkMail), of any type when `type` is null.
    virtual HRESULT EnumerateAccounts(const CLSID* category, const CLSID* type, unsigned long flags,
                                      IOlkEnum** accounts) = 0;
    // The first account whose property `tag` has the value.
    virtual HRESULT FindAccount(std::uint32_t tag, ACCT_VARIANT* value, IOlkAccount** account) = 0;
    virtual HRESULT FreeMemory(void* memory) = 0;

  protected:
    ~IOlkAccountManager() = default;
};

}  // namespace platform
