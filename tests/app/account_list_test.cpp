// The account list in the real window: a large store reaches the page whole, a store that
// cannot be read is reported and not taken for an empty one, and accounts that cannot be
// overwritten are left out.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "platform/files/windows_environment.h"
#include "platform/text/text.h"
#include "standins/windows_mail/accounts/sample_account_store.h"
#include "stores/outlook_express/oe_account_manager.h"
#include "tests/support/dialog_driver.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wizard_under_test.h"

using testing_support::Click;
using testing_support::MessageBoxRecorder;
using testing_support::PumpUntil;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class AccountList : public testing::Test {
  protected:
    void SetUp() override {
        platform::WindowsEnvironment::Current().SetVersion({6, 1});
        ASSERT_EQ(platform::WriteSampleAccounts(0), 0);
    }
    void TearDown() override {
        fs::remove(hive_);
        ASSERT_EQ(platform::WriteSampleAccounts(0), 0);
    }

    const fs::path hive_ = platform::WindowsEnvironment::Current().RegistryHive();
};

constexpr char kHeader[] = "Windows Registry Editor Version 5.00\n\n";
constexpr char kAccounts[] =
    "[HKEY_CURRENT_USER\\Software\\Microsoft\\Internet Account Manager\\Accounts\\";

TEST_F(AccountList, TenThousandAccountsAllReachThePage) {
    ASSERT_EQ(platform::WriteSampleAccounts(10000), 0);
    WizardUnderTest wizard([&](WizardUnderTest& w) {
        Click(w, "BtnApprove");
        ASSERT_TRUE(PumpUntil([&] { return w.Screen() == "page2"; }, 120s));
        EXPECT_EQ("10000", w.Page("items.length"));
        // The first rows show at once, the rest follow.
        EXPECT_TRUE(PumpUntil(
            [&] {
                return w.Page(
                           "document.querySelectorAll('#acct_list input[name=accounts]')"
                           ".length") == "10000";
            },
            120s));
        EXPECT_EQ("account 0\u00a0(user0@tk.kelnet.test) - Windowsメール",
                  w.Page("document.querySelector('#acct_0 label').textContent"));
        EXPECT_EQ("true", w.Page("document.getElementById('iacct_0').checked"));
        EXPECT_EQ("account 9999\u00a0(user9999@tk.kelnet.test) - Windowsメール",
                  w.Page("document.querySelector('#acct_9999 label').textContent"));
        // The last row, scrolled to, stands inside the list's visible part.
        EXPECT_EQ("true",
                  w.Page("(() => { const list = document.getElementById('acct_list');"
                         " const row = document.getElementById('acct_9999');"
                         " row.scrollIntoView(); const r = row.getBoundingClientRect(),"
                         " l = list.getBoundingClientRect();"
                         " return r.height > 0 && r.top >= l.top && r.bottom <= l.bottom; })()"));
        w.Do("document.getElementById('iacct_9999').click();");
        Click(w, "btn_overwrite");
        ASSERT_TRUE(PumpUntil([&] { return w.Screen() == "page4"; }));
        EXPECT_EQ("pw9999", w.Page("document.getElementById('password').value"));
    });
    wizard.DoModal();
}

TEST_F(AccountList, AnUnreadableStoreIsReportedAndTheWizardStaysOnTheTerms) {
    const std::string damaged = std::string(kHeader) + kAccounts + "00000001]]\n";
    WriteFile(hive_, damaged);
    MessageBoxRecorder boxes;
    std::string screen, listed;
    WizardUnderTest wizard([&](WizardUnderTest& w) {
        Click(w, "BtnApprove");
        ASSERT_TRUE(PumpUntil([&] { return boxes.Shown().size() == 1; }));
        PumpUntil([] { return false; }, 300ms);
        screen = w.Screen();
        // Repaired, the store lists its accounts at the next try.
        fs::remove(hive_);
        ASSERT_EQ(platform::WriteSampleAccounts(2), 0);
        Click(w, "BtnApprove");
        ASSERT_TRUE(PumpUntil([&] { return w.Screen() == "page2"; }));
        listed = w.Page("items.length");
    });
    wizard.DoModal();

    ASSERT_EQ(1u, boxes.Shown().size());
    EXPECT_EQ(
        u"Windowsメールのアカウントを読み込めませんでした。アカウントを保存しているファイルを"
        u"読み取れないため、設定を続けられません。\n\n" +
            platform::FromUtf8(hive_.string()) +
            u": line 3: a key name with ']' (the file is left as it is)",
        boxes.Shown()[0].text);
    EXPECT_EQ(platform::MB_OK | platform::MB_ICONERROR, boxes.Shown()[0].flags);
    EXPECT_EQ("page1", screen) << "neither the input screen nor the list";
    EXPECT_EQ("2", listed);
}

TEST_F(AccountList, AnUnreadableStoreIsNotWrittenInto) {
    const std::string damaged = std::string(kHeader) + kAccounts + "00000001]]\n";
    WriteFile(hive_, damaged);
    MessageBoxRecorder boxes;
    WizardUnderTest wizard([&](WizardUnderTest& w) {
        Click(w, "BtnApprove");
        ASSERT_TRUE(PumpUntil([&] { return boxes.Shown().size() == 1; }));
        // Even a page forced on to the confirmation creates nothing.
        w.Do(
            "changePage('input');"
            "document.getElementById('email').value = 'new@tk.kelnet.test';"
            "document.getElementById('pw_show').value = 'pw';"
            "document.getElementById('displayname').value = '新規';"
            "checkValue(); changePage('confirm');");
        Click(w, "BtnCreate");
        PumpUntil([] { return false; }, 500ms);
    });
    wizard.DoModal();
    EXPECT_EQ(damaged, ReadFile(hive_));
}

TEST_F(AccountList, AccountsWithoutANameOrAnAddressAreLeftOut) {
    const auto account = [](const char* id, const char* name, const char* email) {
        std::string section = std::string(kAccounts) + id + "]\n";
        if (*name) section += "\"Account Name\"=\"" + std::string(name) + "\"\n";
        if (*email) section += "\"SMTP Email Address\"=\"" + std::string(email) + "\"\n";
        return section + "\"SMTP Server\"=\"smtp.tk.kelnet.test\"\n";
    };
    WriteFile(hive_, std::string(kHeader) + account("00000001", "", "") +
                         account("00000002", "no address", "") +
                         account("00000003", "", "no-name@tk.kelnet.test") +
                         account("00000004", "whole", "whole@tk.kelnet.test"));
    std::string labels;
    WizardUnderTest wizard([&](WizardUnderTest& w) {
        Click(w, "BtnApprove");
        ASSERT_TRUE(PumpUntil([&] { return w.Screen() == "page2"; }));
        labels = w.Page(
            "Array.from(document.querySelectorAll('#acct_list label'))"
            ".map(l => l.textContent).join('|')");
    });
    wizard.DoModal();
    EXPECT_EQ("whole\u00a0(whole@tk.kelnet.test) - Windowsメール", labels);
}

TEST_F(AccountList, OnlyAccountsWithoutANameOrAnAddressLeadToTheInputScreen) {
    WriteFile(hive_, std::string(kHeader) + kAccounts +
                         "00000001]\n\"SMTP Server\"=\"smtp.tk.kelnet.test\"\n");
    MessageBoxRecorder boxes;
    WizardUnderTest wizard([&](WizardUnderTest& w) {
        Click(w, "BtnApprove");
        EXPECT_TRUE(PumpUntil([&] { return w.Screen() == "page3"; }));
    });
    wizard.DoModal();
    EXPECT_TRUE(boxes.Shown().empty());
}

}  // namespace
