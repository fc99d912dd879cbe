// The helper that hands Outlook's account manager the profile and the MAPI session.

#include "stores/outlook/ol_account_helper.h"

#include <gtest/gtest.h>

#include "standins/outlook/mapi/mapi.h"

namespace {

using namespace platform;

// A session that counts its references and answers for IUnknown and IMAPISession.
class CountedSession final : public IMAPISession {
  public:
    HRESULT QueryInterface(const IID& iid, void** object) override {
        if (iid == IID_IUnknown || iid == IID_IMAPISession) {
            ++references;
            *object = static_cast<IMAPISession*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    unsigned long AddRef() override { return ++references; }
    unsigned long Release() override { return --references; }
    const char16_t* ProfileName() const override { return u"Outlook"; }
    unsigned long references = 1;
};

}  // namespace

// The helper is created with one reference, so the final Release returning 0 shows that none of
// the failed or successful calls kept an extra reference.
TEST(AccountHelper, GetIdentityAsksForRoomAndThenCopiesTheNameWithItsTerminator) {
    auto* helper = new CAccountHelper(u"Outlook", nullptr);
    // The 'x' fill makes any partial copy visible, and the tenth and later elements stay zero.
    char16_t buffer[16] = {u'x', u'x', u'x', u'x', u'x', u'x', u'x', u'x', u'x'};
    // Count is in char16_t units: "Outlook" is 7 characters plus its terminator, so the helper
    // needs 8 and reports 8 back in count without copying anything.
    unsigned long count = 3;
    EXPECT_EQ(E_OUTOFMEMORY, helper->GetIdentity(buffer, &count));
    EXPECT_EQ(static_cast<HRESULT>(0x8007000E), E_OUTOFMEMORY);
    EXPECT_EQ(8u, count);
    EXPECT_EQ(u'x', buffer[0]) << "nothing copied";
    count = 7;  // room for the name without its terminator
    // Seven is still refused because the terminator must fit as well.
    EXPECT_EQ(E_OUTOFMEMORY, helper->GetIdentity(buffer, &count));
    EXPECT_EQ(8u, count);
    // Count now holds the 8 the previous call reported, so a caller that retries with the reported
    // size succeeds.
    EXPECT_EQ(S_OK, helper->GetIdentity(buffer, &count));
    EXPECT_EQ(8u, count);
    // Nine characters are compared so that the untouched 'x' after the terminator shows that
    // exactly eight were written.
    EXPECT_EQ(std::u16string(u"Outlook\0x", 9), std::u16string(buffer, 9));
    EXPECT_EQ(E_INVALIDARG, helper->GetIdentity(buffer, nullptr));
    EXPECT_EQ(0u, helper->Release());

    // A null name and an empty name are both refused as no identity, even with room for 16
    // characters.
    for (const char16_t* none : {static_cast<const char16_t*>(nullptr), u""}) {
        auto* nameless = new CAccountHelper(none, nullptr);
        count = 16;
        EXPECT_EQ(E_INVALIDARG, nameless->GetIdentity(buffer, &count));
        nameless->Release();
    }
}

TEST(AccountHelper, AnswersForItsTwoInterfacesAndCountsReferences) {
    auto* helper = new CAccountHelper(u"P", nullptr);
    // The out pointer starts non-null so that a failed query has to clear it.
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(S_OK, helper->QueryInterface(IID_IOlkAccountHelper, &object));
    EXPECT_EQ(static_cast<IOlkAccountHelper*>(helper), object);
    EXPECT_EQ(S_OK, helper->QueryInterface(IID_IUnknown, &object));
    EXPECT_EQ(static_cast<IOlkAccountHelper*>(helper), object);
    // The helper refuses the session interface too, although it can hand a session out through
    // GetMapiSession.
    for (const IID& other : {IID_IMAPISession, IID_IOlkAccount, IID_IOlkAccountManager}) {
        object = reinterpret_cast<void*>(1);
        EXPECT_EQ(E_NOINTERFACE, helper->QueryInterface(other, &object));
        EXPECT_EQ(nullptr, object);
    }
    // One reference from construction plus one from each of the two successful queries makes 3, so
    // AddRef returns 4.
    EXPECT_EQ(4u, helper->AddRef());
    EXPECT_EQ(3u, helper->Release());
    EXPECT_EQ(E_NOTIMPL, helper->PlaceHolder1(nullptr));
    EXPECT_EQ(E_NOTIMPL, helper->HandsOffSession());
    // The two Releases take the count from 3 to 1, and the last one takes it to 0.
    helper->Release();
    helper->Release();
    EXPECT_EQ(0u, helper->Release());
}

TEST(AccountHelper, HandsOutTheSessionItHoldsAndGivesItBackWhenDeleted) {
    CountedSession session;
    auto* helper = new CAccountHelper(u"Outlook", &session);
    EXPECT_EQ(2u, session.references) << "the helper keeps one reference";
    // A null out pointer is refused before any reference is taken.
    EXPECT_EQ(E_INVALIDARG, helper->GetMapiSession(nullptr));
    IUnknown* given = nullptr;
    EXPECT_EQ(S_OK, helper->GetMapiSession(&given));
    EXPECT_EQ(static_cast<IUnknown*>(static_cast<IMAPISession*>(&session)), given);
    // Handing the session out adds a reference that the caller must give back.
    EXPECT_EQ(3u, session.references);
    given->Release();
    helper->Release();
    // After the caller's Release and the helper's destruction, only the test's own reference is
    // left.
    EXPECT_EQ(1u, session.references);

    auto* sessionless = new CAccountHelper(u"Outlook", nullptr);
    given = nullptr;
    // Without a session the call reports E_NOTIMPL instead of handing out null.
    EXPECT_EQ(E_NOTIMPL, sessionless->GetMapiSession(&given));
    sessionless->Release();
}
