// The wizard at the desktop's text scale (GDK_DPI_SCALE): the window grows with the scale,
// the page keeps its layout inside it and nothing is cut, also with a long address on the
// confirmation screen. Pictures of the screens go to the folder "screenshots" in the test's
// working folder, named by the text scale.
//
// ctest runs this test at the normal scale with the other display tests, and again at 1.25,
// 1.5 and 2 (tests/CMakeLists.txt), where KELMORA_EXPECTED_CLIENT names the client size the
// window must have there ("1200x840").

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/html/screenshot.h"
#include "platform/windows/owner_window.h"
#include "tests/support/dialog_driver.h"
#include "tests/support/wizard_under_test.h"

using testing_support::PumpUntil;

namespace {

std::string Variable(const char* name, const char* otherwise) {
    const char* value = std::getenv(name);
    return value && *value ? value : otherwise;
}

// "1.5x" for GDK_DPI_SCALE=1.5; "1x" at the normal size.
std::string PictureTag() {
    const std::string scale = Variable("GDK_DPI_SCALE", "1");
    return Variable("KELMORA_PICTURE_TAG", (scale + "x").c_str());
}

void Picture(WizardUnderTest& w, const std::string& name) {
    w.RunScript(
        "await new Promise(done => requestAnimationFrame(() => requestAnimationFrame(done)));"
        "return 'painted';");
    PumpUntil([] { return false; }, std::chrono::milliseconds(150));
    std::filesystem::create_directories("screenshots");
    const std::string path = "screenshots/large-text-" + PictureTag() + "-" + name + ".png";
    EXPECT_TRUE(platform::SaveWindowScreenshot(platform::CurrentOwnerWindow(), path.c_str()))
        << path;
}

// Everything shown that does not fit the window or its box, as a list of element ids (or
// tags); empty when nothing is cut. Text inside the scrolling panes may scroll; the panes
// themselves must fit.
std::string CutElements(WizardUnderTest& w) {
    return w.Page(R"((() => {
        const cut = [];
        const panes = ['terms', 'errpane', 'acct_list'].map(id => document.getElementById(id));
        for (const e of document.querySelectorAll('body *')) {
            if (panes.some(pane => pane !== e && pane.contains(e))) continue;
            if (!e.getClientRects().length || getComputedStyle(e).visibility == 'hidden') continue;
            const r = e.getBoundingClientRect();
            if (r.width == 0 && r.height == 0) continue;
            if (r.left < -0.5 || r.top < -0.5 || r.right > innerWidth + 0.5 ||
                r.bottom > innerHeight + 0.5) {
                cut.push(e.id || e.tagName);
            }
        }
        for (const box of document.querySelectorAll('.mainwnd')) {
            if (!box.getClientRects().length) continue;
            const edge = box.getBoundingClientRect().right;
            for (const e of box.querySelectorAll('table, td, th')) {
                if (e.getBoundingClientRect().right > edge + 0.5 || e.scrollWidth > e.clientWidth + 1) {
                    cut.push('overflowing ' + (e.id || e.tagName));
                }
            }
        }
        const page = document.documentElement;
        if (page.scrollWidth > innerWidth || page.scrollHeight > innerHeight) cut.push('page scrolls');
        return cut.join(', ');
    })())");
}

// The page's own layout size is the one it was drawn for, whatever the window's size.
void ExpectLayoutOfTheNormalSize(WizardUnderTest& w, const std::string& screen) {
    EXPECT_EQ("600x420", w.Page("innerWidth + 'x' + innerHeight")) << screen;
    EXPECT_EQ("", CutElements(w)) << screen;
}

std::string ClientSize() {
    GtkWidget* view = gtk_bin_get_child(GTK_BIN(platform::CurrentOwnerWindow()));
    GtkAllocation allocation;
    gtk_widget_get_allocation(view, &allocation);
    return std::to_string(allocation.width) + "x" + std::to_string(allocation.height);
}

// A 74-character address of a supported domain with no place where text would break by
// itself (no hyphen, no space).
const std::string kLongAddress =
    "yamada.taro.kelmora.customer_support.and.sales_dept012@mail.tk.kelnet.test";

}  // namespace

TEST(LargeText, TheWindowGrowsWithTheTextScaleAndNothingIsCut) {
    ASSERT_EQ(74u, kLongAddress.size());
    WizardUnderTest wizard([](WizardUnderTest& w) {
        ASSERT_TRUE(PumpUntil([] { return ClientSize() != "1x1"; }));
        EXPECT_EQ(Variable("KELMORA_EXPECTED_CLIENT", "600x420"), ClientSize());

        ExpectLayoutOfTheNormalSize(w, "terms");
        Picture(w, "1-terms");

        // A long list keeps the sentence under it above the buttons; its rows scroll.
        for (const int accounts : {3, 3334}) {
            w.Do("listAccount('{items:[' + Array.from({length: " + std::to_string(accounts) +
                 "}, (_, i) => \"{name:'お客様サポート用アカウント第\" + i + \"号', "
                 "email:'user\" + i + \"@tk.kelnet.test', mailer:'Thunderbird', pass:'', "
                 "dispname:'', popusername:'', popserver:'', smtpserver:'', "
                 "leaveonserver:'0'}\").join(',') + ']}');");
            const std::string shown = std::to_string(accounts) + " accounts";
            ExpectLayoutOfTheNormalSize(w, "account list, " + shown);
            EXPECT_LE(std::stod(w.Page("document.querySelector('#page2 .mainwnd')"
                                       ".lastElementChild.getBoundingClientRect().bottom - "
                                       "document.querySelector('#page2 .subwnd2')"
                                       ".getBoundingClientRect().top")),
                      0)
                << "the sentence under the list runs under the buttons, " << shown;
            if (accounts > 3) Picture(w, "2-list");
        }

        w.Do(
            "changePage('input'); document.getElementById('email').value = "
            "'taro@tk.kelnet.test'; document.getElementById('pw_show').value = 'secret';"
            "document.getElementById('displayname').value = '山田 太郎';");
        ExpectLayoutOfTheNormalSize(w, "input");
        Picture(w, "3-input");

        w.Do("checkValue();");
        ASSERT_EQ("0", w.Page("document.getElementById('formchecker').value"));
        w.CallScript(u"changePage", {u"confirm"});
        ExpectLayoutOfTheNormalSize(w, "confirmation");
        Picture(w, "4-confirm");

        // A long address and name wrap inside their cells, the address anywhere.
        w.Do("changePage('input'); document.getElementById('email').value = '" + kLongAddress +
             "'; document.getElementById('displayname').value = "
             "'山田 太郎 (株式会社ケルモラ商事 東京本社 営業部 第一課 お客様サポート担当)';");
        w.Do("checkValue();");
        ASSERT_EQ("0", w.Page("document.getElementById('formchecker').value"));
        w.CallScript(u"changePage", {u"confirm"});
        ExpectLayoutOfTheNormalSize(w, "confirmation, long address");
        EXPECT_EQ(kLongAddress, w.Page("document.getElementById('d_email').textContent"));
        EXPECT_LT(1, std::stoi(w.Page(
                         "Math.round(document.getElementById('d_email').getBoundingClientRect()"
                         ".height / parseFloat(getComputedStyle(document.body).lineHeight))")))
            << "the address takes more than one line";
        Picture(w, "4-confirm-long-address");

        w.CallScript(u"setPrivateDomain",
                     {u"{ code: 200, pdomain_email: ['" +
                      std::u16string(kLongAddress.begin(), kLongAddress.end()) + u"'] }"});
        ExpectLayoutOfTheNormalSize(w, "confirmation, long own-domain choice");

        w.CallScript(u"changePage", {u"finish", u"wm"});
        ExpectLayoutOfTheNormalSize(w, "finish");
        w.CallScript(u"showError", {u"POPサーバーに接続できませんでした。"});
        ExpectLayoutOfTheNormalSize(w, "error");
    });
    wizard.DoModal();
}

// The desktop's font resolution changed while the wizard is open (GTK's xft-dpi setting,
// which a settings daemon changes when the user picks a larger text size).
TEST(TextScaleChange, TheWindowFollowsTheDesktopWhileOpen) {
    if (std::getenv("GDK_DPI_SCALE")) GTEST_SKIP() << "runs at the normal text scale";
    GtkSettings* settings = gtk_settings_get_default();
    int before = 0;
    g_object_get(settings, "gtk-xft-dpi", &before, nullptr);
    WizardUnderTest wizard([&](WizardUnderTest& w) {
        ASSERT_TRUE(PumpUntil([] { return ClientSize() == "600x420"; })) << ClientSize();
        g_object_set(settings, "gtk-xft-dpi", 144 * 1024, nullptr);
        EXPECT_TRUE(PumpUntil([] { return ClientSize() == "900x630"; })) << ClientSize();
        ExpectLayoutOfTheNormalSize(w, "text scale 1.5 while open");
        // Back at the normal scale the window takes its normal size again, and the page is
        // drawn at the normal size in it.
        g_object_set(settings, "gtk-xft-dpi", 96 * 1024, nullptr);
        EXPECT_TRUE(PumpUntil([] { return ClientSize() == "600x420"; })) << ClientSize();
        EXPECT_TRUE(PumpUntil([&] { return w.Page("innerWidth") == "600"; }))
            << w.Page("innerWidth");
        ExpectLayoutOfTheNormalSize(w, "back to the normal text scale");
    });
    wizard.DoModal();
    g_object_set(settings, "gtk-xft-dpi", before, nullptr);
}
