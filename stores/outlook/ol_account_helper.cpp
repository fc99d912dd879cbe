/*
 * Gives the account manager its helper object. The helper holds a copy of the profile name with
 * its terminator and an IUnknown reference to the session, and the destructor frees both.
 * GetIdentity follows the query-size-then-copy pattern, and GetMapiSession asks the kept session
 * for IMAPISession.
 */
#include "stores/outlook/ol_account_helper.h"

#include <algorithm>

#include "standins/outlook/mapi/mapi.h"

using namespace platform;

CAccountHelper::CAccountHelper(const char16_t* profileName, IUnknown* session) {
    if (profileName != nullptr && *profileName != u'\0') {
        const std::size_t length = std::char_traits<char16_t>::length(profileName) + 1;
        identity_ = new char16_t[length];
        std::copy_n(profileName, length, identity_);
        identityLength_ = static_cast<unsigned long>(length);
    }
    if (session != nullptr) {
        void* unknown = nullptr;
        // Only a successful query is kept; otherwise the helper has no session and GetMapiSession
        // returns E_NOTIMPL.
        if (!Failed(session->QueryInterface(IID_IUnknown, &unknown))) {
            session_ = static_cast<IUnknown*>(unknown);
        }
    }
}

CAccountHelper::~CAccountHelper() {
    if (session_ != nullptr) session_->Release();
    delete[] identity_;
}

HRESULT CAccountHelper::QueryInterface(const IID& iid, void** object) {
    return Answer(iid, IID_IOlkAccountHelper, object);
}

HRESULT CAccountHelper::PlaceHolder1(void*) { return E_NOTIMPL; }

HRESULT CAccountHelper::GetIdentity(char16_t* buffer, unsigned long* count) {
    if (count == nullptr || identity_ == nullptr) return E_INVALIDARG;
    // If the count is too small, the needed length goes back with E_OUTOFMEMORY. For example, a
    // count of 0 for the profile "Main" returns 5, so a caller can query, allocate and call again.
    if (*count < identityLength_) {
        *count = identityLength_;
        return E_OUTOFMEMORY;
    }
    if (buffer == nullptr) return E_INVALIDARG;
    std::copy_n(identity_, identityLength_, buffer);
    *count = identityLength_;
    return S_OK;
}

HRESULT CAccountHelper::GetMapiSession(IUnknown** session) {
    if (session == nullptr) return E_INVALIDARG;
    if (session_ == nullptr) return E_NOTIMPL;
    return session_->QueryInterface(IID_IMAPISession, reinterpret_cast<void**>(session));
}

HRESULT CAccountHelper::HandsOffSession() { return E_NOTIMPL; }
