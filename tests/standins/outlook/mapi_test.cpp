// The stand-ins for extended MAPI and Outlook's account manager, as a caller other than the
// wizard's store would meet them.

#include "standins/outlook/mapi/mapi.h"

#include <gtest/gtest.h>

#include "platform/com/com_classes.h"
#include "standins/outlook/accounts/olk_account_manager.h"
#include "stores/outlook/ol_account_helper.h"
#include "tests/stores/outlook/ol_store_test.h"

namespace {

using namespace platform;

// Inherits the store fixture unchanged, which supplies ProfileKey and SetValue for setting up
// profiles.
class Mapi : public OutlookStoreTest {};

}  // namespace

TEST_F(Mapi, LogonNeedsInitialisationAndAProfileKey) {
    SetValue(ProfileKey(u"Main"), u"x", RegistryValue::String(u"y"));
    // The out pointer is seeded non-null so the test shows that a failed logon writes null back.
    IMAPISession* session = reinterpret_cast<IMAPISession*>(1);
    EXPECT_EQ(MAPI_E_NOT_INITIALIZED, MAPILogonEx(0, u"Main", nullptr, 0, &session));
    EXPECT_EQ(nullptr, session);
    ASSERT_EQ(S_OK, MAPIInitialize(nullptr));
    // Profiles exist once their key holds a value; an unknown name and an empty name are both
    // refused after initialisation.
    EXPECT_EQ(MAPI_E_LOGON_FAILED, MAPILogonEx(0, u"Missing", nullptr, 0, &session));
    EXPECT_EQ(MAPI_E_LOGON_FAILED, MAPILogonEx(0, u"", nullptr, 0, &session));
    ASSERT_EQ(S_OK, MAPILogonEx(0, u"main", nullptr, 0, &session)) << "names ignore case";
    // The session keeps the name as the caller spelled it, not as the profile key was written.
    EXPECT_EQ(std::u16string(u"main"), session->ProfileName());
    session->Release();
    MAPIUninitialize();
    // Every MAPIInitialize is paired with MAPIUninitialize, bringing the count back to zero.
    EXPECT_EQ(0, MapiInitializations());
}

TEST_F(Mapi, TheAccountManagerWantsASessionOnTheHelpersProfile) {
    SetValue(ProfileKey(u"Main"), u"x", RegistryValue::String(u"y"));
    SetValue(ProfileKey(u"Other"), u"x", RegistryValue::String(u"y"));
    ASSERT_EQ(S_OK, MAPIInitialize(nullptr));
    IMAPISession* other = nullptr;
    ASSERT_EQ(S_OK, MAPILogonEx(0, u"Other", nullptr, 0, &other));

    IOlkAccountManager* manager = nullptr;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_OlkAccountManager, nullptr, CLSCTX_INPROC_SERVER,
                                     IID_IOlkAccountManager, reinterpret_cast<void**>(&manager)));
    IOlkEnum* accounts = nullptr;
    // Enumerating before a successful Init is refused.
    EXPECT_EQ(E_OLK_NOT_INITIALIZED,
              manager->EnumerateAccounts(&CLSID_OlkMail, nullptr, 0, &accounts));
    // Init is refused when the helper's profile differs from its session's profile, or when the
    // helper has no session.
    auto* mismatched = new CAccountHelper(u"Main", other);
    EXPECT_TRUE(Failed(manager->Init(mismatched, ACCT_INIT_NOSYNCH_MAPI_ACCTS)));
    auto* sessionless = new CAccountHelper(u"Main", nullptr);
    EXPECT_TRUE(Failed(manager->Init(sessionless, ACCT_INIT_NOSYNCH_MAPI_ACCTS)));
    auto* matching = new CAccountHelper(u"Other", other);
    EXPECT_EQ(S_OK, manager->Init(matching, ACCT_INIT_NOSYNCH_MAPI_ACCTS));
    EXPECT_EQ(S_OK, manager->EnumerateAccounts(&CLSID_OlkMail, nullptr, 0, &accounts));
    unsigned long count = 99;
    EXPECT_EQ(S_OK, accounts->GetCount(&count));
    EXPECT_EQ(0u, count);
    accounts->Release();

    // Release returns the remaining count: 0 shows the manager took no reference to the refused
    // helper, 1 that it still holds the accepted one until it is released itself.
    EXPECT_EQ(0u, mismatched->Release()) << "the manager kept no reference to a refused helper";
    EXPECT_EQ(1u, matching->Release()) << "the manager holds the accepted one";

    sessionless->Release();
    manager->Release();
    other->Release();
    MAPIUninitialize();

    // Seeded non-null so the test shows that CoCreateInstance clears the out pointer when the
    // class is not registered.
    void* none = reinterpret_cast<void*>(1);
    const CLSID unknown = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    EXPECT_EQ(REGDB_E_CLASSNOTREG,
              CoCreateInstance(unknown, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &none));
    EXPECT_EQ(nullptr, none);
}
