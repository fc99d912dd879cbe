// The Outlook road end to end in the real window: the page element that chooses Outlook,
// the running Outlook asked to close, the confirmation before the old profile goes, the
// profile file imported by the stand-in Outlook, the finish screen and the shortcut; and
// the test mail of each mail program as the stand-in programs receive it.

#include <glib.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "app/flows/outlook_selection.h"
#include "platform/dialogs/template_dialog.h"
#include "platform/files/windows_environment.h"
#include "platform/files/windows_paths.h"
#include "platform/registry/registry.h"
#include "platform/text/text.h"
#include "platform/windows/top_level_windows.h"
#include "standins/installer/mail_program_standins.h"
#include "standins/outlook/accounts/profile_keys.h"
#include "stores/outlook/dlg_check_remove.h"
#include "stores/outlook/ol_account_manager.h"
#include "stores/outlook/ol_profile_registry.h"
#include "tests/support/dialog_driver.h"
#include "tests/support/lnkinfo.h"
#include "tests/support/local_provider.h"
#include "tests/support/wizard_under_test.h"
#include "tests/support/x_input.h"

using testing_support::Click;
using testing_support::MessageBoxRecorder;
using testing_support::PumpUntil;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The Windows path at which SetUp installs Outlook and which the wizard must report as mailerPath;
// the Office12 folder goes with the outlookVersion of 12 and the icon_ol12.gif that the tests
// expect.
constexpr char16_t kOutlookExe[] = u"C:\\Program Files\\Microsoft Office\\Office12\\Outlook.exe";

// gtest's ASSERT_* may only be used in functions that return void, so this wrapper turns the bool
// result into a fatal failure for callers such as ClickButton.
void XdoTool(std::vector<std::string> arguments) {
    ASSERT_TRUE(testing_support::XdoTool(std::move(arguments)));
}

// Clicks the dialog's button with the mouse, once the dialog is drawn.
void ClickButton(platform::TemplateDialog& dialog, int id) {
    // The dialog has no X window until it is mapped, and ControlPixels would mean nothing before
    // that.
    PumpUntil([&] { return dialog.XWindow() != 0; });
    // The predicate never holds, so PumpUntil keeps pumping for the full 300 ms, which gives the
    // dialog time to finish drawing before its pixels are read.
    PumpUntil([] { return false; }, 300ms);
    // The four values are read here as left, top, width and height, so the click lands in the
    // middle of the control: {10, 20, 80, 30} gives a click at 50, 35.
    const std::vector<int> r = dialog.ControlPixels(id);
    ASSERT_EQ(4u, r.size());
    // "--window" makes xdotool take the coordinates relative to the dialog's own window, not the
    // screen.
    XdoTool({"mousemove", "--window", std::to_string(dialog.XWindow()),
             std::to_string(r[0] + r[2] / 2), std::to_string(r[1] + r[3] / 2), "click", "1"});
}

// For the profile "Outlook", this is the profiles key, a backslash, then "Outlook".
std::u16string ProfileKey(const std::u16string& profile) {
    return std::u16string(platform::kOutlookProfilesKey) + u'\\' + profile;
}
// The mail account key under a profile: for the profile "Outlook" and the id "00000005", this is
// ProfileKey("Outlook") + "\" + kMailAccountsKey + "\00000005".
std::u16string AccountKey(const std::u16string& profile, const std::u16string& id) {
    return ProfileKey(profile) + u'\\' + platform::kMailAccountsKey + u'\\' + id;
}

// Creates the whole key path under HKEY_CURRENT_USER if it is missing, then writes a string value.
// A failed ASSERT here returns from SetText only, and the calling test carries on.
void SetText(const std::u16string& path, const char16_t* name, const std::u16string& text) {
    using namespace platform;
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, path, &key));
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, name, RegistryValue::String(text)));
    RegCloseKey(key);
}

// Absence is returned as text ("<no key>" or "<no value>") rather than as an error, so the tests
// can check a deleted account with a single string comparison.
std::u16string Text(const std::u16string& path, const char16_t* name) {
    using namespace platform;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path, &key) != ERROR_SUCCESS) return u"<no key>";
    RegistryValue value;
    const long read = RegQueryValueExW(key, name, &value);
    RegCloseKey(key);
    return read == ERROR_SUCCESS ? value.text : u"<no value>";
}

// Always writes into the profile named "Outlook"; the tests that need another profile name (Büro,
// Main) call SetText themselves.
void AddOldAccount(const std::u16string& id, const std::u16string& name,
                   const std::u16string& email) {
    SetText(AccountKey(u"Outlook", id), platform::kAccountNameValue, name);
    SetText(AccountKey(u"Outlook", id), platform::kEmailValue, email);
    SetText(AccountKey(u"Outlook", id), platform::kPop3ServerValue, u"pop.old.example");
}

// Reads the whole file in binary. A file that is missing or cannot be opened yields an empty
// string, which WaitForLines counts as zero lines.
std::string ReadFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The file's text once it holds `lines` lines, or what it holds when the time is up.
std::string WaitForLines(const fs::path& file, std::size_t lines) {
    std::string text;
    PumpUntil(
        [&] {
            text = ReadFile(file);
            // Only '\n' is counted, so a last line without a newline does not count toward
            // `lines`.
            return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) >= lines;
        },
        20s);
    return text;
}

// Closes every window whose title contains the text, and waits until they are gone.
void CloseWindowsTitled(const std::u16string& part) {
    // Matching is by substring: "- Microsoft Outlook" matches "受信トレイ - Microsoft Outlook" but not
    // a window titled plain "Microsoft Outlook". All matching windows are collected before any of
    // them is closed.
    std::vector<platform::TopLevelWindow> windows;
    platform::EnumWindows([&](platform::TopLevelWindow w) {
        if (platform::GetWindowTextW(w).find(part) != std::u16string::npos) windows.push_back(w);
        // Returning true keeps the enumeration going over every window.
        return true;
    });
    for (auto w : windows) platform::CloseTopLevelWindow(w);
    // Waits, with PumpUntil's default time, until none of the collected windows exists any longer.
    PumpUntil([&] {
        for (auto w : windows) {
            if (platform::IsWindow(w)) return false;
        }
        return true;
    });
}

// Adds a button with that id to the page, so that Click can find it. The count must then be
// exactly "1"; a second element with the same id would fail the assertion.
void AddPageElement(WizardUnderTest& w, const std::string& id) {
    w.Do("const b = document.createElement('button'); b.id = '" + id +
         "'; document.body.appendChild(b);");
    ASSERT_EQ("1", w.Page("document.querySelectorAll('#" + id + "').length"));
}

// Each test runs the wizard against a registry and a file tree prepared by SetUp. Where a test
// answers dialogs automatically, TearDown clears that automation again.
class OutlookRoad : public testing::Test {
  protected:
    // Every test starts with no Outlook profiles, no leftover Kelmoratool.prf, no shortcut and no
    // Outlook log. Any of these found later was therefore made by that test.
    void SetUp() override {
        const auto& environment = platform::WindowsEnvironment::Current();
        // The same version that the Windows Mail and Outlook cases of the test mail test use; that
        // test switches to {5, 1} for Outlook Express.
        environment.SetVersion({6, 1});
        DeleteKeyTree(platform::HKEY_CURRENT_USER, platform::kOutlookProfilesKey);
        fs::create_directories(environment.Temp());
        fs::remove(environment.Temp() / "Kelmoratool.prf");
        fs::remove(Shortcut());
        ASSERT_TRUE(platform::InstallOutlookStandIn(environment, KELMORA_OUTLOOK));
        ASSERT_TRUE(platform::InstallMailProgramStandIns(environment, KELMORA_MAILER));
        fs::remove(OutlookLog());
    }
    // Automation lambdas capture a test's locals by reference (for example `confirmed`), so they
    // must not outlive the test. Outlook windows are closed because a running Outlook would hold
    // the test's output open.
    void TearDown() override {
        platform::SetTemplateDialogAutomation({});
        CloseWindowsTitled(u"Microsoft Outlook");
    }

    // The file into which the installed Outlook writes its command line, one line per start, such
    // as "/importprf C:\Temp\Kelmoratool.prf".
    static fs::path OutlookLog() {
        return platform::HostPath(u"C:\\Program Files\\Microsoft Office\\Office12\\outlook.log");
    }
    // The desktop shortcut that the wizard creates at the end of the Outlook road. The failure
    // tests check that it is absent.
    static fs::path Shortcut() {
        return platform::HostPath(u"C:\\Desktop\\Microsoft Office Outlook.lnk");
    }
    // Starts the stand-in Outlook with a window of that title.
    static void StartOutlookTitled(const char* title) {
        // g_environ_setenv may reallocate the array, so its result must replace `environment`. The
        // array is freed after the spawn. The title variable reaches only this one Outlook
        // process.
        gchar** environment = g_get_environ();
        environment = g_environ_setenv(environment, "KELMORA_OUTLOOK_TITLE", title, TRUE);
        const std::string program = platform::HostPath(kOutlookExe).string();
        char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
        EXPECT_TRUE(g_spawn_async(nullptr, argv, environment, G_SPAWN_DEFAULT, nullptr, nullptr,
                                  nullptr, nullptr));
        g_strfreev(environment);
    }
    // The new-account road in Outlook mode over a profile with one old account: typed through
    // the display, checked against the local provider's servers, the confirmation's encryption
    // row as `shown`, then the profile replaced and imported.
    static void NewAccountThroughOutlook(const std::string& address, const std::string& password,
                                         const std::string& name, const std::string& shown) {
        // The profile "Outlook" is set as the default and holds one old account (00000005), so the
        // confirmation dialog appears and the replacement removes that account.
        SetText(platform::kOutlookProfilesKey, u"DefaultProfile", u"Outlook");
        AddOldAccount(u"00000005", u"Old one", u"old1@old.example");
        // Every template dialog, and so the deletion confirmation, is answered with OK.
        platform::SetTemplateDialogAutomation(
            [&](platform::TemplateDialog& dialog) { ClickButton(dialog, platform::IDOK); });
        MessageBoxRecorder boxes;
        WizardUnderTest wizard([&](WizardUnderTest& w) {
            AddPageElement(w, "BtnSelOL");
            Click(w, "BtnSelOL");
            ASSERT_TRUE(w.Shows("page3"));
            // Unlike TypeAndConfirm, this types through the display into the real fields, so the
            // page's own input handling runs.
            ASSERT_TRUE(testing_support::TypeInto(w, "#email", address));
            ASSERT_TRUE(testing_support::TypeInto(w, "#pw_show", password));
            ASSERT_TRUE(testing_support::TypeInto(w, "#displayname", name));
            // BtnCheck runs the server check against the local provider; page4 is reached only if
            // the check passes.
            ASSERT_TRUE(testing_support::MouseClick(w, "#BtnCheck"));
            ASSERT_TRUE(w.Shows("page4"));
            // The encryption row shows the check's result: "暗号化しない" for kelmail.example, and
            // "SSL/TLS で暗号化する" for biz.kelnet.test.
            EXPECT_EQ(shown, w.Page("d_secure.textContent"));
            ASSERT_TRUE(testing_support::MouseClick(w, "#BtnCreate"));
            ASSERT_TRUE(w.Shows("page5"));
        });
        wizard.DoModal();
        EXPECT_TRUE(boxes.Shown().empty());
        // Once its window is there, the end of the test closes it: a stand-in Outlook left
        // running would hold the test's output open.
        ASSERT_TRUE(PumpUntil(
            [] { return bool(platform::FindWindowW(nullptr, u"受信トレイ - Microsoft Outlook")); },
            20s))
            << "the stand-in Outlook shows its window after the import";
    }
    // Chooses Outlook where the branch ends with a box; gives the screen a moment after it
    // (time for a wrong move to show), and returns it.
    static std::string ChooseOutlookUntilABox(WizardUnderTest& w, MessageBoxRecorder& boxes) {
        // If no box appears within PumpUntil's default time, the result is "no box", which fails
        // each caller's comparison of the screen.
        AddPageElement(w, "BtnSelOL");
        Click(w, "BtnSelOL");
        if (!PumpUntil([&] { return boxes.Shown().size() == 1; })) return "no box";
        // The pause lets a wrong page change show before the screen is read: the callers expect
        // "page3" or "page1".
        PumpUntil([] { return false; }, 300ms);
        return w.Screen();
    }
    // Fills the input screen with a new account and goes on to the confirmation (also from a
    // page that the wizard has left on another screen).
    static void TypeAndConfirm(WizardUnderTest& w, const std::string& name = "Hanako") {
        // Sets the fields by script and calls checkValue and changePage directly. No click is
        // needed, so the confirmation is reached even when the wizard has put the page on another
        // screen. `name` is placed inside a single-quoted JavaScript string.
        w.Do(
            "changePage('input');"
            "document.getElementById('email').value = 'hanako@tk.kelnet.test';"
            "document.getElementById('pw_show').value = 'pw';"
            "document.getElementById('displayname').value = '" +
            name +
            "';"
            "checkValue(); changePage('confirm');");
    }
    // Chooses Outlook and, past the confirmation, goes on to "設定する" with a new account.
    static void ChooseOutlookAndCreate(WizardUnderTest& w) {
        // Does not wait after BtnCreate; each caller checks the resulting screen itself.
        AddPageElement(w, "BtnSelOL");
        Click(w, "BtnSelOL");
        ASSERT_TRUE(w.Shows("page3"));
        TypeAndConfirm(w);
        ASSERT_TRUE(w.Shows("page4"));
        Click(w, "BtnCreate");
    }
    // Answers the deletion confirmation with OK, as the customer's "はい".
    static void AgreeToTheDeletion() {
        platform::SetTemplateDialogAutomation(
            [&](platform::TemplateDialog& dialog) { ClickButton(dialog, platform::IDOK); });
    }
};

}  // namespace

// Two old accounts, one with a Japanese name, so that the confirmation must list both, each with
// its address.
TEST_F(OutlookRoad, ReplacesTheProfileThroughTheConfirmationAndOutlooksImport) {
    SetText(platform::kOutlookProfilesKey, u"DefaultProfile", u"Outlook");
    AddOldAccount(u"00000005", u"Old one", u"old1@old.example");
    AddOldAccount(u"00000006", u"旧アカウント", u"old2@old.example");

    std::vector<std::u16string> confirmed;
    platform::SetTemplateDialogAutomation([&](platform::TemplateDialog& dialog) {
        // The account list is captured before OK is clicked, while the dialog still holds it.
        confirmed = dialog.ListBoxItems(CDlgCheckRemove::IDC_ACCOUNT_LIST);
        ClickButton(dialog, platform::IDOK);
    });
    MessageBoxRecorder boxes;
    std::string icon;
    WizardUnderTest wizard([&](WizardUnderTest& w) {
        AddPageElement(w, "BtnSelOL");
        Click(w, "BtnSelOL");
        ASSERT_TRUE(w.Shows("page3"));
        // Choosing Outlook sets the wizard's mail program path and version from the Outlook that
        // SetUp installed at kOutlookExe.
        EXPECT_EQ(kOutlookExe, w.mailerPath);
        EXPECT_EQ(12, w.outlookVersion);
        TypeAndConfirm(w, "山田 花子");
        ASSERT_TRUE(w.Shows("page4"));
        Click(w, "BtnCreate");
        ASSERT_TRUE(w.Shows("page5"));
        // Takes what follows "/GIFS/" in the icon's URL: ".../GIFS/icon_ol12.gif" gives
        // "icon_ol12.gif".
        icon = w.Page("document.getElementById('desktopicon').src.split('/GIFS/')[1]");
    });
    wizard.DoModal();

    EXPECT_TRUE(boxes.Shown().empty());
    // The list box holds a single item, with one "・" line for each account.
    ASSERT_EQ(1u, confirmed.size());
    EXPECT_EQ(
        u"・Old one ( e-mail：old1@old.example )\n・旧アカウント ( e-mail：old2@old.example )\n",
        confirmed[0]);
    EXPECT_EQ("icon_ol12.gif", icon);
    // Outlook was started once, with the profile file written into C:\Temp.
    EXPECT_EQ("/importprf C:\\Temp\\Kelmoratool.prf\n", WaitForLines(OutlookLog(), 1));
    ASSERT_TRUE(PumpUntil(
        [] { return bool(platform::FindWindowW(nullptr, u"受信トレイ - Microsoft Outlook")); },
        20s))
        << "the stand-in Outlook shows its window after the import";
    // Both old accounts are gone, and the new one is stored under id 00000001. Its account name is
    // the e-mail address, and the typed name is kept as the display name.
    EXPECT_EQ(u"<no key>", Text(AccountKey(u"Outlook", u"00000005"), platform::kAccountNameValue));
    EXPECT_EQ(u"<no key>", Text(AccountKey(u"Outlook", u"00000006"), platform::kAccountNameValue));
    EXPECT_EQ(u"hanako@tk.kelnet.test",
              Text(AccountKey(u"Outlook", u"00000001"), platform::kAccountNameValue));
    EXPECT_EQ(u"山田 花子", Text(AccountKey(u"Outlook", u"00000001"), platform::kDisplayNameValue));
    EXPECT_EQ(u"Outlook", Text(platform::kOutlookProfilesKey, u"DefaultProfile"));

    // The next run in Outlook mode lists the new account.
    COLAccountManager next(kOutlookExe);
    CSmtpAccountList listed;
    next.EnumAccounts(listed);
    ASSERT_EQ(1u, listed.size());
    EXPECT_EQ(u"hanako@tk.kelnet.test", listed[0]->email);

    // The shortcut's target is read back with lnkinfo and compared with the Windows path of
    // Outlook.exe.
    const LnkinfoReport link = RunLnkinfo(Shortcut());
    ASSERT_TRUE(link.read) << link.output;
    EXPECT_EQ("C:\\Program Files\\Microsoft Office\\Office12\\Outlook.exe",
              link.Field("Local path"));
}

TEST_F(OutlookRoad, ANewAccountPassesTheServerCheckAndIsImported) {
    // Skipped where the local provider is not available, since the server check needs it.
    SKIP_WITHOUT_LOCAL_PROVIDER();
    NewAccountThroughOutlook("jiro@kelmail.example", "Jiro-2026", "Jiro Suzuki", "暗号化しない");
    EXPECT_EQ("/importprf C:\\Temp\\Kelmoratool.prf\n", WaitForLines(OutlookLog(), 1));
    // The old account from NewAccountThroughOutlook has been removed by the replacement.
    EXPECT_EQ(u"<no key>", Text(AccountKey(u"Outlook", u"00000005"), platform::kAccountNameValue));
    COLAccountManager next(kOutlookExe);
    CSmtpAccountList listed;
    next.EnumAccounts(listed);
    ASSERT_EQ(1u, listed.size());
    EXPECT_EQ(u"jiro@kelmail.example", listed[0]->email);
}

// Outlook makes no login in the check, but the check still proves the provider's secure
// servers, and the profile Outlook imports uses them.
TEST_F(OutlookRoad, AProviderWithTrustedTlsGetsAnEncryptedProfile) {
    SKIP_WITHOUT_LOCAL_PROVIDER();
    NewAccountThroughOutlook("hanako@biz.kelnet.test", "Hanako-2026", "Hanako Yamada",
                             "SSL/TLS で暗号化する");
    EXPECT_EQ("/importprf C:\\Temp\\Kelmoratool.prf\n", WaitForLines(OutlookLog(), 1));
    // The imported account's key: the one that names Hanako's address.
    using namespace platform;
    // The new account's id is not assumed here; the accounts are scanned for the one whose e-mail
    // value is Hanako's address.
    const std::u16string accounts = ProfileKey(u"Outlook") + u'\\' + kMailAccountsKey;
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, accounts, &key));
    std::u16string id, found;
    // RegEnumKeyExW is asked for index 0, 1, 2, … until it fails, which ends the enumeration.
    for (unsigned long i = 0; RegEnumKeyExW(key, i, &id) == ERROR_SUCCESS; ++i) {
        if (Text(accounts + u'\\' + id, kEmailValue) == u"hanako@biz.kelnet.test") found = id;
    }
    RegCloseKey(key);
    // An empty `found` means that no account held the address.
    ASSERT_NE(u"", found);
    // Reads a DWORD value without checking for errors; a missing value shows up as whatever
    // RegistryValue holds by default, which fails the comparisons below.
    const auto number = [&](const char16_t* name) {
        HKEY account = nullptr;
        RegistryValue value;
        RegOpenKeyExW(HKEY_CURRENT_USER, accounts + u'\\' + found, &account);
        RegQueryValueExW(account, name, &value);
        RegCloseKey(account);
        return value.dword;
    };
    EXPECT_EQ(u"mail.biz.kelnet.test", Text(accounts + u'\\' + found, kPop3ServerValue));
    EXPECT_EQ(u"smtp.biz.kelnet.test", Text(accounts + u'\\' + found, kSmtpServerValue));
    // The secure servers from the check: SSL switched on, POP3 on port 995, and SMTP on port 465.
    EXPECT_EQ(1u, number(kUseSslValue));
    EXPECT_EQ(995u, number(kIncomingPortValue));
    EXPECT_EQ(465u, number(kSmtpPortValue));
}

TEST_F(OutlookRoad, AProfileNameTheFileCannotHoldKeepsTheProfileAndSaysWhy) {
    // The default profile is "Büro". Per the test's name, the profile file cannot hold this name,
    // so the wizard must stop before it removes anything.
    SetText(platform::kOutlookProfilesKey, u"DefaultProfile", u"Büro");
    SetText(AccountKey(u"Büro", u"00000005"), platform::kAccountNameValue, u"Old one");
    SetText(AccountKey(u"Büro", u"00000005"), platform::kEmailValue, u"old1@old.example");
    platform::SetTemplateDialogAutomation(
        [&](platform::TemplateDialog& dialog) { ClickButton(dialog, platform::IDOK); });
    std::string error;
    WizardUnderTest wizard([&](WizardUnderTest& w) {
        AddPageElement(w, "BtnSelOL");
        Click(w, "BtnSelOL");
        ASSERT_TRUE(w.Shows("page3"));
        TypeAndConfirm(w);
        Click(w, "BtnCreate");
        ASSERT_TRUE(w.Shows("page_error"));
        error = w.Page("document.getElementById('errpane').textContent");
    });
    wizard.DoModal();
    // The message must name the cause and also say that the old profile is still there.
    EXPECT_NE(std::string::npos, error.find("今のプロファイル名または入力された値")) << error;
    EXPECT_NE(std::string::npos, error.find("今までのプロファイルはそのまま残っています。"));
    EXPECT_EQ(u"Old one", Text(AccountKey(u"Büro", u"00000005"), platform::kAccountNameValue));
    EXPECT_FALSE(fs::exists(Shortcut()));
    // No log file means that Outlook was never started.
    EXPECT_FALSE(fs::exists(OutlookLog())) << "Outlook was not started";
}

TEST_F(OutlookRoad, ARefusalShowsTheMessageAndEndsTheWizardWithTheProfileKept) {
    // "いいえ", and a dialog that ended without the customer's answer (as one that could not
    // be created): only "はい" is consent.
    for (const int answer : {platform::IDCANCEL, -1}) {
        SCOPED_TRACE(answer);
        SetText(platform::kOutlookProfilesKey, u"DefaultProfile", u"Outlook");
        AddOldAccount(u"00000005", u"Old one", u"old1@old.example");
        platform::SetTemplateDialogAutomation([&](platform::TemplateDialog& dialog) {
            if (answer == platform::IDCANCEL) {
                ClickButton(dialog, platform::IDCANCEL);
            } else {
                // EndDialog(-1) closes the dialog with no answer, which must count as a refusal.
                dialog.EndDialog(answer);
            }
        });
        MessageBoxRecorder boxes;
        std::string screen;
        WizardUnderTest wizard([&](WizardUnderTest& w) {
            screen = ChooseOutlookUntilABox(w, boxes);
            ASSERT_EQ(1u, boxes.Shown().size());
            // If the refusal has already ended the wizard with IDOK, this call has no effect;
            // otherwise DoModal returns 42 and the check below fails.
            w.EndDialog(42);  // ends the wizard only if the refusal has not
        });
        EXPECT_EQ(platform::IDOK, wizard.DoModal()) << "the refusal ends the wizard";
        ASSERT_EQ(1u, boxes.Shown().size());
        EXPECT_EQ(
            u"本ツールでは、追加でアカウントを設定することはできません。\n手動で設定を行ってくださ"
            u"い。",
            boxes.Shown()[0].text);
        // The screen, read 300 ms after the box, must still be the input screen that the page
        // moved to before the confirmation.
        EXPECT_EQ("page3", screen) << "the page went on to the input screen before the end";
        EXPECT_EQ(u"Old one",
                  Text(AccountKey(u"Outlook", u"00000005"), platform::kAccountNameValue));
    }
}

TEST_F(OutlookRoad, OnlyTheLastWindowTitledDashMicrosoftOutlookIsClosed) {
    // Two titles end in "- Microsoft Outlook". The third is plain "Microsoft Outlook", which must
    // not count as a running Outlook.
    const char* titles[] = {"予定表 - Microsoft Outlook", "受信トレイ - Microsoft Outlook",
                            "Microsoft Outlook"};
    std::vector<platform::TopLevelWindow> windows;
    for (const char* title : titles) {
        StartOutlookTitled(title);
        platform::TopLevelWindow found;
        // FindWindowW returns the window's handle, which is both stored in `found` and tested for
        // being non-null.
        ASSERT_TRUE(PumpUntil(
            [&] {
                return bool(found =
                                platform::FindWindowW(nullptr, platform::FromUtf8(title).c_str()));
            },
            20s))
            << title;
        windows.push_back(found);
    }
    // The order in which windows are enumerated decides which one is last.
    platform::TopLevelWindow last;
    // Each match overwrites `last`, so whichever of the two the enumeration reaches last is kept.
    platform::EnumWindows([&](platform::TopLevelWindow w) {
        if (w == windows[0] || w == windows[1]) last = w;
        return true;
    });
    ASSERT_TRUE(last);

    MessageBoxRecorder boxes;
    // The box asking whether to close Outlook is answered with "yes".
    boxes.Answer(platform::IDYES);
    WizardUnderTest wizard([&](WizardUnderTest& w) {
        AddPageElement(w, "BtnSelOL");
        Click(w, "BtnSelOL");
        // SetUp deleted every profile, so no deletion confirmation comes between closing Outlook
        // and the input screen.
        EXPECT_TRUE(w.Shows("page3")) << "no profile: straight to the input screen";
    });
    wizard.DoModal();
    ASSERT_EQ(1u, boxes.Shown().size());
    EXPECT_EQ(u"現在起動中の Microsoft Office Outlookを終了してもよろしいですか？",
              boxes.Shown()[0].text);
    EXPECT_FALSE(platform::IsWindow(last)) << "the last one was closed";
    EXPECT_TRUE(platform::IsWindow(last == windows[0] ? windows[1] : windows[0]));
    EXPECT_TRUE(platform::IsWindow(windows[2]));

    // A window titled "Microsoft Outlook" alone is no running Outlook.
    CloseWindowsTitled(u"- Microsoft Outlook");
    MessageBoxRecorder none;
    WizardUnderTest again([&](WizardUnderTest& w) {
        AddPageElement(w, "BtnSelOL");
        Click(w, "BtnSelOL");
        EXPECT_TRUE(w.Shows("page3"));
    });
    again.DoModal();
    // With only the plain-titled window left, the wizard asks nothing.
    EXPECT_TRUE(none.Shown().empty());
    EXPECT_TRUE(platform::IsWindow(windows[2]));
}

TEST_F(OutlookRoad, TheTestMailStartsEachMailProgramWithItsParameters) {
    struct Case {
        const char* what;
        platform::WindowsVersion version;
        bool outlook;
        std::string email;
        fs::path log;
        std::string line;
    };
    // Outlook Express gets an empty address, which gives the bare "/mailurl:mailto:". The logs are
    // relative to ProgramFiles, which depends on the Windows version set for each case.
    const Case cases[] = {
        {"Outlook Express", {5, 1}, false, "", "Outlook Express/mailurl.log", "/mailurl:mailto:"},
        {"Windows Mail",
         {6, 1},
         false,
         "test@tk.kelnet.test",
         "Windows Mail/mailurl.log",
         "/mailurl:\"mailto:test@tk.kelnet.test?subject=メールスタート・テスト&body=テストです"},
        {"Outlook",
         {6, 1},
         true,
         "test@tk.kelnet.test",
         "Microsoft Office/Office12/outlook.log",
         "/c ipm.note /m test@tk.kelnet.test"},
    };
    for (const Case& c : cases) {
        const auto& environment = platform::WindowsEnvironment::Current();
        environment.SetVersion(c.version);
        const fs::path log = environment.ProgramFiles() / c.log;
        fs::remove(log);
        MessageBoxRecorder boxes;
        WizardUnderTest wizard([&](WizardUnderTest& w) {
            // Outlook is reached through the added BtnSelOL; the other programs are reached
            // through BtnApprove.
            if (c.outlook) {
                AddPageElement(w, "BtnSelOL");
                Click(w, "BtnSelOL");
            } else {
                Click(w, "BtnApprove");
            }
            // Either page3 or page2 counts as arrival.
            ASSERT_TRUE(PumpUntil([&] { return w.Screen() == "page3" || w.Screen() == "page2"; }));
            w.Do("document.getElementById('email').value = '" + c.email + "';");
            // Carries the address typed into the page over to the wizard before the test mail is
            // started.
            ASSERT_TRUE(w.UpdateData(true));
            AddPageElement(w, "BtnTest");
            Click(w, "BtnTest");
            // A second click while the first program is still running must log the same line
            // again, without any box.
            Click(w, "BtnTest");
            // Waits up to 20 s for both lines, so that the log is complete before the wizard is
            // closed.
            WaitForLines(log, 2);
        });
        wizard.DoModal();
        EXPECT_EQ(c.line + "\n" + c.line + "\n", ReadFile(log)) << c.what;
        EXPECT_TRUE(boxes.Shown().empty()) << c.what << ": no mail program was running";
        // Both starts show a window; close them before the next case.
        const char16_t* windowClass =
            c.outlook ? u"rctrl_renwnd32" : u"Outlook Express Browser Class";
        // One window per click; each is closed and waited for, so that the next case finds no
        // program running.
        for (int shown = 0; shown < 2; ++shown) {
            platform::TopLevelWindow window;
            EXPECT_TRUE(PumpUntil(
                [&] { return bool(window = platform::FindWindowW(windowClass, nullptr)); }, 20s))
                << c.what;
            platform::CloseTopLevelWindow(window);
            PumpUntil([&] { return !platform::IsWindow(window); });
        }
    }
}

// When the new profile cannot be made, the screen says why and what became of the old
// profile, and that is what the registry holds: untouched before it was removed, put back
// whole after.
TEST_F(OutlookRoad, AProfileThatCannotBeMadeLeavesTheOldOneAndTheScreenSaysWhatIsTrue) {
    const fs::path program = platform::HostPath(kOutlookExe);
    const fs::path temp = platform::WindowsEnvironment::Current().Temp();
    struct Case {
        const char* what;
        std::function<void()> breakIt;
        std::string error;
    };
    // If the profile file cannot be saved, the old profile has not yet been touched. In the other
    // two cases it was removed and has been put back, so the final sentences differ.
    const Case cases[] = {
        {"the profile file cannot be saved", [&] { fs::remove_all(temp); },
         "Outlook のプロファイルを作成できませんでした。一時フォルダーにプロファイルのファイルを"
         "保存できません。\n今までのプロファイルはそのまま残っています。"},
        {"Outlook.exe is a folder",
         [&] {
             fs::remove(program);
             fs::create_directory(program);
         },
         "Outlook のプロファイルを作成できませんでした。Outlook を起動できません。\n"
         "今までのプロファイルは元に戻しました。"},
        {"Outlook starts but does not import",
         [&] {
             fs::remove(program);
             // A script that exits at once with status 0 starts fine but never imports anything.
             std::ofstream(program) << "#!/bin/sh\nexit 0\n";
             fs::permissions(program, fs::perms::owner_all);
         },
         "Outlook がプロファイルを作成しませんでした。Outlook でプロファイルの読み込みが失敗"
         "したか、時間内に終わりませんでした。\n今までのプロファイルは元に戻しました。"},
    };
    // A 3 s wait lets the case without an import fail quickly. The wait is set back to 60 s after
    // the loop.
    COLAccountManager::SetImportWait(3s);
    for (const Case& c : cases) {
        // remove_all, because the previous case may have left a folder at this path. Outlook is
        // then installed afresh for each case.
        fs::remove_all(program);
        // The first case removes the temp folder, so it is made again for each case.
        fs::create_directories(temp);
        ASSERT_TRUE(platform::InstallOutlookStandIn(platform::WindowsEnvironment::Current(),
                                                    KELMORA_OUTLOOK));
        SetText(platform::kOutlookProfilesKey, u"DefaultProfile", u"Outlook");
        AddOldAccount(u"00000005", u"Old one", u"old1@old.example");
        // A key outside the mail accounts stands for the rest of the profile, proving that the
        // profile is restored whole and not only its accounts.
        SetText(ProfileKey(u"Outlook") + u"\\Contacts", u"Book", u"the address book");
        c.breakIt();
        AgreeToTheDeletion();
        std::string error, screen;
        WizardUnderTest wizard([&](WizardUnderTest& w) {
            ChooseOutlookAndCreate(w);
            ASSERT_TRUE(w.Shows("page_error")) << w.Screen();
            error = w.Page("document.getElementById('errpane').textContent");
            // The pause gives a wrong move to the finish screen time to show.
            PumpUntil([] { return false; }, 300ms);
            screen = w.Screen();
        });
        wizard.DoModal();
        EXPECT_EQ(c.error, error) << c.what;
        EXPECT_EQ("page_error", screen) << c.what << ": no finish screen after it";
        EXPECT_EQ(u"old1@old.example",
                  Text(AccountKey(u"Outlook", u"00000005"), platform::kEmailValue))
            << c.what;
        EXPECT_EQ(u"the address book", Text(ProfileKey(u"Outlook") + u"\\Contacts", u"Book"))
            << c.what;
        EXPECT_FALSE(fs::exists(Shortcut())) << c.what;
    }
    COLAccountManager::SetImportWait(60s);
    // Removes the script left by the last case and brings back the temp folder that the first case
    // removed.
    fs::remove_all(program);
    fs::create_directories(temp);
}

// A path that 同意する left for Windows Mail does not serve as Outlook's: without Outlook
// the branch says so and ends, and nothing of the profile goes.
TEST_F(OutlookRoad, WithoutOutlookTheBranchEndsWithItsMessageAndDeletesNothing) {
    // With Outlook.exe missing, only Windows Mail remains for BtnApprove to find.
    fs::remove(platform::HostPath(kOutlookExe));
    SetText(platform::kOutlookProfilesKey, u"DefaultProfile", u"Outlook");
    AddOldAccount(u"00000005", u"Old one", u"old1@old.example");
    bool confirmationShown = false;
    platform::SetTemplateDialogAutomation([&](platform::TemplateDialog& dialog) {
        confirmationShown = true;
        ClickButton(dialog, platform::IDOK);
    });
    MessageBoxRecorder boxes;
    std::string screen;
    WizardUnderTest wizard([&](WizardUnderTest& w) {
        Click(w, "BtnApprove");
        ASSERT_TRUE(PumpUntil([&] { return w.Screen() == "page3" || w.Screen() == "page2"; }));
        // The path chosen for Windows Mail must not be taken as Outlook's path after BtnSelOL.
        EXPECT_EQ(u"C:\\Program Files\\Windows Mail\\winmail.exe", w.mailerPath);
        AddPageElement(w, "BtnSelOL");
        Click(w, "BtnSelOL");
        ASSERT_TRUE(PumpUntil([&] { return boxes.Shown().size() == 1; }));
        // Even a page forced on to the confirmation replaces nothing.
        TypeAndConfirm(w);
        Click(w, "BtnCreate");
        // The 1 s pause gives any replacement time to start before the screen is read.
        PumpUntil([] { return false; }, 1s);
        screen = w.Screen();
    });
    wizard.DoModal();
    ASSERT_EQ(1u, boxes.Shown().size());
    EXPECT_EQ(
        u"Microsoft Office Outlook（Outlook.exe）が見つからないため、Outlook にはアカウントを"
        u"設定できません。",
        boxes.Shown()[0].text);
    // The deletion confirmation never appeared, so nothing was offered for removal.
    EXPECT_FALSE(confirmationShown);
    EXPECT_NE("page5", screen);
    EXPECT_EQ(u"old1@old.example",
              Text(AccountKey(u"Outlook", u"00000005"), platform::kEmailValue));
    EXPECT_FALSE(fs::exists(Shortcut()));
    // No profile file was written for Outlook to import.
    EXPECT_FALSE(fs::exists(platform::HostPath(u"C:\\Temp\\Kelmoratool.prf")));
}

// Whenever a profile will be replaced the customer is asked first, also where it lists no
// mail accounts: its mail and address book would go all the same.
TEST_F(OutlookRoad, AProfileWithoutMailAccountsIsNotReplacedWithoutAsking) {
    struct Case {
        const char* what;
        // The second case names its profile as the default. The first has no DefaultProfile value,
        // and the profile named "Outlook" is the one that must be listed.
        std::u16string defaultProfile;  // empty: no DefaultProfile value
        std::u16string profile;
    };
    const Case cases[] = {
        {"no DefaultProfile, a profile named Outlook", u"", u"Outlook"},
        {"a default profile without mail accounts", u"Main", u"Main"},
    };
    for (const Case& c : cases) {
        // Deleted in the loop because SetUp runs once, before both cases.
        DeleteKeyTree(platform::HKEY_CURRENT_USER, platform::kOutlookProfilesKey);
        if (!c.defaultProfile.empty()) {
            SetText(platform::kOutlookProfilesKey, u"DefaultProfile", c.defaultProfile);
        }
        // The profile holds only an address book key and no mail accounts.
        SetText(ProfileKey(c.profile) + u"\\Contacts", u"Book", u"the address book");
        std::vector<std::u16string> listed;
        platform::SetTemplateDialogAutomation([&](platform::TemplateDialog& dialog) {
            listed = dialog.ListBoxItems(CDlgCheckRemove::IDC_ACCOUNT_LIST);
            // The list is taken before the cancel button ends the dialog with a refusal.
            ClickButton(dialog, platform::IDCANCEL);
        });
        MessageBoxRecorder boxes;
        WizardUnderTest wizard([&](WizardUnderTest& w) {
            AddPageElement(w, "BtnSelOL");
            Click(w, "BtnSelOL");
            ASSERT_TRUE(PumpUntil([&] { return boxes.Shown().size() == 1; })) << c.what;
            PumpUntil([] { return false; }, 300ms);
            w.EndDialog(42);  // ends the wizard only if the refusal has not
        });
        EXPECT_EQ(platform::IDOK, wizard.DoModal()) << c.what << ": the refusal ends the wizard";
        // Lacking accounts, the single item names the profile and says that it has no mail account
        // settings.
        EXPECT_EQ(std::vector<std::u16string>{u"・プロファイル「" + c.profile +
                                              u"」（メール アカウントの設定はありません）\n"},
                  listed)
            << c.what;
        EXPECT_EQ(u"the address book", Text(ProfileKey(c.profile) + u"\\Contacts", u"Book"))
            << c.what;
    }
}

// A registry that cannot be read is refused as the Outlook Express branch refuses it, and
// nothing is written into it.
TEST_F(OutlookRoad, AnUnreadableHiveIsReportedAndNotWrittenInto) {
    const fs::path hive = platform::WindowsEnvironment::Current().RegistryHive();
    const std::string damaged =
        "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software]]\n";
    { std::ofstream(hive, std::ios::binary) << damaged; }
    // The destructor removes the damaged hive when the test's scope ends, even when an ASSERT
    // returns early.
    struct RemoveHive {
        fs::path file;
        ~RemoveHive() { fs::remove(file); }
    } removeHive{hive};
    MessageBoxRecorder boxes;
    std::string screen;
    WizardUnderTest wizard([&](WizardUnderTest& w) {
        screen = ChooseOutlookUntilABox(w, boxes);
        ASSERT_EQ(1u, boxes.Shown().size());
        // Even with the page forced on to BtnCreate after the box, nothing is written: the file
        // must stay byte for byte as written above.
        TypeAndConfirm(w);
        Click(w, "BtnCreate");
        PumpUntil([] { return false; }, 500ms);
    });
    wizard.DoModal();
    ASSERT_EQ(1u, boxes.Shown().size());
    EXPECT_EQ(
        u"Microsoft Office Outlookのアカウントを読み込めませんでした。アカウントを保存して"
        u"いるファイルを読み取れないため、設定を続けられません。\n\n" +
            platform::FromUtf8(hive.string()) +
            u": 3 行目: 「]」を含むキー名があります（ファイルは変更していません）\n\n"
            u"問題を解決してから、もう一度「同意する」を押してください。解決のしかたがわからない"
            u"場合は、このメッセージの内容をプロバイダーのサポート窓口にお知らせください。",
        boxes.Shown()[0].text);
    // A single OK button with the error icon.
    EXPECT_EQ(platform::MB_OK | platform::MB_ICONERROR, boxes.Shown()[0].flags);
    // The wizard stays on its first screen after the box.
    EXPECT_EQ("page1", screen);
    EXPECT_EQ(damaged, ReadFile(hive));
    EXPECT_FALSE(fs::exists(Shortcut()));
    EXPECT_FALSE(fs::exists(OutlookLog())) << "Outlook was not started";
}

// Outlook 2007 over 2003 over 2002.
TEST_F(OutlookRoad, TheNewestOutlookIsChosen) {
    // The Outlook.exe path of Office folder n, such as Office11.
    const auto office = [](int n) {
        return platform::HostPath(u"C:\\Program Files\\Microsoft Office\\Office" +
                                  platform::FromUtf8(std::to_string(n)) + u"\\Outlook.exe");
    };
    // Office10 and Office11 are created here; Office12 already exists from SetUp.
    for (int n : {10, 11}) {
        fs::create_directories(office(n).parent_path());
        std::ofstream(office(n)) << "#!/bin/sh\n";
    }
    std::u16string path = u"unchanged";
    int version = 0;
    // Each pass must find the newest Outlook still present and then remove it: first 12, then 11,
    // then 10.
    for (int newest : {12, 11, 10}) {
        EXPECT_TRUE(FindOutlookExecutable(path, version));
        EXPECT_EQ(newest, version);
        EXPECT_EQ(u"C:\\Program Files\\Microsoft Office\\Office" +
                      platform::FromUtf8(std::to_string(newest)) + u"\\Outlook.exe",
                  path);
        fs::remove(office(newest));
    }
    path = u"unchanged";
    // With none left, the search fails, sets the version to 9 and leaves the path as it was.
    EXPECT_FALSE(FindOutlookExecutable(path, version));
    EXPECT_EQ(9, version);
    EXPECT_EQ(u"unchanged", path);
}
