#pragma once
// The helper through which Outlook's account manager learns the profile to work on and gets
// the MAPI session on it. A COM object: made with new holding one reference, deleted when
// the last reference is given back.

#include "platform/com/counted_unknown.h"
#include "standins/outlook/accounts/olk_interfaces.h"

class CAccountHelper final : public platform::CountedUnknown<platform::IOlkAccountHelper> {
  public:
    // `profileName` may be null or empty: the helper then has no identity. A given session
    // is asked for IUnknown, and the helper keeps that reference.
    CAccountHelper(const char16_t* profileName, platform::IUnknown* session);

    platform::HRESULT QueryInterface(const platform::IID& iid, void** object) override;
    platform::HRESULT PlaceHolder1(void* unused) override;
    platform::HRESULT GetIdentity(char16_t* buffer, unsigned long* count) override;
    platform::HRESULT GetMapiSession(platform::IUnknown** session) override;
    platform::HRESULT HandsOffSession() override;

  private:
    ~CAccountHelper() override;

    platform::IUnknown* session_ = nullptr;
    char16_t* identity_ = nullptr;      // with its terminator
    unsigned long identityLength_ = 0;  // in characters, the terminator included
};
