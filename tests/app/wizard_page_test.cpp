// The wizard's page, loaded by the real dialog in the real engine: the input check, the
// domain table, the list, the own-domain choice and the screens.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text/text.h"
#include "tests/support/dialog_driver.h"
#include "tests/support/wizard_under_test.h"

using testing_support::Click;
using testing_support::MessageBoxRecorder;
using testing_support::PumpUntil;

namespace {

// A JavaScript string literal holding `text`.
std::string Js(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'' || c == '\\') out += '\\';
        // A raw newline would break the literal across lines in the script, so it is written
        // escaped and the loop skips appending the original character.
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out += c;
    }
    return out + "'";
}

// Switches to the input screen first, then sets the address, the visible password box pw_show and
// the name in one script. Each value goes through Js, so quotes in the test data cannot break the
// script. Only pw_show is set; pw_hide keeps whatever it held.
void TypeInput(WizardUnderTest& w, const std::string& address, const std::string& password,
               const std::string& name) {
    w.Do(
        "changePage('input');"
        "document.getElementById('email').value = " +
        Js(address) + "; document.getElementById('pw_show').value = " + Js(password) +
        "; document.getElementById('displayname').value = " + Js(name) + ";");
}

// Value reads an element's value, while Text below reads its textContent; the confirmation fields
// such as d_email are read with Text.
std::string Value(WizardUnderTest& w, const std::string& id) {
    return w.Page("document.getElementById(" + Js(id) + ").value");
}

std::string Text(WizardUnderTest& w, const std::string& id) {
    return w.Page("document.getElementById(" + Js(id) + ").textContent");
}

// The list text of `count` accounts named "account 0", "account 1", ...
std::string AccountList(int count) {
    // Builds the object-literal text that listAccount receives. Every entry shares the same POP
    // and SMTP servers and differs only by its index, and leaveonserver alternates: '0' for even
    // indexes and '1' for odd. For example, AccountList(2) yields account 0 with '0' and account 1
    // with '1'.
    std::string text = "{items:[";
    for (int i = 0; i < count; ++i) {
        if (i) text += ",";
        const std::string n = std::to_string(i);
        text += "{ name: 'account " + n + "', dispname:'Name " + n + "', email:'user" + n +
                "@tk.kelnet.test', mailer:'Windowsメール',popusername:'user" + n + "', pass:'pw" +
                n + "', popserver:'pop.tk.kelnet.test', " +
                "smtpserver:'smtp.tk.kelnet.test', leaveonserver:'" + std::to_string(i % 2) + "' }";
    }
    return text + "]}";
}

// The wizard is a local, so it is gone once RunWizard returns. Tests that read the dialog's fields
// after DoModal build their own WizardUnderTest instead.
void RunWizard(std::function<void(WizardUnderTest&)> steps) {
    WizardUnderTest wizard(std::move(steps));
    wizard.DoModal();
}

}  // namespace

// All cases run one after another on the same page, so each case counts only the boxes shown since
// it began, not the running total.
TEST(WizardPageInputCheck, EachMistakeGetsItsMessageInOrder) {
    struct Case {
        std::string address, password, name;
        std::string message;  // empty: the check passes
    };
    const std::string ok = "taro@tk.kelnet.test";
    // The rows fix the order of the checks. With address and password both empty, the password
    // message comes first. A full-width address with an empty name gets the address message, and
    // the name is faulted only once the address passes. The last two rows expect an empty local
    // part and a second @ to pass.
    const std::vector<Case> cases = {
        {"", "", "山田", "パスワードが入力されていません"},
        {"", "pw", "山田", "メールアドレスが入力されていません"},
        {"ｔａｒｏ@tk.kelnet.test", "pw", "", "メールアドレスに全角文字が入力されています"},
        {"tar\u014d @tk.kelnet.test", "pw", "山田", "メールアドレスに全角文字が入力されています"},
        {"ta ro@tk.kelnet.test", "pw", "山田", "メールアドレスに無効な文字   が含まれています"},
        {"ta+ro@tk.kelnet.test", "pw", "山田", "メールアドレスに無効な文字 + が含まれています"},
        {"a!b@tk.kelnet.test", "pw", "山田", "メールアドレスに無効な文字 ! が含まれています"},
        {"a/b@tk.kelnet.test", "pw", "山田", "メールアドレスに無効な文字 / が含まれています"},
        {"a:b@tk.kelnet.test", "pw", "山田", "メールアドレスに無効な文字 : が含まれています"},
        {".taro@tk.kelnet.test", "pw", "山田",
         "メールアドレスの入力が間違っています。記号から始まっています"},
        {"-taro@tk.kelnet.test", "pw", "山田",
         "メールアドレスの入力が間違っています。記号から始まっています"},
        {"ta..ro@tk.kelnet.test", "pw", "山田",
         "メールアドレスの入力が間違っています。. か - が連続して入力されています"},
        {"ta--ro@tk.kelnet.test", "pw", "山田",
         "メールアドレスの入力が間違っています。. か - が連続して入力されています"},
        {"taro.tk.kelnet.test", "pw", "山田",
         "メールアドレスの入力が間違っています。文字 @ が見つかりません"},
        {"taro.@tk.kelnet.test", "pw", "山田",
         "メールアドレスの入力が間違っています。記号が文字 @の左隣にあります"},
        {"taro-@tk.kelnet.test", "pw", "山田",
         "メールアドレスの入力が間違っています。記号が文字 @の左隣にあります"},
        {ok, "pw", "", "名前が入力されていません"},
        {"taro@kelnet.test", "pw", "山田", "有効なメールアドレスを入力してください"},
        {"taro@other.example", "pw", "山田", "有効なメールアドレスを入力してください"},
        {"taro@sub.tk.kelnet.test", "pw", "山田", "有効なメールアドレスを入力してください"},
        {ok, "pw", "山田", ""},
        {"Taro_\u00e9\u00ff@TK.Kelnet.TEST", "pw", "山田", ""},
        {"@tk.kelnet.test", "pw", "山田", ""},
        {"a@b@tk.kelnet.test", "pw", "山田", ""},
    };
    // Collects every message box the page shows, including those raised by checkValue, so that
    // each case can count its own.
    MessageBoxRecorder boxes;
    RunWizard([&](WizardUnderTest& w) {
        for (const Case& c : cases) {
            const std::size_t before = boxes.Shown().size();
            TypeInput(w, c.address, c.password, c.name);
            w.Do("checkValue();");
            const std::size_t shown = boxes.Shown().size() - before;
            const std::string what = "address '" + c.address + "'";
            // A passing check shows no box, leaves formchecker at 0 and makes wnd_info visible;
            // hideInfo closes it so the next case starts without it. A failing check shows exactly
            // one box with the case's message and sets formchecker to 1.
            if (c.message.empty()) {
                EXPECT_EQ(0u, shown) << what;
                EXPECT_EQ("0", Value(w, "formchecker")) << what;
                EXPECT_EQ("visible",
                          w.Page("document.getElementById('wnd_info').style.visibility"));
                w.Do("hideInfo();");
            } else {
                ASSERT_EQ(1u, shown) << what;
                EXPECT_EQ(c.message, platform::ToUtf8(boxes.Shown().back().text)) << what;
                EXPECT_EQ("1", Value(w, "formchecker")) << what;
            }
            // Whether the check passes or fails, the page stays on the input screen, page3.
            EXPECT_EQ("page3", w.Screen()) << what;
        }
    });
}

TEST(WizardPageInputCheck, WritesEachDomainsServersAndTheConfirmation) {
    struct Row {
        std::string address;
        std::vector<std::string> values;  // the seven hidden fields, in the order below
    };
    // The order of these names matches the order of each row's values below; index 6, popaccount,
    // is also compared against d_popaccount.
    const std::vector<std::string> fields = {"popserver",    "popserver_s", "imapserver",
                                             "imapserver_s", "smtpserver",  "smtpserver_s",
                                             "popaccount"};
    // The rows lowercase the domain into pop. and smtp. hosts, copy the POP host into the IMAP
    // field, leave the _s fields empty and take the part before the first @ as the account. The
    // biz.kelnet.test row instead fills every field, _s included, with mail. and smtp. hosts and
    // keeps the whole address, case and all, as the account.
    const std::vector<Row> rows = {
        {"Hanako@tk.kelnet.test",
         {"pop.tk.kelnet.test", "", "pop.tk.kelnet.test", "", "smtp.tk.kelnet.test", "", "Hanako"}},
        {"hanako@Mail.TK.kelnet.test",
         {"pop.mail.tk.kelnet.test", "", "pop.mail.tk.kelnet.test", "", "smtp.mail.tk.kelnet.test",
          "", "hanako"}},
        {"h.yamada@kelmail.example",
         {"pop.kelmail.example", "", "pop.kelmail.example", "", "smtp.kelmail.example", "",
          "h.yamada"}},
        {"Info@Biz.kelnet.test",
         {"mail.biz.kelnet.test", "mail.biz.kelnet.test", "mail.biz.kelnet.test",
          "mail.biz.kelnet.test", "smtp.biz.kelnet.test", "smtp.biz.kelnet.test",
          "Info@Biz.kelnet.test"}},
        {"a@b@tk.kelnet.test",
         {"pop.tk.kelnet.test", "", "pop.tk.kelnet.test", "", "smtp.tk.kelnet.test", "", "a"}},
    };
    RunWizard([&](WizardUnderTest& w) {
        for (const Row& row : rows) {
            TypeInput(w, row.address, "secret", "山田 花子");
            w.Do("checkValue();");
            for (std::size_t i = 0; i < fields.size(); ++i) {
                EXPECT_EQ(row.values[i], Value(w, fields[i])) << row.address << " " << fields[i];
            }
            // The password typed into pw_show ends up in the password field. The confirmation
            // shows the address and the name exactly as typed.
            EXPECT_EQ("secret", Value(w, "password"));
            EXPECT_EQ(row.address, Text(w, "d_email"));
            EXPECT_EQ(row.values[6], Text(w, "d_popaccount"));
            EXPECT_EQ("山田 花子", Text(w, "d_displayname"));
        }
        // The default tick and the server copy show on the confirmation screen.
        EXPECT_EQ("\u00a0既定のアカウントとして使用する", Text(w, "d_default"));
        EXPECT_EQ("", Text(w, "d_servercopy"));
        // The two boxes are changed directly, so checkValue must run again before the confirmation
        // reflects them.
        w.Do(
            "document.getElementById('defaultaccount').checked = false;"
            "document.getElementById('servercopy').checked = true; checkValue();");
        EXPECT_EQ("", Text(w, "d_default"));
        EXPECT_EQ("\u00a0サーバーにメッセージのコピーを置く", Text(w, "d_servercopy"));
    });
}

// Builds its own wizard so the dialog's fields can be read after DoModal returns. The click on
// BtnCheck is awaited until the dialog's formchecker member reaches 0.
TEST(WizardPageInputCheck, NextHandsTheCheckedFieldsToTheDialog) {
    WizardUnderTest wizard([](WizardUnderTest& w) {
        // The quote, double quote and markup in the password and name test that they reach the
        // dialog unchanged.
        TypeInput(w, "Info@biz.kelnet.test", "p'a\"ss", "O'Brien <b>");
        Click(w, "BtnCheck");
        PumpUntil([&] { return w.formchecker == 0; });
    });
    wizard.DoModal();
    EXPECT_EQ(0, wizard.formchecker);
    EXPECT_EQ(u"Info@biz.kelnet.test", wizard.email);
    EXPECT_EQ(u"p'a\"ss", wizard.password);
    EXPECT_EQ(u"O'Brien <b>", wizard.displayname);
    EXPECT_EQ(u"mail.biz.kelnet.test", wizard.popserver);
    EXPECT_EQ(u"smtp.biz.kelnet.test", wizard.smtpserver_s);
    EXPECT_EQ(u"Info@biz.kelnet.test", wizard.popaccount);
    // Nothing else was touched, so the defaults come through: defaultaccount 1 and popimap 0.
    EXPECT_EQ(1, wizard.defaultaccount);
    EXPECT_EQ(0, wizard.popimap);
}

TEST(WizardPageList, ShowsEveryAccountTicksTheFirstAndScrollsFromSeven) {
    struct Case {
        int count;
        std::string height;
    };
    RunWizard([](WizardUnderTest& w) {
        // From seven rows the list may scroll, at most 160 pixels high and less where the
        // sentence under it would otherwise reach the buttons.
        for (Case c : {Case{1, ""}, Case{6, ""}, Case{7, "scrolls"}}) {
            // Each pass calls listAccount on the same page, so the count check below only holds if
            // the list is rebuilt rather than appended to.
            ASSERT_TRUE(w.CallScript(u"listAccount", {platform::FromUtf8(AccountList(c.count))}));
            EXPECT_EQ("page2", w.Screen());
            EXPECT_EQ("2", Text(w, "pageinfo"));
            EXPECT_EQ(
                std::to_string(c.count),
                w.Page("document.querySelectorAll('#acct_list input[name=accounts]').length"));
            // The script maps an unset inline height to ''. A height of at most 160 with overflow
            // auto becomes 'scrolls'. Any other height is returned as it is, so a failure shows
            // the actual height.
            EXPECT_EQ(c.height,
                      w.Page("(list => list.style.height == '' ? '' : "
                             "parseFloat(list.style.height) <= 160 && list.style.overflow == 'auto'"
                             " ? 'scrolls' : "
                             "list.style.height)(document.getElementById('acct_list'))"));
            // After every listing, the first account is ticked and the overwrite button is
            // enabled.
            EXPECT_EQ("true", w.Page("document.getElementById('iacct_0').checked"));
            EXPECT_EQ("account 0\u00a0(user0@tk.kelnet.test) - Windowsメール",
                      w.Page("document.querySelector('#acct_0 label').textContent"));
            EXPECT_EQ("false", w.Page("document.getElementById('btn_overwrite').disabled"));
        }
        EXPECT_EQ("auto",
                  w.Page("getComputedStyle(document.getElementById('acct_list')).overflowY"));
    });
}

TEST(WizardPageList, OverwriteFillsTheFormFromTheChosenAccount) {
    RunWizard([](WizardUnderTest& w) {
        w.CallScript(u"listAccount", {platform::FromUtf8(AccountList(3))});
        // The second account is chosen by a click, so the overwrite takes index 1's values.
        w.Do("document.getElementById('iacct_1').click();");
        Click(w, "btn_overwrite");
        EXPECT_EQ("page4", w.Screen());
        // leaveonserver is 1 because index 1 gives 1 % 2; the same value is why servercopy is
        // ticked below.
        const std::pair<const char*, const char*> expected[] = {
            {"account_name", "account 1"},
            {"email", "user1@tk.kelnet.test"},
            {"password", "pw1"},
            {"displayname", "Name 1"},
            {"popserver", "pop.tk.kelnet.test"},
            {"smtpserver", "smtp.tk.kelnet.test"},
            {"popaccount", "user1"},
            {"formchecker", "0"},
            {"createoldpop", "1"},
            {"leaveonserver", "1"},
        };
        for (auto [id, value] : expected) EXPECT_EQ(value, Value(w, id)) << id;
        EXPECT_EQ("true", w.Page("document.getElementById('defaultaccount').checked"));
        EXPECT_EQ("true", w.Page("document.getElementById('servercopy').checked"));
        EXPECT_EQ("user1@tk.kelnet.test", Text(w, "d_email"));
        EXPECT_EQ("user1", Text(w, "d_popaccount"));
        EXPECT_EQ("Name 1", Text(w, "d_displayname"));

        // Back to the list, then a new account: nothing of the overwrite stays behind.
        w.Do("changePage('list');");
        EXPECT_EQ("page2", w.Screen());
        // createNew must clear account_name and createoldpop, which the overwrite had set.
        w.Do("createNew();");
        EXPECT_EQ("page3", w.Screen());
        EXPECT_EQ("", Value(w, "account_name"));
        EXPECT_EQ("", Value(w, "createoldpop"));
    });
}

TEST(WizardPageList, ValuesWithQuotesAndMarkupAreShownAndHandedOnAsTheyAre) {
    // This is the text the page must show. The literal below escapes its quote and its backslash
    // for the script, so the four backslashes there make one backslash here.
    const std::string name = "O'Brien <b>bold</b> & \"q\" \\ <img src=x onerror=alert(1)>";
    const std::string literal =
        "{items:[{ name: 'O\\'Brien <b>bold</b> & \"q\" \\\\ <img src=x onerror=alert(1)>', "
        "dispname:'D\\tline', email:'e@tk.kelnet.test', mailer:'Windowsメール',"
        "popusername:'u\\'', pass:'p\\\\w\"', popserver:'pop.tk.kelnet.test', "
        "smtpserver:'smtp.tk.kelnet.test', leaveonserver:'0' }]}";
    MessageBoxRecorder boxes;
    WizardUnderTest wizard([&](WizardUnderTest& w) {
        ASSERT_TRUE(w.CallScript(u"listAccount", {platform::FromUtf8(literal)}));
        EXPECT_EQ(name + "\u00a0(e@tk.kelnet.test) - Windowsメール",
                  w.Page("document.querySelector('#acct_0 label').textContent"));
        // No b or img element exists in the list, so the markup was shown as text and never became
        // elements.
        EXPECT_EQ("0", w.Page("document.querySelectorAll('#acct_list b, #acct_list img').length"));
        Click(w, "btn_overwrite");
        // beforeCreate and then UpdateData(true) bring the page's values into the dialog's
        // members, so they can be checked after DoModal.
        w.Do("beforeCreate();");
        w.UpdateData(true);
    });
    wizard.DoModal();
    // Any shown box would mean the onerror inside the name had run.
    EXPECT_TRUE(boxes.Shown().empty()) << "nothing in the values ran";
    EXPECT_EQ(platform::FromUtf8(name), wizard.account_name);
    // delete_account holds just the one overwritten name, because nothing else was queued for
    // deletion.
    EXPECT_EQ(platform::FromUtf8(name), wizard.delete_account);
    EXPECT_EQ(u"u'", wizard.popaccount);
    EXPECT_EQ(u"p\\w\"", wizard.password);
    EXPECT_EQ(u"D\tline", wizard.displayname);
    // servercopy follows the entry's leaveonserver of '0'.
    EXPECT_EQ(0, wizard.servercopy);
}

TEST(WizardPageList, AnUnreadableListIsRefusedWithTheBridgesErrorBox) {
    MessageBoxRecorder boxes;
    RunWizard([&](WizardUnderTest& w) {
        // The list text holds an expression rather than plain values. listAccount reports failure,
        // the page stays on page1, and the only box shown is the error box checked after the run.
        EXPECT_FALSE(w.CallScript(u"listAccount", {u"{items:[{ name: 'a' + alert(1) }]}"}));
        EXPECT_EQ("page1", w.Screen());
    });
    ASSERT_EQ(1u, boxes.Shown().size()) << "the error box, and no alert from the text";
    EXPECT_EQ(platform::MB_OK | platform::MB_ICONERROR, boxes.Shown()[0].flags);
}

TEST(WizardPageCreate, BeforeCreateJoinsTheNamesToDeleteWithTabs) {
    WizardUnderTest wizard([](WizardUnderTest& w) {
        w.CallScript(u"listAccount", {platform::FromUtf8(AccountList(2))});
        Click(w, "btn_overwrite");
        // Two names are queued, the second with an escaped tab inside it, so the tab inside a name
        // comes through unescaped. The expected result puts the queued names first and the
        // overwritten account 0 last, giving four tab-separated pieces.
        w.Do("acct_tobe_deleted['first'] = 'A'; acct_tobe_deleted['second'] = 'B\\tC';");
        Click(w, "BtnCreate");
        // Waits until BtnCreate's handler has filled delete_account before reading the page into
        // the dialog.
        PumpUntil([&] { return Value(w, "delete_account") != ""; });
        w.UpdateData(true);
    });
    wizard.DoModal();
    EXPECT_EQ(u"A\tB\tC\taccount 0", wizard.delete_account);
    EXPECT_EQ(u"account 0", wizard.account_name);
    EXPECT_EQ(u"1", wizard.createoldpop);
}

TEST(WizardPageOwnDomain, OffersTheAddressesAndChangesOnlyTheAddress) {
    RunWizard([](WizardUnderTest& w) {
        TypeInput(w, "taro@tk.kelnet.test", "pw", "山田");
        w.Do("checkValue();");
        // A code of 200 with two addresses offers them as choices next to the typed address. The
        // second address holds a quote and markup, to show it is kept as text.
        ASSERT_TRUE(w.CallScript(
            u"setPrivateDomain",
            {u"{ code: 200, pdomain_email: ['info@own.example', \"o'k<b>@own.example\"] }"}));
        EXPECT_EQ("page4", w.Screen());
        EXPECT_EQ("hidden", w.Page("document.getElementById('wnd_info').style.visibility"));
        EXPECT_EQ("true", w.Page("document.getElementById('rd_main').checked"));
        // textContent joins the typed address and each offered address with its note, with no
        // separator between them.
        EXPECT_EQ(
            "taro@tk.kelnet.test"
            "info@own.example (独自ドメインが選択できます）"
            "o'k<b>@own.example (独自ドメインが選択できます）",
            Text(w, "d_email"));
        // Choosing an offered address changes only email; popaccount stays taro, taken from the
        // typed address. Clicking rd_main puts the typed address back.
        w.Do("document.getElementById('rd_sub1').click();");
        EXPECT_EQ("o'k<b>@own.example", Value(w, "email"));
        EXPECT_EQ("taro", Value(w, "popaccount"));
        w.Do("document.getElementById('rd_main').click();");
        EXPECT_EQ("taro@tk.kelnet.test", Value(w, "email"));
    });
}

TEST(WizardPageOwnDomain, AnUnreadableAnswerLeadsToThePlainConfirmation) {
    MessageBoxRecorder boxes;
    RunWizard([](WizardUnderTest& w) {
        // Each answer is malformed in its own way: it is not an object, it gives a string instead
        // of an array, or it puts an expression in the array. In each case the call still
        // succeeds, the confirmation shows only the typed address, and no box appears.
        for (const char16_t* answer :
             {u"code: 200 <html>garbage</html>", u"{ code: 200, pdomain_email: 'x' }",
              u"{ code: 200, pdomain_email: [alert(1)] }"}) {
            TypeInput(w, "taro@tk.kelnet.test", "pw", "山田");
            w.Do("checkValue();");
            EXPECT_TRUE(w.CallScript(u"setPrivateDomain", {answer}));
            EXPECT_EQ("page4", w.Screen());
            EXPECT_EQ("hidden", w.Page("document.getElementById('wnd_info').style.visibility"));
            EXPECT_EQ("taro@tk.kelnet.test", Text(w, "d_email"));
        }
    });
    EXPECT_TRUE(boxes.Shown().empty());
}

// Many or long own-domain addresses scroll in their box; the screen stays above its buttons.
TEST(WizardPageOwnDomain, ManyOrLongChoicesScrollAboveTheButtons) {
    RunWizard([](WizardUnderTest& w) {
        // Two choices and then twelve are offered. Indexes 0, 3, 6 and 9 get a run of 70 x
        // characters and the others get 8, so both long and many choices are covered.
        for (int count : {2, 12}) {
            TypeInput(w, "taro@tk.kelnet.test", "pw", "山田");
            w.Do("document.getElementById('servercopy').checked = true; checkValue();");
            std::string answer = "{ code: 200, pdomain_email: [";
            for (int i = 0; i < count; ++i) {
                if (i) answer += ",";
                answer += "'shop" + std::to_string(i) + "-" + std::string(i % 3 ? 8 : 70, 'x') +
                          "@own.example'";
            }
            ASSERT_TRUE(w.CallScript(u"setPrivateDomain", {platform::FromUtf8(answer + "] }")}));
            ASSERT_EQ("page4", w.Screen());
            // Every child of page4's main area must end above the top of its subwnd3 box, where
            // the buttons are.
            EXPECT_EQ("true",
                      w.Page("[...document.querySelectorAll('#page4 .mainwnd > *')].every(e =>"
                             " e.getBoundingClientRect().bottom <= document.querySelector("
                             "'#page4 .subwnd3').getBoundingClientRect().top)"))
                << count;
            // The last choice scrolls into sight, where a click reaches it.
            EXPECT_EQ("true", w.Page("(() => { const last = document.getElementById('rd_sub" +
                                     std::to_string(count - 1) +
                                     "'); last.scrollIntoView({block: 'nearest'});"
                                     " const r = last.getBoundingClientRect();"
                                     " return document.elementFromPoint(r.left + r.width / 2,"
                                     " r.top + r.height / 2) === last; })()"))
                << count;
            // With two choices the box does not scroll; with twelve it gets overflow auto.
            EXPECT_EQ(count > 2 ? "auto" : "visible",
                      w.Page("getComputedStyle(document.getElementById('d_email_choices'))"
                             ".overflowY"));
        }
    });
}

TEST(WizardPageScreens, ControlsKeepTheirValuesAndScreensChangeAsAsked) {
    RunWizard([](WizardUnderTest& w) {
        // The input screen is numbered 3 and puts focus on the email box.
        w.Do("changePage('input');");
        EXPECT_EQ("3", Text(w, "pageinfo"));
        EXPECT_EQ("email", w.Page("document.activeElement.id"));

        // IMAP unticks and disables the server copy; POP enables it again, still unticked.
        w.Do(
            "document.getElementById('servercopy').checked = true;"
            "document.getElementsByName('pi')[1].click();");
        // The array reads as 'false,true': IMAP leaves the box unticked and disabled, and its scp
        // label turns gray.
        EXPECT_EQ("false,true", w.Page("[document.getElementById('servercopy').checked,"
                                       " document.getElementById('servercopy').disabled]"));
        EXPECT_EQ("gray", w.Page("document.getElementById('scp').style.color"));
        w.Do("document.getElementsByName('pi')[0].click();");
        EXPECT_EQ("false,false", w.Page("[document.getElementById('servercopy').checked,"
                                        " document.getElementById('servercopy').disabled]"));

        // Hiding and showing the password keeps it.
        w.Do(
            "document.getElementById('pw_show').value = 'pä ss\"';"
            "document.querySelector('#spw_show a').click();");
        // The link in spw_show hides that box and copies pw_show into pw_hide. The reverse link
        // copies the value back, carrying the appended 2 with it.
        EXPECT_EQ("none", w.Page("document.getElementById('spw_show').style.display"));
        EXPECT_EQ("pä ss\"", Value(w, "pw_hide"));
        w.Do(
            "document.getElementById('pw_hide').value += '2';"
            "document.querySelector('#spw_hide a').click();");
        EXPECT_EQ("pä ss\"2", Value(w, "pw_show"));

        // Back always leads to the list, also when no list was ever shown.
        w.Do("changePage('confirm'); document.querySelector('#page4 button').click();");
        EXPECT_EQ("page2", w.Screen());
        // No listing was made, so the overwrite button on the list screen stays disabled.
        EXPECT_EQ("true", w.Page("document.getElementById('btn_overwrite').disabled"));

        // The second argument to changePage picks the desktop icon on the finish screen, here
        // icon_wm.gif.
        w.Do("changePage('finish', 'wm');");
        EXPECT_EQ("page5", w.Screen());
        EXPECT_EQ("icon_wm.gif",
                  w.Page("document.getElementById('desktopicon').src.split('/GIFS/')[1]"));

        // errpane's text keeps the newline and the ampersand, but the b tags do not appear in it.
        // The heading becomes the error title.
        ASSERT_TRUE(w.CallScript(u"showError", {u"接続できません\n<b>詳細</b> & more"}));
        EXPECT_EQ("page_error", w.Screen());
        EXPECT_EQ("エラー", Text(w, "page_info_p"));
        EXPECT_EQ("接続できません\n詳細 & more", Text(w, "errpane"));
    });
}

TEST(WizardPageImages, EveryImageLoadsWithItsSize) {
    RunWizard([](WizardUnderTest& w) {
        // Each name is loaded against imgbase in parallel, and a failed load reports 'missing'
        // instead of waiting forever, so the joined sizes show which image failed. If the script
        // itself fails, the result is empty.
        const std::string sizes = w.RunScript(R"(
            const names = ['MAINFRAME.GIF', 'logo.gif', 'button.gif', 'buttonl.gif', 'clock.gif',
                'icon_oe.gif', 'icon_wm.gif', 'icon_ol10.gif', 'icon_ol11.gif', 'icon_ol12.gif',
                'help_popimap.gif', 'vantrel.gif', 'help_contact.gif', 'help.gif'];
            const sizes = await Promise.all(names.map(name => new Promise(done => {
                const image = new Image();
                image.onload = () => done(image.naturalWidth + 'x' + image.naturalHeight);
                image.onerror = () => done('missing');
                image.src = imgbase + name;
            })));
            return sizes.join(' ');)")
                                      .value_or("");
        EXPECT_EQ(
            "600x420 300x70 103x29 118x42 31x31 128x187 128x187 128x187 128x187 128x187 "
            "143x19 143x19 143x19 122x19",
            sizes);
        // The logo element, the body background and BtnApprove's background must also come from
        // their expected files.
        EXPECT_EQ("true", w.Page("document.getElementById('mn_logo').complete && "
                                 "document.getElementById('mn_logo').naturalWidth == 300"));
        // The computed background URL is searched for in lower case, while the load list above
        // spells the name MAINFRAME.GIF.
        EXPECT_NE(std::string::npos,
                  w.Page("getComputedStyle(document.body).backgroundImage").find("mainframe.gif"));
        EXPECT_NE(std::string::npos,
                  w.Page("getComputedStyle(document.getElementById('BtnApprove')).backgroundImage")
                      .find("buttonl.gif"));
    });
}
