// The Outlook store: logging on to the default profile, listing its accounts through the
// account manager, saving an address, and replacing the profile.

#include "stores/outlook/ol_account_manager.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>
#include <vector>

#include "platform/com/com_classes.h"
#include "platform/com/counted_unknown.h"
#include "platform/files/windows_paths.h"
#include "platform/text/text.h"
#include "standins/outlook/accounts/olk_account_manager.h"
#include "standins/outlook/mapi/mapi.h"
#include "stores/outlook/ol_profile_registry.h"
#include "stores/store_results.h"
#include "tests/stores/outlook/ol_store_test.h"
#include "tests/support/test_windows_environment.h"

namespace {

using namespace platform;
namespace fs = std::filesystem;

constexpr char16_t kOutlook[] = u"C:\\Program Files\\Microsoft Office\\Office12\\Outlook.exe";

// Keeps the list's order so that tests compare the order the store lists accounts in, not just the
// set.
std::vector<std::u16string> Names(const CSmtpAccountList& list) {
    std::vector<std::u16string> names;
    for (const auto& a : list) names.push_back(a->name);
    return names;
}

class OutlookStore : public OutlookStoreTest {
  protected:
    // The environment is emptied before the base set-up, and MAPI must be uninitialized at the
    // start, so every later initialization count is measured from zero.
    void SetUp() override {
        EmptyTestWindowsEnvironment();
        OutlookStoreTest::SetUp();
        ASSERT_EQ(0, MapiInitializations());
    }
    // Every string an account object hands out has to be freed through its own FreeMemory by the
    // end of each test.
    void TearDown() override { EXPECT_EQ(0, OutlookStringsHandedOut()) << "strings not freed"; }

    // An Outlook.exe that writes its parameters into a file beside it.
    static fs::path InstallRecordingOutlook() {
        // The script writes its arguments to started.tmp and then renames it to started, so a
        // reader polling for started never sees a half-written file.
        const fs::path program = HostPath(kOutlook);
        fs::create_directories(program.parent_path());
        std::ofstream(program)
            << "#!/bin/sh\nprintf '%s' \"$*\" > \"$(dirname \"$0\")/started.tmp\"\n"
               "mv \"$(dirname \"$0\")/started.tmp\" \"$(dirname \"$0\")/started\"\n";
        // owner_all includes the execute bit, which the store needs to start the script.
        fs::permissions(program, fs::perms::owner_all);
        return program.parent_path() / "started";
    }

    static std::string WaitForFile(const fs::path& file) {
        // Polls every 10 ms for up to 10 seconds. If the file never appears, the stream fails to
        // open and the result is an empty string.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!fs::exists(file) && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    static void RemoveAccountKey(const std::u16string& profile, const std::u16string& id) {
        // An ASSERT inside a void helper ends only the helper, not the calling test.
        ASSERT_EQ(ERROR_SUCCESS, RegDeleteKeyW(HKEY_CURRENT_USER, AccountKey(profile, id)));
    }

    // Stands in for Outlook's import: once the program has been started, the profile's
    // account key appears.
    static std::thread ImportWhenStarted(fs::path started, std::u16string profile) {
        // The path and profile are captured by value, so the thread does not depend on the
        // caller's locals. An empty read means the program was never started, and then no account
        // key is added.
        return std::thread([started, profile] {
            if (WaitForFile(started).empty()) return;
            AddAccount(profile, {u"00000001", u"New", u"new@tk.kelnet.test", u"pop"});
        });
    }

    static NewAccountSettings Settings() {
        NewAccountSettings s;
        // Every value can be stored in the profile file's encoding, so tests make a refused
        // variant by changing a single field.
        s.accountName = s.email = u"new@tk.kelnet.test";
        s.displayName = u"新しい人";
        s.popServer = u"pop.tk.kelnet.test";
        s.smtpServer = u"smtp.tk.kelnet.test";
        s.userName = u"new";
        s.password = u"pw";
        s.smtpAuth = 1;
        return s;
    }
};

}  // namespace

TEST_F(OutlookStore, WithoutADefaultProfileMapiIsNeverStartedAndNothingIsListed) {
    // An account key exists, but without a default profile the store must neither start MAPI nor
    // read that key.
    AddAccount(u"Outlook", {u"00000001", u"A", u"a@x", u"pop.x"});
    COLAccountManager store(kOutlook);
    EXPECT_FALSE(store.ProfileFound());
    // The profile name still reads "Outlook" when no default profile is set.
    EXPECT_EQ(u"Outlook", store.ProfileName());
    EXPECT_EQ(0, MapiInitializations());
    CSmtpAccountList list;
    EXPECT_EQ(STORE_OK, store.EnumAccounts(list));
    EXPECT_TRUE(list.empty());
    EXPECT_FALSE(store.AccountExists(u"A"));
    // DeleteProfile does nothing without a default, which leaves the existing profile key in
    // place.
    store.DeleteProfile();
    EXPECT_TRUE(KeyExists(ProfileKey(u"Outlook"))) << "nothing is deleted without a default";
}

TEST_F(OutlookStore, ListsTheDefaultProfilesAccountsInOrderWithTheirIds) {
    // Accounts are added out of id order, one key is not a number, and another profile holds an
    // account that must not be listed.
    SetDefaultProfile(u"仕事");
    AddAccount(u"仕事", {u"00000002", u"Second", u"b@x.jp", u"imap.x.jp"});
    AddAccount(u"仕事", {u"00000001", u"First", u"a@x.jp", u"pop.x.jp"});
    AddAccount(u"仕事", {u"custom", u"NoId", u"c@x.jp", u"pop.c.jp"});
    AddAccount(u"Other", {u"00000009", u"Elsewhere", u"o@x.jp", u"pop.o.jp"});
    COLAccountManager store(kOutlook);
    EXPECT_TRUE(store.Ready());
    // The exact combination of logon flags the store passes is pinned as a single value.
    EXPECT_EQ(0x80008033u, LastMapiLogonFlags());
    // AccountExists answers from the last listing, so nothing exists before EnumAccounts has run.
    EXPECT_FALSE(store.AccountExists(u"First")) << "before any listing";

    CSmtpAccountList list;
    EXPECT_EQ(STORE_OK, store.EnumAccounts(list));
    // The accounts come out as First, Second, NoId rather than in the order they were added, and
    // the other profile's account is absent.
    ASSERT_EQ((std::vector<std::u16string>{u"First", u"Second", u"NoId"}), Names(list));
    EXPECT_EQ(1u, list[0]->accountId);
    EXPECT_EQ(u"a@x.jp", list[0]->email);
    EXPECT_EQ(u"pop.x.jp", list[0]->popServer);
    EXPECT_EQ(2u, list[1]->accountId);
    // The key "custom" yields no numeric id, so the account is listed with id 0 instead of being
    // dropped.
    EXPECT_EQ(0u, list[2]->accountId) << "an account whose id cannot be read";
    // A listing fills only the name, address, incoming server and id. Every other field stays
    // empty or zero.
    for (const auto& a : list) {
        EXPECT_EQ(u"", a->smtpServer);
        EXPECT_EQ(u"", a->popUserName);
        EXPECT_EQ(u"", a->password);
        EXPECT_EQ(u"", a->displayName);
        EXPECT_EQ(0, a->leaveOnServer);
    }
    EXPECT_TRUE(store.AccountExists(u"Second"));
    EXPECT_FALSE(store.AccountExists(u"Elsewhere"));
    EXPECT_EQ(STORE_OK, store.DeleteAccount(u"First"));
    // An account that belongs to another profile was never listed, so it cannot be deleted.
    EXPECT_EQ(STORE_NOT_FOUND, store.DeleteAccount(u"Elsewhere"));

    // A second listing forgets the first one's accounts.
    ASSERT_EQ(ERROR_SUCCESS,
              DeleteKeyTree(HKEY_CURRENT_USER, AccountKey(u"仕事", u"00000001").c_str()));
    CSmtpAccountList again;
    store.EnumAccounts(again);
    EXPECT_EQ((std::vector<std::u16string>{u"Second", u"NoId"}), Names(again));
    // The new listing replaces the old one entirely, so an account missing from it stops existing
    // even though the first listing held it.
    EXPECT_FALSE(store.AccountExists(u"First"));

    // Close undoes the single MAPI initialization made by the constructor, taking the count from 1
    // back to 0.
    EXPECT_EQ(1, MapiInitializations());
    store.Close();
    EXPECT_EQ(0, MapiInitializations());
    EXPECT_FALSE(store.Ready());
    EXPECT_EQ(STORE_NOT_FOUND, store.DeleteAccount(u"Second")) << "no account manager after Close";
}

TEST_F(OutlookStore, AFailedLogonEndsMapiAtOnceAndListsNothing) {
    SetDefaultProfile(u"Gone");  // names a profile without a key
    COLAccountManager store(kOutlook);
    // The default profile is found by name even though logging on to it fails.
    EXPECT_TRUE(store.ProfileFound());
    EXPECT_FALSE(store.Ready());
    // The failed logon uninitializes MAPI straight away instead of leaving it for Close.
    EXPECT_EQ(0, MapiInitializations());
    CSmtpAccountList list;
    store.EnumAccounts(list);
    EXPECT_TRUE(list.empty());
}

TEST_F(OutlookStore, SetEmailAddressSavesByIdAndRefusesKeysThatAreNotNumbers) {
    SetDefaultProfile(u"Outlook");
    AddAccount(u"Outlook", {u"00000007", u"A", u"old@x.jp", u"pop.x.jp"});
    COLAccountManager store(kOutlook);
    // Only decimal ids above zero are accepted. Zero, letters, an empty key and a mixed key are
    // refused with the address left unchanged.
    for (const char16_t* key : {u"0", u"abc", u"", u"x7"}) {
        EXPECT_EQ(STORE_NOT_FOUND, store.SetEmailAddress(key, u"no@x.jp")) << ToUtf8(key);
    }
    EXPECT_EQ(u"old@x.jp", Text(AccountKey(u"Outlook", u"00000007"), kEmailValue));
    // Key "7" reaches the account stored under the eight-digit key 00000007.
    EXPECT_EQ(STORE_OK, store.SetEmailAddress(u"7", u"新@x.jp"));
    EXPECT_EQ(u"新@x.jp", Text(AccountKey(u"Outlook", u"00000007"), kEmailValue));
    // A well-formed id with no account is reported as STORE_NO_SUCH_ACCOUNT, which differs from
    // the STORE_NOT_FOUND given for a malformed key.
    EXPECT_EQ(STORE_NO_SUCH_ACCOUNT, store.SetEmailAddress(u"8", u"none@x.jp"));

    // An account whose key has gone since the listing cannot be saved.
    RemoveAccountKey(u"Outlook", u"00000007");
    // The account key is looked up when saving, not taken from the earlier listing.
    EXPECT_EQ(STORE_NO_SUCH_ACCOUNT, store.SetEmailAddress(u"7", u"gone@x.jp"));

    store.Close();
    // A closed store and one that never connected, because the default profile name is empty, both
    // report STORE_FAILED.
    EXPECT_EQ(STORE_FAILED, store.SetEmailAddress(u"7", u"closed@x.jp")) << "not connected";
    SetDefaultProfile(u"");
    COLAccountManager unconnected(kOutlook);
    EXPECT_EQ(STORE_FAILED, unconnected.SetEmailAddress(u"7", u"none@x.jp"));
}

namespace {

// An account manager of the test's making whose enumeration yields what it is given.
class ScriptedObject final : public CountedUnknown<IOlkAccount> {
  public:
    ScriptedObject(bool isAccount, std::u16string name) : isAccount_(isAccount), name_(name) {}
    // Something that is not an account answers for IUnknown alone.
    HRESULT QueryInterface(const IID& iid, void** object) override {
        return Answer(iid, isAccount_ ? IID_IOlkAccount : IID_IUnknown, object);
    }
    HRESULT GetProp(std::uint32_t tag, ACCT_VARIANT* value) override {
        // Only the name property is served, and every other tag reports E_ACCT_NOT_FOUND.
        if (tag != PROP_ACCT_NAME) return E_ACCT_NOT_FOUND;
        value->dwType = PT_UNICODE;
        // Each name is a fresh array counted in handedOut, and FreeMemory uncounts it, so a count
        // of zero shows every name was given back through this object.
        value->Val.pwsz = new char16_t[name_.size() + 1];
        std::copy_n(name_.c_str(), name_.size() + 1, value->Val.pwsz);
        ++handedOut;
        return S_OK;
    }
    HRESULT SetProp(std::uint32_t, ACCT_VARIANT*) override { return E_NOTIMPL; }
    HRESULT SaveChanges(unsigned long) override { return E_NOTIMPL; }
    HRESULT FreeMemory(void* memory) override {
        delete[] static_cast<char16_t*>(memory);
        --handedOut;
        return S_OK;
    }
    static inline int handedOut = 0;

  private:
    bool isAccount_;
    std::u16string name_;
};

class ScriptedEnum final : public CountedUnknown<IOlkEnum> {
  public:
    HRESULT QueryInterface(const IID&, void**) override { return E_NOINTERFACE; }
    // Reports four items, matching the four calls the script needs to reach Last once.
    HRESULT GetCount(unsigned long* count) override {
        *count = 4;
        return S_OK;
    }
    HRESULT Reset() override {
        next_ = 0;
        return S_OK;
    }
    HRESULT GetNext(IUnknown** object) override {
        // The third call fails with a null object, and the fourth and every later call yield
        // another Last. A listing holding Last exactly once therefore shows the store goes on past
        // the failure and stops after the reported count.
        switch (next_++) {
            case 0:
                *object = new ScriptedObject(true, u"First");
                return S_OK;
            case 1:
                *object = new ScriptedObject(false, u"NotAnAccount");
                return S_OK;
            case 2:
                *object = nullptr;
                return E_FAIL;
            default:
                *object = new ScriptedObject(true, u"Last");
                return S_OK;
        }
    }
    HRESULT Skip(unsigned long) override { return S_OK; }

  private:
    int next_ = 0;
};

class ScriptedManager final : public CountedUnknown<IOlkAccountManager> {
  public:
    // Only the manager interface is answered, and a reference is added for the caller.
    HRESULT QueryInterface(const IID& iid, void** object) override {
        if (iid != IID_IOlkAccountManager) return E_NOINTERFACE;
        AddRef();
        *object = static_cast<IOlkAccountManager*>(this);
        return S_OK;
    }
    HRESULT Init(IOlkAccountHelper*, unsigned long flags) override {
        // The flags are kept in statics so the test can read them after the store has let go of
        // the manager.
        initFlags = flags;
        return S_OK;
    }
    HRESULT EnumerateAccounts(const CLSID* category, const CLSID* type, unsigned long,
                              IOlkEnum** accounts) override {
        // Records whether the store asked for the mail category with no type filter.
        askedForMail = category != nullptr && *category == CLSID_OlkMail && type == nullptr;
        *accounts = new ScriptedEnum;
        return S_OK;
    }
    HRESULT FindAccount(std::uint32_t, ACCT_VARIANT*, IOlkAccount**) override { return E_FAIL; }
    HRESULT FreeMemory(void*) override { return S_OK; }
    static inline unsigned long initFlags = 0;
    static inline bool askedForMail = false;
};

}  // namespace

TEST_F(OutlookStore, ObjectsThatAreNoAccountsAreSkippedAndEveryStringIsGivenBack) {
    SetDefaultProfile(u"Outlook");
    AddAccount(u"Outlook", {u"00000001", u"Real", u"a@x.jp", u"pop.x.jp"});
    MAPIInitialize(nullptr);  // registers Outlook's own class first
    MAPIUninitialize();
    // The factory that was registered before is kept so it can be put back at the end of the test.
    const ClassFactory outlooks = RegisterClassFactory(
        CLSID_OlkAccountManager,
        [](const IID& iid, void** object) {
            auto* manager = new ScriptedManager;
            // The factory hands out whatever the query returns and then drops its own reference to
            // the new manager.
            const HRESULT result = manager->QueryInterface(iid, object);
            manager->Release();
            return result;
        },
        true);
    {
        // The store lives in its own scope so it is destroyed before the original factory is put
        // back.
        COLAccountManager store(kOutlook);
        EXPECT_EQ(1u, ScriptedManager::initFlags);
        CSmtpAccountList list;
        store.EnumAccounts(list);
        EXPECT_TRUE(ScriptedManager::askedForMail);
        // The object that is not an account and the failed item are both skipped.
        EXPECT_EQ((std::vector<std::u16string>{u"First", u"Last"}), Names(list));
        EXPECT_EQ(0, ScriptedObject::handedOut);
    }
    RegisterClassFactory(CLSID_OlkAccountManager, outlooks, true);
}

TEST_F(OutlookStore, ReplaceProfileSavesTheFileDeletesTheOldProfileAndWaitsForTheImport) {
    // The store is given the recording script, whose arguments land in the started file.
    const fs::path started = InstallRecordingOutlook();
    SetDefaultProfile(u"Main");
    AddAccount(u"Main", {u"00000005", u"Old", u"old@x.jp", u"pop.x.jp"});
    AddAccount(u"Main2", {u"00000001", u"Other", u"other@x.jp", u"pop.x.jp"});
    COLAccountManager store(kOutlook);
    // ReplaceProfile runs here on a store that has already been closed.
    store.Close();
    // The thread plays the import by adding the new account key once the script has run.
    std::thread outlook = ImportWhenStarted(started, u"Main");
    EXPECT_EQ(STORE_OK, store.ReplaceProfile(Settings()));
    // Joining first ensures the imported key exists before the registry checks.
    outlook.join();
    EXPECT_EQ(ProfileReplacement::Done, store.LastReplacement().step);
    EXPECT_EQ("/importprf C:\\Temp\\Kelmoratool.prf", WaitForFile(started));
    // The old profile's account key is gone, the imported account sits under id 00000001, the
    // other profile is untouched, and the default name stays as it was.
    EXPECT_EQ(u"<no key>", Text(AccountKey(u"Main", u"00000005"), kEmailValue));
    EXPECT_EQ(u"new@tk.kelnet.test", Text(AccountKey(u"Main", u"00000001"), kEmailValue));
    EXPECT_EQ(u"other@x.jp", Text(AccountKey(u"Main2", u"00000001"), kEmailValue));
    EXPECT_EQ(u"Main", Text(kOutlookProfilesKey, u"DefaultProfile")) << "left for the import";
    std::ifstream file(HostPath(u"C:\\Temp\\Kelmoratool.prf"), std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    // The saved file uses CRLF line endings, although ProfileFileText builds its text with plain
    // line feeds.
    EXPECT_TRUE(bytes.starts_with("[General]\r\nCustom=1\r\nProfileName=Main\r\n"));
}

TEST_F(OutlookStore, ReplaceProfileKeepsTheOldProfileWhenAnythingWouldFail) {
    SetDefaultProfile(u"Main");
    AddAccount(u"Main", {u"00000001", u"Old", u"old@x.jp", u"pop.x.jp"});
    {
        COLAccountManager store(kOutlook);
        // The emptied environment has no program file at the program path, so nothing is deleted.
        EXPECT_EQ(STORE_FAILED, store.ReplaceProfile(Settings())) << "no Outlook.exe";
        EXPECT_EQ(ProfileReplacement::NoOutlook, store.LastReplacement().step);
        EXPECT_EQ(ProfileReplacement::Kept, store.LastReplacement().old);
    }
    EXPECT_TRUE(KeyExists(AccountKey(u"Main", u"00000001")));

    // Another mail program's path does not serve as Outlook's.
    const fs::path winmail = HostPath(u"C:\\Program Files\\Windows Mail\\winmail.exe");
    fs::create_directories(winmail.parent_path());
    std::ofstream(winmail) << "#!/bin/sh\n";
    fs::permissions(winmail, fs::perms::owner_all);
    {
        COLAccountManager store(u"C:\\Program Files\\Windows Mail\\winmail.exe");
        EXPECT_EQ(STORE_FAILED, store.ReplaceProfile(Settings()));
        EXPECT_EQ(ProfileReplacement::NoOutlook, store.LastReplacement().step);
    }
    EXPECT_TRUE(KeyExists(AccountKey(u"Main", u"00000001")));

    InstallRecordingOutlook();
    NewAccountSettings odd = Settings();
    odd.displayName = u"Zoë";
    COLAccountManager store(kOutlook);
    // The display name cannot be stored, so the call fails before the old profile is touched.
    EXPECT_EQ(STORE_UNSTORABLE_SETTINGS, store.ReplaceProfile(odd));
    EXPECT_TRUE(KeyExists(AccountKey(u"Main", u"00000001")));

    // The profile file cannot be saved: the temporary folder is gone.
    fs::remove_all(HostPath(u"C:\\Temp"));
    EXPECT_EQ(STORE_FAILED, store.ReplaceProfile(Settings()));
    EXPECT_EQ(ProfileReplacement::FileNotSaved, store.LastReplacement().step);
    EXPECT_EQ(ProfileReplacement::Kept, store.LastReplacement().old);
    EXPECT_EQ(u"old@x.jp", Text(AccountKey(u"Main", u"00000001"), kEmailValue));
    fs::create_directories(HostPath(u"C:\\Temp"));

    // The profile name cannot be stored either, so the replacement is refused and no profile file
    // is written.
    SetDefaultProfile(u"Büro");
    AddAccount(u"Büro", {u"00000001", u"Old", u"old@x.jp", u"pop.x.jp"});
    COLAccountManager european(kOutlook);
    EXPECT_EQ(u"Büro", european.ProfileName());
    EXPECT_EQ(STORE_UNSTORABLE_SETTINGS, european.ReplaceProfile(Settings()));
    EXPECT_TRUE(KeyExists(AccountKey(u"Büro", u"00000001")));
    EXPECT_FALSE(fs::exists(HostPath(u"C:\\Temp\\Kelmoratool.prf")));
}

// Once the old profile is gone, an Outlook that cannot be started or that does not import
// gives the old profile back whole.
TEST_F(OutlookStore, ReplaceProfilePutsTheOldProfileBackWhenTheImportFails) {
    const fs::path program = HostPath(kOutlook);
    struct Case {
        const char* what;
        std::function<void()> install;
        ProfileReplacement::Step step;
    };
    const Case cases[] = {
        {"a folder in the program file's place",
         [&] {
             fs::remove_all(program);
             fs::create_directories(program);
         },
         ProfileReplacement::ImportNotStarted},
        {"a program file that is not executable",
         [&] {
             fs::remove_all(program);
             std::ofstream(program) << "#!/bin/sh\n";
             fs::permissions(program, fs::perms::owner_read | fs::perms::owner_write);
         },
         ProfileReplacement::ImportNotStarted},
        {"an Outlook that starts but imports nothing",
         [&] {
             fs::remove_all(program);
             InstallRecordingOutlook();
         },
         ProfileReplacement::ImportNotDone},
    };
    // Shortens the wait for the import so the "imports nothing" case gives up after 2 seconds. The
    // wait is set back to 60 seconds at the end.
    COLAccountManager::SetImportWait(std::chrono::seconds(2));
    for (const Case& c : cases) {
        fs::create_directories(program.parent_path());
        c.install();
        SetDefaultProfile(u"Main");
        AddAccount(u"Main", {u"00000001", u"Old", u"old@x.jp", u"pop.x.jp"});
        // A value nested two levels below the profile key checks that the whole key tree is put
        // back, not just the account keys.
        SetValue(ProfileKey(u"Main") + u"\\address book\\deep", u"entries",
                 RegistryValue::Dword(42));
        COLAccountManager store(kOutlook);
        store.Close();
        EXPECT_EQ(STORE_FAILED, store.ReplaceProfile(Settings())) << c.what;
        EXPECT_EQ(c.step, store.LastReplacement().step) << c.what;
        EXPECT_EQ(ProfileReplacement::Restored, store.LastReplacement().old) << c.what;
        EXPECT_EQ(u"old@x.jp", Text(AccountKey(u"Main", u"00000001"), kEmailValue)) << c.what;
        HKEY deep = nullptr;
        RegistryValue entries;
        // The deep key has to open again, and its value has to read 42, after the restore.
        ASSERT_EQ(
            ERROR_SUCCESS,
            RegOpenKeyExW(HKEY_CURRENT_USER, ProfileKey(u"Main") + u"\\address book\\deep", &deep))
            << c.what;
        EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExW(deep, u"entries", &entries));
        EXPECT_EQ(42u, entries.dword) << c.what;
        RegCloseKey(deep);
    }
    COLAccountManager::SetImportWait(std::chrono::seconds(60));
}
