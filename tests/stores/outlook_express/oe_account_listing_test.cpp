// What COEAccountManager::EnumAccounts lists.

#include <ostream>

#include "platform/text/text.h"
#include "stores/store_results.h"
#include "tests/stores/outlook_express/oe_store_test.h"

namespace {

// Flattens one listed account into plain fields, so a whole listing can be compared with the
// defaulted ==.
struct Listed {
    std::u16string name, email, smtpServer, popServer, popUserName, password, displayName;
    int leaveOnServer;
    std::uintptr_t accountId;
    bool operator==(const Listed&) const = default;
};

// The fields are printed joined by "|", so a mismatch shows every field.
void PrintTo(const Listed& l, std::ostream* out) {
    *out << platform::ToUtf8(l.name + u"|" + l.email + u"|" + l.smtpServer + u"|" + l.popServer +
                             u"|" + l.popUserName + u"|" + l.password + u"|" + l.displayName)
         << "|" << l.leaveOnServer << "|" << l.accountId;
}

std::vector<Listed> Listing(const CSmtpAccountList& list) {
    std::vector<Listed> listed;
    for (const auto& a : list) {
        listed.push_back({a->name, a->email, a->smtpServer, a->popServer, a->popUserName,
                          a->password, a->displayName, a->leaveOnServer, a->accountId});
    }
    return listed;
}

// The result is STORE_EMPTY both for a new store and after creating and deleting an account, so
// deletion leaves nothing that gets listed.
TEST_F(OEStore, AnEmptyStoreListsNothing) {
    CSmtpAccountList list;
    EXPECT_EQ(store_.EnumAccounts(list), STORE_EMPTY);
    EXPECT_TRUE(list.empty());

    ASSERT_EQ(store_.CreateAccount(Settings(), false), STORE_OK);
    ASSERT_EQ(store_.DeleteAccount(u"taro"), STORE_OK);
    EXPECT_EQ(store_.EnumAccounts(list), STORE_EMPTY);
    EXPECT_TRUE(list.empty());
}

// EnumAccounts appends to the list. The entry already held stays first with its id 7, and then
// accounts follow in the order created, each with accountId 0. The IMAP account lists an empty
// POP3 server, user name and password. The companion appears as "oldtaro" on server
// "oldmx1.example.jp".
TEST_F(OEStore, ListsEveryAccountInTheOrderCreatedAfterWhatTheListHeld) {
    NewAccountSettings imap = Settings(INCOMING_IMAP);
    imap.accountName = u"imap";
    imap.leaveOnServer = 0;
    ASSERT_EQ(store_.CreateAccount(Settings(), true), STORE_OK);
    ASSERT_EQ(store_.CreateAccount(imap, false), STORE_OK);
    ASSERT_EQ(store_.CreateOldAccount(Settings(), false), STORE_OK);

    CSmtpAccountList list;
    list.push_back(std::make_unique<CSmtpAccount>(u"held", u"", 7));
    EXPECT_EQ(store_.EnumAccounts(list), STORE_OK);
    EXPECT_EQ(
        Listing(list),
        (std::vector<Listed>{
            {u"held", u"", u"", u"", u"", u"", u"", 0, 7},
            {u"taro", u"taro@example.jp", u"smtp.example.jp", u"mx1.example.jp", u"taro.y",
             u"secret", u"山田 太郎", 1, 0},
            {u"imap", u"taro@example.jp", u"smtp.example.jp", u"", u"", u"", u"山田 太郎", 0, 0},
            {u"oldtaro", u"taro@example.jp", u"smtp.example.jp", u"oldmx1.example.jp", u"taro.y",
             u"secret", u"山田 太郎", 1, 0},
        }));
}

// Another program sharing the hive may keep accounts the store did not write.
TEST_F(OEStore, ListsOnlyAccountsWithAnOutgoingServer) {
    using namespace platform;
    // Both keys are written in one Change. The first has only a name and the second only an SMTP
    // server. Only the second is listed, with every other field empty and leaveOnServer 0.
    ASSERT_EQ(RegistryHive::Current()->Change([&](RegistryTree& tree) {
        tree.Create(std::u16string(kAccounts) + u"\\00000001")
            .SetValue(u"Account Name", RegistryValue::String(u"news"));
        tree.Create(std::u16string(kAccounts) + u"\\00000002")
            .SetValue(u"SMTP Server", RegistryValue::String(u"smtp.example.jp"));
        return ERROR_SUCCESS;
    }),
              ERROR_SUCCESS);
    CSmtpAccountList list;
    EXPECT_EQ(store_.EnumAccounts(list), STORE_OK);
    EXPECT_EQ(Listing(list),
              (std::vector<Listed>{{u"", u"", u"smtp.example.jp", u"", u"", u"", u"", 0, 0}}));
}

}  // namespace
