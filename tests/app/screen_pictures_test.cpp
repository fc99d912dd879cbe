// Takes a picture of every screen of the wizard at its real size, to be looked at by a
// person: text legible, boxes in their places, images showing. The pictures go to the
// folder "screenshots" in the test's working folder.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/html/screenshot.h"
#include "platform/windows/owner_window.h"
#include "tests/support/dialog_driver.h"
#include "tests/support/wizard_under_test.h"

using testing_support::PumpUntil;

namespace {

// Saves a picture once the page shows `screen`, has loaded the images it shows and has
// painted.
void Picture(WizardUnderTest& w, const std::string& name, const std::string& screen) {
    EXPECT_TRUE(PumpUntil([&] { return w.Screen() == screen; })) << name << ": " << w.Screen();
    EXPECT_TRUE(PumpUntil([&] {
        return w.Page(
                   "Array.from(document.images).filter(i => i.getClientRects().length)"
                   ".every(i => i.complete && i.naturalWidth > 0)"
                   " && document.fonts.status == 'loaded'") == "true";
    })) << name
        << ": images or fonts still loading";
    EXPECT_EQ("painted", w.RunScript("await new Promise(done => requestAnimationFrame(() => "
                                     "requestAnimationFrame(done))); return 'painted';")
                             .value_or("script failed"));
    std::filesystem::create_directories("screenshots");
    const std::string path = "screenshots/" + name + ".png";
    EXPECT_TRUE(platform::SaveWindowScreenshot(platform::CurrentOwnerWindow(), path.c_str()))
        << path;
}

}  // namespace

TEST(WizardScreens, PictureOfEveryScreen) {
    WizardUnderTest wizard([](WizardUnderTest& w) {
        Picture(w, "1-terms", "page1");
        EXPECT_TRUE(w.CallScript(
            u"listAccount",
            {u"{items:[{ name: 'メイン', dispname:'山田 花子', email:'hanako@tk.kelnet.test', "
             u"mailer:'Windowsメール',popusername:'hanako', pass:'x', "
             u"popserver:'pop.tk.kelnet.test', smtpserver:'smtp.tk.kelnet.test', "
             u"leaveonserver:'1' },{ name: 'Work', dispname:'Hanako Yamada', "
             u"email:'h.yamada@kelmail.example', mailer:'Windowsメール',popusername:'h.yamada', "
             u"pass:'y', popserver:'pop.kelmail.example', smtpserver:'smtp.kelmail.example', "
             u"leaveonserver:'0' }]}"}));
        EXPECT_EQ("2", w.Page("items.length"));
        Picture(w, "2-list", "page2");
        EXPECT_TRUE(w.Do(
            "changePage('input'); document.getElementById('email').value = 'taro@tk.kelnet.test';"
            "document.getElementById('pw_show').value = 'secret';"
            "document.getElementById('displayname').value = '山田 太郎';"));
        Picture(w, "3-input", "page3");
        EXPECT_TRUE(w.TypeForm("taro@tk.kelnet.test", "secret", "山田 太郎"));
        EXPECT_EQ("visible",
                  w.Page("getComputedStyle(document.getElementById('wnd_info')).visibility"));
        Picture(w, "3-input-waiting", "page3");
        EXPECT_TRUE(
            w.CallScript(u"setPrivateDomain",
                         {u"{ code: 200, pdomain_email: ['info@yamada-shoten.example'] }"}));
        EXPECT_EQ("1", w.Page("document.querySelectorAll('#d_email input[name=pd]').length - 1"));
        EXPECT_EQ("暗号化しない", w.Page("d_secure.textContent"));
        Picture(w, "4-confirm", "page4");
        // The same where the check proved the provider's encrypted servers.
        EXPECT_TRUE(w.CallScript(u"setSecure", {u"1"}));
        EXPECT_EQ("SSL/TLS で暗号化する", w.Page("d_secure.textContent"));
        Picture(w, "4-confirm-encrypted", "page4");
        EXPECT_TRUE(w.Do("changePage('finish', 'wm');"));
        EXPECT_EQ("icon_wm.gif",
                  w.Page("document.getElementById('desktopicon').src.split('/GIFS/')[1]"));
        Picture(w, "5-finish", "page5");
        // Thunderbird's finish screen, our own picture, with a password that was not saved.
        EXPECT_TRUE(w.Do("changePage('finish', 'tb');"));
        EXPECT_TRUE(w.CallScript(u"setFinishNote",
                                 {u"Thunderbird の起動時に一度だけパスワードを入力してください"
                                  u"（パスワードは保存されていません）。"}));
        EXPECT_EQ("icon_tb.gif|デスクトップの Thunderbird のアイコン",
                  w.Page("desktopicon.src.split('/GIFS/')[1] + '|' + desktopicon.alt"));
        Picture(w, "5-finish-thunderbird", "page5");
        EXPECT_TRUE(w.CallScript(
            u"showError",
            {u"POPサーバーに接続できませんでした。\nネットワークの設定をご確認ください。"}));
        Picture(w, "6-error", "page_error");
    });
    wizard.DoModal();
}
