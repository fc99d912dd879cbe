#include "standins/windows_mail/accounts/mail_account_manager.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/registry/registry.h"
#include "platform/registry/registry_hive.h"
#include "platform/text/text.h"
#include "standins/windows_mail/accounts/mail_account.h"
#include "standins/windows_mail/accounts/mail_account_enumerator.h"
#include "standins/windows_mail/accounts/mail_account_properties.h"
#include "standins/windows_mail/accounts/mail_account_results.h"
#include "tests/support/temp_folder.h"

namespace platform {
namespace {

class MailAccountManager : public testing::Test {
  protected:
    // fork copies this setting into the child processes, so the children of the concurrency test
    // write the same hive file as the parent.
    void SetUp() override { RegistryHive::UseFile(temp_ / "HKEY_CURRENT_USER.reg"); }
    // The manager starts with one reference, so this Release ends it. CountsReferences restores
    // that count before it returns.
    void TearDown() override { manager_->Release(); }

    // Saves a new account with the name and the servers given; the caller releases it.
    IImnAccount* Save(const std::string& name, std::uint32_t serverTag = AP_POP3_SERVER) {
        // The returned account holds one reference.
        IImnAccount* account = nullptr;
        EXPECT_EQ(manager_->CreateAccountObject(ACCT_MAIL, &account), S_OK);
        EXPECT_EQ(account->SetPropSz(AP_ACCOUNT_NAME, name), S_OK);
        EXPECT_EQ(account->SetPropSz(serverTag, "in.example.jp"), S_OK);
        EXPECT_EQ(account->SetPropSz(AP_SMTP_SERVER, "out.example.jp"), S_OK);
        EXPECT_EQ(account->SaveChanges(), S_OK);
        return account;
    }

    // The names of the accounts with a server of the types given, in the order listed.
    std::vector<std::string> Names(std::uint32_t serverTypes) {
        IImnEnumAccounts* accounts = nullptr;
        EXPECT_EQ(manager_->Enumerate(serverTypes, &accounts), S_OK);
        std::vector<std::string> names;
        IImnAccount* account = nullptr;
        HRESULT hr;
        // GetNext gives S_OK and an account until the list is exhausted. Each account is released
        // after its name is read.
        while ((hr = accounts->GetNext(&account)) == S_OK) {
            names.emplace_back();
            EXPECT_EQ(account->GetPropSz(AP_ACCOUNT_NAME, &names.back()), S_OK);
            account->Release();
        }
        // The ending result is checked both as a literal value and as E_ENUM_FINISHED on one more
        // call. The out pointer must then be null, and GetCount must match the number of accounts
        // walked.
        EXPECT_EQ(hr, static_cast<HRESULT>(0x800CCDA9));
        EXPECT_EQ(accounts->GetNext(&account), E_ENUM_FINISHED);
        EXPECT_EQ(account, nullptr);
        unsigned long count = 0;
        EXPECT_EQ(accounts->GetCount(&count), S_OK);
        EXPECT_EQ(count, names.size());
        accounts->Release();
        return names;
    }

    std::string DefaultName() {
        IImnAccount* account = nullptr;
        if (manager_->GetDefaultAccount(ACCT_MAIL, &account) != S_OK) return "<none>";
        std::string name;
        account->GetPropSz(AP_ACCOUNT_NAME, &name);
        account->Release();
        return name;
    }

    const TempFolder temp_;
    // A raw pointer ended by Release in TearDown, never deleted directly.
    IImnAccountManager* manager_ = new IImnAccountManager();
};

TEST_F(MailAccountManager, ListsAccountsByServerTypeInTheOrderSaved) {
    // Init is called only here; the other tests use the manager without it.
    EXPECT_EQ(manager_->Init(), S_OK);
    // Every account saved through Save has an SMTP server, so SRV_SMTP lists all of them. The list
    // is empty before the first save.
    EXPECT_EQ(Names(SRV_SMTP), std::vector<std::string>{});
    Save("pop")->Release();
    Save("imap", AP_IMAP_SERVER)->Release();
    Save("pop2")->Release();
    EXPECT_EQ(Names(SRV_SMTP), (std::vector<std::string>{"pop", "imap", "pop2"}));
    EXPECT_EQ(Names(SRV_POP3), (std::vector<std::string>{"pop", "pop2"}));
    // Server types combine as bits. An account is listed once even when it matches more than one
    // type.
    EXPECT_EQ(Names(SRV_IMAP | SRV_POP3), (std::vector<std::string>{"pop", "imap", "pop2"}));
    EXPECT_EQ(Names(SRV_IMAP), (std::vector<std::string>{"imap"}));
}

TEST_F(MailAccountManager, KeepsEachPropertyAsARegistryValueWithTextInUtf16) {
    // SetPropSz takes code page 932 text, while the registry holds UTF-16. Quotes and a backslash
    // check that the text is stored without escaping.
    IImnAccount* account = Save(ToCodePage932(u"山田 \"太郎\"\\"));
    EXPECT_EQ(account->SetPropDw(AP_SMTP_PORT, 587), S_OK);
    EXPECT_EQ(account->SetPropSz(AP_POP3_PASSWORD, "pa\tss"), S_OK);
    EXPECT_EQ(account->SaveChanges(), S_OK);
    account->Release();

    HKEY key = nullptr;
    ASSERT_EQ(
        RegOpenKeyExW(HKEY_CURRENT_USER,
                      u"Software\\Microsoft\\Internet Account Manager\\Accounts\\00000001", &key),
        ERROR_SUCCESS);
    std::vector<std::pair<std::u16string, RegistryValue>> values;
    std::u16string name;
    RegistryValue value;
    // The index is the number of values read so far, so values are fetched as 0, 1, 2... until the
    // call fails.
    while (RegEnumValueW(key, values.size(), &name, &value) == ERROR_SUCCESS) {
        values.emplace_back(name, value);
    }
    RegCloseKey(key);
    // The first account saved gets key 00000001. Its values appear in the order they were first
    // set: the three from Save, then the port and the password. The port is stored as a DWORD.
    EXPECT_EQ(values, (std::vector<std::pair<std::u16string, RegistryValue>>{
                          {u"Account Name", RegistryValue::String(u"山田 \"太郎\"\\")},
                          {u"POP3 Server", RegistryValue::String(u"in.example.jp")},
                          {u"SMTP Server", RegistryValue::String(u"out.example.jp")},
                          {u"SMTP Port", RegistryValue::Dword(587)},
                          {u"POP3 Password", RegistryValue::String(u"pa\tss")},
                      }));
}

TEST_F(MailAccountManager, RefusesWhatItCannotKeep) {
    IImnAccount* account = Save("taro");
    std::string text;
    std::uint32_t number = 0;
    IImnAccount* none = nullptr;
    // Each call runs once, in order, while the array is initialised. Its result is then compared
    // in the loop below.
    const struct {
        const char* what;
        HRESULT result;
        HRESULT expected;
    } cases[] = {
        {"text of a number", account->GetPropSz(AP_SMTP_PORT, &text), E_INVALIDARG},
        {"number of a text", account->GetPropDw(AP_SMTP_SERVER, &number), E_INVALIDARG},
        {"unknown text", account->GetPropSz(0x7FFF03F0, &text), E_INVALIDARG},
        {"unset text", account->GetPropSz(AP_SMTP_DISPLAY_NAME, &text), E_NO_PROPERTY_DATA},
        {"unset number", account->GetPropDw(AP_POP3_PORT, &number), E_NO_PROPERTY_DATA},
        {"set a number as text", account->SetPropSz(AP_POP3_PORT, "110"), E_INVALIDARG},
        {"set a text as number", account->SetPropDw(AP_POP3_SERVER, 1), E_INVALIDARG},
        {"set an unknown number", account->SetPropDw(0x7FFF03E9, 1), E_INVALIDARG},
        {"a lone lead byte", account->SetPropSz(AP_POP3_SERVER, "a\x81"), E_INVALIDARG},
        {"a byte of no character", account->SetPropSz(AP_POP3_SERVER, "\xFF"), E_INVALIDARG},
        {"a NUL", account->SetPropSz(AP_POP3_SERVER, std::string("a\0b", 3)), E_INVALIDARG},
        {"find by a number", manager_->FindAccount(AP_SMTP_PORT, "1", &none), E_INVALIDARG},
        {"a news account", manager_->CreateAccountObject(0, &none), E_INVALIDARG},
    };
    for (const auto& c : cases) EXPECT_EQ(c.result, c.expected) << c.what;
    // The refused FindAccount and CreateAccountObject leave the out pointer null.
    EXPECT_EQ(none, nullptr);
    account->Release();
    EXPECT_EQ(Names(SRV_SMTP), std::vector<std::string>{"taro"});
}

TEST_F(MailAccountManager, FindsAccountsByTextWithoutRegardToCase) {
    Save("Taro")->Release();
    // Half-width katakana and kanji are included to check that case folding leaves non-Latin text
    // to compare exactly.
    Save(ToCodePage932(u"ｶﾅ山田"))->Release();
    IImnAccount* account = nullptr;
    for (const char16_t* name : {u"TARO", u"taro", u"ｶﾅ山田"}) {
        EXPECT_EQ(manager_->FindAccount(AP_ACCOUNT_NAME, ToCodePage932(name), &account), S_OK);
        ASSERT_NE(account, nullptr);
        // A Release count of 0 shows that FindAccount hands the caller the only reference.
        EXPECT_EQ(account->Release(), 0u);
    }
    // The whole value must match; "tar" is not enough to find "Taro".
    EXPECT_EQ(manager_->FindAccount(AP_ACCOUNT_NAME, "tar", &account), E_ACCOUNT_NOT_FOUND);
    // The case-insensitive match also applies to server values, not only to names.
    EXPECT_EQ(manager_->FindAccount(AP_SMTP_SERVER, "OUT.example.jp", &account), S_OK);
    std::string name;
    EXPECT_EQ(account->GetPropSz(AP_ACCOUNT_NAME, &name), S_OK);
    EXPECT_EQ(name, "Taro");
    account->Release();
}

TEST_F(MailAccountManager, AccountNamesAreUniqueWithoutRegardToCase) {
    IImnAccount* taro = Save("taro");
    IImnAccount* other = nullptr;
    ASSERT_EQ(manager_->CreateAccountObject(ACCT_MAIL, &other), S_OK);
    // A missing name and an empty name are both refused with E_NO_ACCOUNT_NAME.
    EXPECT_EQ(other->SaveChanges(), E_NO_ACCOUNT_NAME);
    other->SetPropSz(AP_ACCOUNT_NAME, "");
    EXPECT_EQ(other->SaveChanges(), E_NO_ACCOUNT_NAME);
    other->SetPropSz(AP_ACCOUNT_NAME, "TARO");
    EXPECT_EQ(other->SaveChanges(), E_DUPLICATE_ACCOUNT_NAME);
    // An account that was never saved has no key, so marking it default fails with
    // ERROR_FILE_NOT_FOUND as an HRESULT.
    EXPECT_EQ(other->SetAsDefault(), HResultFromWin32(ERROR_FILE_NOT_FOUND));
    other->Release();

    // The duplicate check skips the account being saved, so renaming it to its own name in another
    // case succeeds.
    taro->SetPropSz(AP_ACCOUNT_NAME, "TARO");  // its own name in another case
    EXPECT_EQ(taro->SaveChanges(), S_OK);
    taro->Release();
    EXPECT_EQ(Names(SRV_SMTP), std::vector<std::string>{"TARO"});
}

TEST_F(MailAccountManager, SavesOnlyWhatChangedAndNotAnAccountDeletedMeanwhile) {
    IImnAccount* mine = Save("taro");
    IImnAccount* theirs = nullptr;
    ASSERT_EQ(manager_->FindAccount(AP_ACCOUNT_NAME, "taro", &theirs), S_OK);
    theirs->SetPropSz(AP_SMTP_SERVER, "theirs.example.jp");
    ASSERT_EQ(theirs->SaveChanges(), S_OK);
    // Two objects for the same account each change a different property. Since only changed values
    // are written, mine's save keeps theirs' SMTP server.
    mine->SetPropSz(AP_POP3_SERVER, "mine.example.jp");
    ASSERT_EQ(mine->SaveChanges(), S_OK);

    IImnAccount* saved = nullptr;
    ASSERT_EQ(manager_->FindAccount(AP_ACCOUNT_NAME, "taro", &saved), S_OK);
    std::string pop, smtp;
    saved->GetPropSz(AP_POP3_SERVER, &pop);
    saved->GetPropSz(AP_SMTP_SERVER, &smtp);
    EXPECT_EQ(pop + " " + smtp, "mine.example.jp theirs.example.jp");
    saved->Release();

    // Once the key is deleted, every object for that account fails. That includes mine, which
    // never called Delete.
    ASSERT_EQ(theirs->Delete(), S_OK);
    EXPECT_EQ(theirs->Delete(), HResultFromWin32(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(theirs->SaveChanges(), HResultFromWin32(ERROR_KEY_DELETED));
    mine->SetPropSz(AP_POP3_SERVER, "again.example.jp");
    EXPECT_EQ(mine->SaveChanges(), HResultFromWin32(ERROR_KEY_DELETED));
    EXPECT_EQ(mine->SetAsDefault(), HResultFromWin32(ERROR_KEY_DELETED));
    mine->Release();
    theirs->Release();
    EXPECT_EQ(Names(SRV_SMTP), std::vector<std::string>{});
}

TEST_F(MailAccountManager, MarksOneDefaultAccountUntilItIsDeleted) {
    EXPECT_EQ(DefaultName(), "<none>");
    IImnAccount* taro = Save("taro");
    IImnAccount* jiro = Save("jiro");
    // Marking another account default moves the single mark. Deleting the non-default taro keeps
    // jiro, and deleting jiro leaves no default.
    EXPECT_EQ(taro->SetAsDefault(), S_OK);
    EXPECT_EQ(DefaultName(), "taro");
    EXPECT_EQ(jiro->SetAsDefault(), S_OK);
    EXPECT_EQ(DefaultName(), "jiro");
    EXPECT_EQ(taro->Delete(), S_OK);
    EXPECT_EQ(DefaultName(), "jiro");
    EXPECT_EQ(jiro->Delete(), S_OK);
    EXPECT_EQ(DefaultName(), "<none>");
    taro->Release();
    jiro->Release();
}

TEST_F(MailAccountManager, CountsReferences) {
    IImnAccount* account = Save("taro");
    // Save hands back one reference, so the first AddRef gives 2.
    EXPECT_EQ(account->AddRef(), 2u);
    EXPECT_EQ(account->Release(), 1u);
    EXPECT_EQ(account->Release(), 0u);
    // The manager also starts at 1. This leaves it at 1 for TearDown's Release.
    EXPECT_EQ(manager_->AddRef(), 2u);
    EXPECT_EQ(manager_->Release(), 1u);
}

// Each process saves its own accounts into the shared hive at the same time.
TEST_F(MailAccountManager, ProcessesSavingAtOnceEachGetAnAccountOfTheirOwn) {
    std::vector<pid_t> children;
    // Four children each save five accounts: child 2 saves p20 to p24.
    for (int child = 0; child < 4; ++child) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            IImnAccountManager* manager = new IImnAccountManager();
            bool saved = true;
            for (int i = 0; i < 5; ++i) {
                IImnAccount* account = nullptr;
                manager->CreateAccountObject(ACCT_MAIL, &account);
                account->SetPropSz(AP_ACCOUNT_NAME, "p" + std::to_string(child * 10 + i));
                account->SetPropSz(AP_SMTP_SERVER, "out");
                // Once a save fails, saved stays false, and the exit status reports it to the
                // parent.
                saved = saved && account->SaveChanges() == S_OK;
                account->Release();
            }
            manager->Release();
            ::_exit(saved ? 0 : 1);
        }
        children.push_back(pid);
    }
    for (const pid_t pid : children) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::vector<std::string> names = Names(SRV_SMTP);
    // Saves from the processes interleave unpredictably, so both lists are sorted before
    // comparing. The sort is by string, so "p10" precedes "p2" on both sides.
    std::ranges::sort(names);
    std::vector<std::string> expected;
    // n runs over 0..34 and keeps only n % 10 < 5. That gives p0-p4, p10-p14, p20-p24 and p30-p34,
    // the twenty names the four children save.
    for (int n = 0; n < 35; ++n) {
        if (n % 10 < 5) expected.push_back("p" + std::to_string(n));
    }
    std::ranges::sort(expected);
    EXPECT_EQ(names, expected);
}

}  // namespace
}  // namespace platform
