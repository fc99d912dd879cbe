// The account list in the real window: a large store reaches the page whole, a store that
// cannot be read is reported and not taken for an empty one, and accounts that cannot be
// overwritten are left out.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/win32_errors.h"
#include "platform/files/windows_environment.h"
#include "platform/registry/registry_hive.h"
#include "platform/text/text.h"
#include "standins/windows_mail/accounts/mail_account_keys.h"
#include "standins/windows_mail/accounts/mail_account_properties.h"
#include "standins/windows_mail/accounts/sample_account_store.h"
#include "stores/outlook_express/oe_account_manager.h"
#include "stores/store_results.h"
#include "tests/support/dialog_driver.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wizard_under_test.h"

using testing_support::Click;
using testing_support::MessageBoxRecorder;
using testing_support::PumpUntil;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Every test runs with the environment's version set to {6, 1} and a sample-account reset that
// must return 0 both before and after it. Tests that need a particular store either ask for a
// count of sample accounts or write the hive file by hand.
class AccountList : public testing::Test {
  protected:
    void SetUp() override {
        platform::WindowsEnvironment::Current().SetVersion({6, 1});
        ASSERT_EQ(platform::WriteSampleAccounts(0), 0);
    }
    // The hive file goes first, so a damaged or hand-written hive left by this test is gone before
    // the reset runs.
    void TearDown() override {
        fs::remove(hive_);
        ASSERT_EQ(platform::WriteSampleAccounts(0), 0);
    }

    // Tests write their hand-made stores straight into this file, and the error message reports
    // this same path.
    const fs::path hive_ = platform::WindowsEnvironment::Current().RegistryHive();
};

constexpr char kHeader[] = "Windows Registry Editor Version 5.00\n\n";
// This key opening is left unclosed: callers append an account id and the closing bracket.
constexpr char kAccounts[] =
    "[HKEY_CURRENT_USER\\Software\\Microsoft\\Internet Account Manager\\Accounts\\";

// Ten thousand sample accounts must all survive the trip to the page, first as the items array and
// then as rendered rows. Both waits allow up to 120 s.
TEST_F(AccountList, TenThousandAccountsAllReachThePage) {
    ASSERT_EQ(platform::WriteSampleAccounts(10000), 0);
    WizardUnderTest wizard([&](WizardUnderTest& w) {
        Click(w, "BtnApprove");
        ASSERT_TRUE(PumpUntil([&] { return w.Screen() == "page2"; }, 120s));
        EXPECT_EQ("10000", w.Page("items.length"));
        // The first rows show at once, the rest follow.
        EXPECT_TRUE(PumpUntil(
            [&] {
                // This counts only the account checkboxes in the list, so the text must equal
                // "10000" once every row is built.
                return w.Page(
                           "document.querySelectorAll('#acct_list input[name=accounts]')"
                           ".length") == "10000";
            },
            120s));
        // The label is the name, a no-break space, the address in parentheses, " - ", and the
        // mailer's name.
        EXPECT_EQ("account 0\u00a0(user0@tk.kelnet.test) - Windowsメール",
                  w.Page("document.querySelector('#acct_0 label').textContent"));
        // The first row arrives already selected.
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
        // Clicking the last row before overwriting shows that the overwrite takes the selected
        // row. The input screen then holds that row's password, pw9999.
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
        // The condition is never true, so this turns the loop for the full 300 ms. Any page change
        // the failure might trigger gets time to happen before the screen is read.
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

    // Exactly one box over the whole run means the successful retry raised none.
    ASSERT_EQ(1u, boxes.Shown().size());
    EXPECT_EQ(
        u"Windowsメールのアカウントを読み込めませんでした。アカウントを保存しているファイルを"
        u"読み取れないため、設定を続けられません。\n\n" +
            platform::FromUtf8(hive_.string()) +
            u": 3 行目: 「]」を含むキー名があります（ファイルは変更していません）\n\n"
            u"問題を解決してから、もう一度「同意する」を押してください。解決のしかたがわからない"
            u"場合は、このメッセージの内容をプロバイダーのサポート窓口にお知らせください。",
        boxes.Shown()[0].text);
    EXPECT_EQ(platform::MB_OK | platform::MB_ICONERROR, boxes.Shown()[0].flags);
    // The wizard stays on page1: an unreadable store is not treated as an empty one, which would
    // lead to the input screen.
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
        // The loop pumps a full 500 ms to give any write triggered by BtnCreate time to reach the
        // file.
        PumpUntil([] { return false; }, 500ms);
    });
    wizard.DoModal();
    // A byte-for-byte comparison shows the damaged hive was neither repaired nor appended to.
    EXPECT_EQ(damaged, ReadFile(hive_));
}

TEST_F(AccountList, AccountsWithoutANameOrAnAddressAreLeftOut) {
    // An empty name or address leaves its value line out entirely rather than writing an empty
    // string. Every section still gets an SMTP server, so no key is empty.
    const auto account = [](const char* id, const char* name, const char* email) {
        std::string section = std::string(kAccounts) + id + "]\n";
        if (*name) section += "\"Account Name\"=\"" + std::string(name) + "\"\n";
        if (*email) section += "\"SMTP Email Address\"=\"" + std::string(email) + "\"\n";
        return section + "\"SMTP Server\"=\"smtp.tk.kelnet.test\"\n";
    };
    // The four sections cover every combination: neither value, name only, address only, and both.
    // Only 00000004 has both.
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

// When every account is filtered out, the wizard goes to the input screen (page3) without any
// message box, just as it would for a store with no accounts.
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

// Names the sample accounts with the given names, in the order of their ids.
void NameAccounts(const std::vector<std::u16string>& names) {
    // Names are assigned by position in the order AccountKeys returns them, so names must not
    // outnumber the keys. The change reports ERROR_SUCCESS whatever it sets.
    platform::RegistryHive::Current()->Change([&](platform::RegistryTree& tree) -> long {
        const auto keys = platform::AccountKeys(tree);
        for (std::size_t i = 0; i < names.size(); ++i) {
            // The keys come back as const pointers, so the cast is needed to set the name value.
            const_cast<platform::RegistryKey*>(keys[i])->SetValue(
                *platform::PropertyValueName(platform::AP_ACCOUNT_NAME),
                platform::RegistryValue::String(names[i]));
        }
        return platform::ERROR_SUCCESS;
    });
}

// A name of 10 MB and five names of 100 characters: each row shows at most 64 characters of
// a name, the list stays above the buttons, and 上書き replaces the account of the huge name.
TEST_F(AccountList, AHugeNameIsShownCutAndItsAccountIsOverwritten) {
    // This name is ten million UTF-16 units, all 'n'.
    const std::u16string huge(10000000, u'n');
    ASSERT_EQ(platform::WriteSampleAccounts(6), 0);
    std::vector<std::u16string> names = {huge};
    // Names 1 to 5 are 100 '長' followed by the digit '1' to '5', 101 characters each, so each one
    // must be cut.
    for (int i = 1; i < 6; ++i) names.push_back(std::u16string(100, u'長') + char16_t(u'0' + i));
    NameAccounts(names);
    std::string first, second, spill, overwritten;
    WizardUnderTest wizard([&](WizardUnderTest& w) {
        Click(w, "BtnApprove");
        ASSERT_TRUE(PumpUntil([&] { return w.Screen() == "page2"; }, 60s));
        first = w.Page("document.querySelector('#acct_0 label').textContent");
        second = w.Page("document.querySelector('#acct_1 label').textContent");
        // This is the bottom of the list page's last element minus the top of the button area.
        // Zero or less means the list ends above the buttons.
        spill = w.Page(
            "document.querySelector('#page2 .mainwnd').lastElementChild"
            ".getBoundingClientRect().bottom - document.querySelector('#page2 .subwnd2')"
            ".getBoundingClientRect().top");
        Click(w, "btn_overwrite");
        ASSERT_TRUE(PumpUntil([&] { return w.Screen() == "page4"; }));
        overwritten = w.Page("document.getElementById('account_name').value.length");
        Click(w, "BtnCreate");
        ASSERT_TRUE(PumpUntil([&] { return w.Screen() == "page5"; }, 60s));
    });
    wizard.DoModal();

    // The cut keeps 63 characters and adds "…", so a row shows 64 characters of a long name.
    EXPECT_EQ(std::string(63, 'n') + "…\u00a0(user0@tk.kelnet.test) - Windowsメール", first);
    std::string cut;
    for (int i = 0; i < 63; ++i) cut += "長";
    EXPECT_EQ(cut + "…\u00a0(user1@tk.kelnet.test) - Windowsメール", second);
    EXPECT_LE(std::stod(spill), 0) << "the list screen runs under its buttons";
    // The input screen receives all ten million characters, so the cut applies only to the row's
    // display.
    EXPECT_EQ("10000000", overwritten);
    // The store is read back after the wizard closes to see what the overwrite left behind.
    COEAccountManager store;
    CSmtpAccountList accounts;
    ASSERT_EQ(STORE_OK, store.EnumAccounts(accounts));
    std::size_t huges = 0, newOnes = 0;
    for (const auto& account : accounts) {
        huges += account->name == huge;
        newOnes += account->email == u"user0@tk.kelnet.test";
    }
    EXPECT_EQ(0u, huges) << "the account of the huge name is still there";
    EXPECT_EQ(2u, newOnes) << "its replacement and its companion for the old mail system";
    // Six sample accounts, minus the replaced one, plus the replacement and its companion, gives
    // 7.
    EXPECT_EQ(7u, accounts.size());
}

// The cut never parts a surrogate pair: the pair goes whole or not at all.
TEST_F(AccountList, TheCutOfANameKeepsSurrogatePairsWhole) {
    WizardUnderTest wizard([&](WizardUnderTest& w) {
        // Each entry is this template with '%' replaced by the name, sent straight to the page's
        // listAccount without any store.
        const std::string item =
            "{name:'%', email:'a@b.test', mailer:'M', pass:'', dispname:'',"
            " popusername:'', popserver:'', smtpserver:'', leaveonserver:'0'}";
        const auto itemNamed = [&](const std::string& name) {
            std::string text = item;
            return text.replace(text.find('%'), 1, name);
        };
        // This code point lies outside the Basic Multilingual Plane, so in UTF-16 it takes two
        // units, a surrogate pair.
        const std::string pair = "\U0001F600";
        // The three names are 68, 67 and 64 units long. In the first, the 63-unit cut would end on
        // the pair's first half, so the pair is dropped and 62 'n' remain. In the second, 61 'n'
        // plus the pair fill exactly 63 units. The third, at 64 units, needs no cut at all.
        ASSERT_TRUE(w.Do("listAccount(\"{items:[" +
                         itemNamed(std::string(62, 'n') + pair + "tail") + "," +
                         itemNamed(std::string(61, 'n') + pair + "tail") + "," +
                         itemNamed(std::string(62, 'n') + pair) + "]}\");"));
        EXPECT_EQ(std::string(62, 'n') + "…\u00a0(a@b.test) - M",
                  w.Page("document.querySelector('#acct_0 label').textContent"));
        EXPECT_EQ(std::string(61, 'n') + pair + "…\u00a0(a@b.test) - M",
                  w.Page("document.querySelector('#acct_1 label').textContent"));
        EXPECT_EQ(std::string(62, 'n') + pair + "\u00a0(a@b.test) - M",
                  w.Page("document.querySelector('#acct_2 label').textContent"));
    });
    wizard.DoModal();
}

}  // namespace
