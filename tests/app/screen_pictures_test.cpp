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

void Picture(WizardUnderTest& w, const std::string& name) {
    // Let the engine paint the new screen and load its images.
    w.RunScript(
        "await new Promise(done => requestAnimationFrame(() => requestAnimationFrame(done)));"
        "return 'painted';");
    PumpUntil([] { return false; }, std::chrono::milliseconds(150));
    std::filesystem::create_directories("screenshots");
    const std::string path = "screenshots/" + name + ".png";
    EXPECT_TRUE(platform::SaveWindowScreenshot(platform::CurrentOwnerWindow(), path.c_str()))
        << path;
}

}  // namespace

TEST(WizardScreens, PictureOfEveryScreen) {
    WizardUnderTest wizard([](WizardUnderTest& w) {
        Picture(w, "1-terms");
        w.CallScript(
            u"listAccount",
            {u"{items:[{ name: 'メイン', dispname:'山田 花子', email:'hanako@tk.kelnet.test', "
             u"mailer:'Windowsメール',popusername:'hanako', pass:'x', "
             u"popserver:'pop.tk.kelnet.test', smtpserver:'smtp.tk.kelnet.test', "
             u"leaveonserver:'1' },{ name: 'Work', dispname:'Hanako Yamada', "
             u"email:'h.yamada@kelmail.example', mailer:'Windowsメール',popusername:'h.yamada', "
             u"pass:'y', popserver:'pop.kelmail.example', smtpserver:'smtp.kelmail.example', "
             u"leaveonserver:'0' }]}"});
        Picture(w, "2-list");
        w.Do(
            "changePage('input'); document.getElementById('email').value = 'taro@tk.kelnet.test';"
            "document.getElementById('pw_show').value = 'secret';"
            "document.getElementById('displayname').value = '山田 太郎';");
        Picture(w, "3-input");
        w.Do("checkValue();");
        Picture(w, "3-input-waiting");
        w.CallScript(u"setPrivateDomain",
                     {u"{ code: 200, pdomain_email: ['info@yamada-shoten.example'] }"});
        Picture(w, "4-confirm");
        w.Do("changePage('finish', 'wm');");
        Picture(w, "5-finish");
        w.CallScript(
            u"showError",
            {u"POPサーバーに接続できませんでした。\nネットワークの設定をご確認ください。"});
        Picture(w, "6-error");
    });
    wizard.DoModal();
}
