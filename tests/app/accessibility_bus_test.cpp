// The wizard as a screen reader finds it on the accessibility bus (AT-SPI), walked screen by
// screen: every control shown has a role and a name, the waiting notice and the error pane
// are live regions, and after every screen change the keyboard focus is where a user of the
// keyboard expects it. Keys are real key presses through the X server (xdotool).
//
// The bus needs a session bus with the accessibility bus launcher, started before GTK; ctest
// runs this test so (tests/support/with_accessibility_bus.sh). Elsewhere it is skipped.

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/dialog_driver.h"
#include "tests/support/wizard_under_test.h"

using testing_support::Click;
using testing_support::MessageBoxRecorder;
using testing_support::PumpUntil;

namespace {

struct BusObject {
    std::string kind;  // control, region, image, cell
    std::string role;
    std::string name;  // for a region: its text
    std::string live;  // for a region: polite or assertive
};

struct BusView {
    std::vector<BusObject> objects;
    std::string focusRole;
    std::string focusName;
    std::string errors;

    const BusObject* Find(const std::string& kind, const std::string& role) const {
        for (const BusObject& object : objects) {
            if (object.kind == kind && object.role == role) return &object;
        }
        return nullptr;
    }
    bool Has(const std::string& role, const std::string& name) const {
        for (const BusObject& object : objects) {
            if (object.role == role && object.name == name) return true;
        }
        return false;
    }
};

std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    std::stringstream in(line);
    std::string field;
    while (std::getline(in, field, '\t')) fields.push_back(field);
    if (!line.empty() && line.back() == '\t') fields.push_back("");  // an empty last field
    return fields;
}

// Runs a program and turns the main loop until it has ended (the wizard answers the bus on
// it); its standard output.
std::string RunAndPump(const std::vector<std::string>& command) {
    std::vector<const char*> argv;
    for (const std::string& argument : command) argv.push_back(argument.c_str());
    argv.push_back(nullptr);
    GError* error = nullptr;
    GSubprocess* process = g_subprocess_newv(argv.data(), G_SUBPROCESS_FLAGS_STDOUT_PIPE, &error);
    if (!process) {
        ADD_FAILURE() << command[0] << ": " << error->message;
        g_error_free(error);
        return "";
    }
    struct Outcome {
        bool done = false;
        std::string output;
    } outcome;
    g_subprocess_communicate_utf8_async(
        process, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            auto* outcome = static_cast<Outcome*>(data);
            char* out = nullptr;
            if (g_subprocess_communicate_utf8_finish(G_SUBPROCESS(source), result, &out, nullptr,
                                                     nullptr) &&
                out) {
                outcome->output = out;
            }
            g_free(out);
            outcome->done = true;
        },
        &outcome);
    EXPECT_TRUE(PumpUntil([&] { return outcome.done; }, std::chrono::seconds(30))) << command[0];
    g_object_unref(process);
    return outcome.output;
}

// What the bus shows of this process's page, once the focus is on an object named
// `focusName` (or after the reader's deadline).
BusView ReadBus(const std::string& focusName) {
    BusView view;
    const std::string output = RunAndPump(
        {"/usr/bin/python3", KELMORA_ACCESSIBILITY_READER, std::to_string(getpid()), focusName});
    std::stringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        const std::vector<std::string> f = Fields(line);
        if (f.empty()) continue;
        if (f[0] == "focus" && f.size() >= 3) {
            view.focusRole = f[1];
            view.focusName = f[2];
        } else if (f[0] == "control" && f.size() >= 3) {
            view.objects.push_back({f[0], f[1], f[2], ""});
        } else if (f[0] == "cell" && f.size() >= 2) {
            view.objects.push_back({f[0], f[1], f.size() > 2 ? f[2] : "", ""});
        } else if (f[0] == "image" && f.size() >= 2) {
            view.objects.push_back({f[0], f[1], f.size() > 2 ? f[2] : "", ""});
        } else if (f[0] == "region" && f.size() >= 2) {
            view.objects.push_back(
                {f[0], f[1], f.size() > 3 ? f[3] : "", f.size() > 2 ? f[2] : ""});
        } else {
            view.errors += line + "\n";
        }
    }
    return view;
}

// Every control and picture on the bus has a role and a name.
void ExpectNamed(const BusView& view, const std::string& screen) {
    EXPECT_EQ("", view.errors) << screen;
    EXPECT_FALSE(view.objects.empty()) << screen;
    for (const BusObject& object : view.objects) {
        if (object.kind == "region" || object.kind == "cell") continue;
        EXPECT_NE("", object.role) << screen;
        EXPECT_NE("", object.name) << screen << ": a " << object.role << " without a name";
    }
}

// Checks the focus after a screen change: on the bus, and in the page.
void ExpectFocus(const BusView& view, const std::string& role, const std::string& name,
                 const std::string& screen) {
    EXPECT_EQ(role, view.focusRole) << screen;
    EXPECT_EQ(name, view.focusName) << screen;
}

void XdoTool(const std::vector<std::string>& arguments) {
    std::vector<std::string> command{"xdotool"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    RunAndPump(command);
}

void Key(const std::string& key) { XdoTool({"key", "--delay", "50", key}); }

// Clicks the middle of the element with the real mouse; the window sits at the screen's
// top-left corner without a frame, so page coordinates are screen coordinates.
void MouseClick(WizardUnderTest& w, const std::string& selector) {
    const std::string where = w.Page(
        "(r => Math.round(r.left + r.width / 2) + ' ' + Math.round(r.top + r.height / 2))"
        "(document.querySelector('" +
        selector + "').getBoundingClientRect())");
    const std::size_t space = where.find(' ');
    ASSERT_NE(std::string::npos, space) << selector;
    XdoTool({"mousemove", where.substr(0, space), where.substr(space + 1), "click", "1"});
}

// The contrast ratio of a colour given as "rgb(r, g, b)" against white, as WCAG defines it.
double ContrastWithWhite(const std::string& color) {
    int rgb[3] = {-1, -1, -1};
    if (std::sscanf(color.c_str(), "rgb(%d, %d, %d)", &rgb[0], &rgb[1], &rgb[2]) != 3) return 0;
    double linear[3];
    for (int i = 0; i < 3; ++i) {
        const double c = rgb[i] / 255.0;
        linear[i] = c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    }
    const double luminance = 0.2126 * linear[0] + 0.7152 * linear[1] + 0.0722 * linear[2];
    return 1.05 / (luminance + 0.05);
}

const char16_t* kAccounts =
    u"{items:[{ name: 'メイン', dispname:'山田 花子', email:'hanako@tk.kelnet.test', "
    u"mailer:'Windowsメール',popusername:'hanako', pass:'x', popserver:'pop.tk.kelnet.test', "
    u"smtpserver:'smtp.tk.kelnet.test', leaveonserver:'1' },{ name: 'Work', dispname:'Hanako "
    u"Yamada', email:'h.yamada@kelmail.example', mailer:'Windowsメール',popusername:'h.yamada', "
    u"pass:'y', popserver:'pop.kelmail.example', smtpserver:'smtp.kelmail.example', "
    u"leaveonserver:'0' }]}";

}  // namespace

TEST(AccessibilityBus, EveryScreenNamedAndFocusedForKeyboardAndReader) {
    if (!std::getenv("KELMORA_ACCESSIBILITY_BUS")) {
        GTEST_SKIP() << "needs the accessibility bus: ctest runs it as AccessibilityBusWalk";
    }
    MessageBoxRecorder boxes;
    boxes.Answer(platform::IDNO);
    WizardUnderTest wizard([&](WizardUnderTest& w) {
        // Terms: the terms box has the focus and scrolls by keyboard.
        BusView view = ReadBus("使用許諾条件");
        ExpectNamed(view, "terms");
        ExpectFocus(view, "landmark", "使用許諾条件", "terms at load");
        EXPECT_TRUE(view.Has("push button", "同意する"));
        // A click gives the window the keyboard, and the box the focus, as a user's would.
        MouseClick(w, "#terms");
        Key("End");
        EXPECT_TRUE(PumpUntil([&] {
            return w.Page(
                       "(t => t.scrollTop + t.clientHeight >= t.scrollHeight - 1)"
                       "(document.getElementById('terms'))") == "true";
        })) << "End scrolls the terms to their last article";
        // Home once the scroll has come to rest, so that the end of End's scroll cannot
        // follow Home's.
        EXPECT_TRUE(PumpUntil([&] {
            return w.RunScript(
                       "const terms = document.getElementById('terms');"
                       "const before = terms.scrollTop;"
                       "await new Promise(done => requestAnimationFrame("
                       "    () => requestAnimationFrame(done)));"
                       "return String(terms.scrollTop == before);") == "true";
        })) << "the terms keep scrolling";
        Key("Home");
        EXPECT_TRUE(
            PumpUntil([&] { return w.Page("document.getElementById('terms').scrollTop") == "0"; }));
        Key("Tab");
        ExpectFocus(ReadBus("同意する"), "push button", "同意する", "Tab from the terms");
        // The focus ring: drawn, and at least 3:1 against the white page.
        EXPECT_EQ("solid 2px", w.Page("(s => s.outlineStyle + ' ' + s.outlineWidth)"
                                      "(getComputedStyle(document.activeElement))"));
        const std::string ring = w.Page("getComputedStyle(document.activeElement).outlineColor");
        EXPECT_LE(3.0, ContrastWithWhite(ring)) << ring;
        Key("Tab");
        Key("Return");
        ASSERT_TRUE(PumpUntil([&] { return boxes.Shown().size() == 1; })) << "the cancel question";
        ExpectFocus(ReadBus("同意しない"), "push button", "同意しない", "answered No");

        // The account list, as the dialog shows it.
        w.CallScript(u"listAccount", {kAccounts});
        const std::string firstAccount = "メイン\u00a0(hanako@tk.kelnet.test) - Windowsメール";
        view = ReadBus(firstAccount);
        ExpectNamed(view, "list");
        ExpectFocus(view, "radio button", firstAccount, "list");
        EXPECT_TRUE(view.Has("push button", "上書き"));
        EXPECT_TRUE(view.Has("push button", "新規作成"));

        // Overwrite: the confirmation, then «戻る by keyboard back to the list.
        Key("Tab");
        ExpectFocus(ReadBus("上書き"), "push button", "上書き", "Tab on the list");
        Key("Return");
        ASSERT_TRUE(PumpUntil([&] { return w.Screen() == "page4"; }));
        view = ReadBus("«戻る");
        ExpectNamed(view, "confirmation");
        ExpectFocus(view, "push button", "«戻る", "confirmation");
        Key("Return");
        ASSERT_TRUE(PumpUntil([&] { return w.Screen() == "page2"; }));
        ExpectFocus(ReadBus(firstAccount), "radio button", firstAccount, "after «戻る");
        Key("Tab");
        ExpectFocus(ReadBus("上書き"), "push button", "上書き", "Tab after «戻る");
        Key("Tab");
        ExpectFocus(ReadBus("新規作成"), "push button", "新規作成", "second Tab after «戻る");

        // The input screen: three named fields, the switch a button, POP and IMAP.
        Key("Return");
        ASSERT_TRUE(PumpUntil([&] { return w.Screen() == "page3"; }));
        view = ReadBus("メールアドレス");
        ExpectNamed(view, "input");
        ExpectFocus(view, "entry", "メールアドレス", "input");
        EXPECT_TRUE(view.Has("entry", "パスワード"));
        EXPECT_TRUE(view.Has("entry", "名前"));
        EXPECT_TRUE(view.Has("push button", "パスワードを隠す"));
        EXPECT_TRUE(view.Has("radio button", "POP"));
        EXPECT_TRUE(view.Has("radio button", "IMAP"));
        EXPECT_TRUE(view.Has("check box", "既定のアカウントにする"));
        Key("Tab");
        Key("Tab");
        ExpectFocus(ReadBus("パスワードを隠す"), "push button", "パスワードを隠す", "the switch");
        Key("space");
        ExpectFocus(ReadBus("パスワードを表示する"), "push button", "パスワードを表示する",
                    "the switch after Space");
        EXPECT_EQ("none", w.Page("document.getElementById('spw_show').style.display"));
        Key("Return");
        ExpectFocus(ReadBus("パスワードを隠す"), "push button", "パスワードを隠す",
                    "the switch after Enter");
        EXPECT_EQ("none", w.Page("document.getElementById('spw_hide').style.display"));

        // The waiting notice that 次へ raises is a live region with its message. (The page's
        // own check raises it here, without the server check that 次へ would start.)
        w.Do(
            "document.getElementById('email').value = 'taro@tk.kelnet.test';"
            "document.getElementById('pw_show').value = 'secret';"
            "document.getElementById('displayname').value = '山田 太郎';");
        w.Do("checkValue();");
        ASSERT_EQ("0", w.Page("document.getElementById('formchecker').value"));
        view = ReadBus("次へ");
        const BusObject* notice = view.Find("region", "status bar");
        ASSERT_NE(nullptr, notice) << "the waiting notice on the bus";
        EXPECT_EQ("polite", notice->live);
        EXPECT_NE(std::string::npos, notice->name.find("アカウントを確認しています…"))
            << notice->name;

        // The check's answer with own-domain addresses: the confirmation with its choice.
        w.CallScript(u"setPrivateDomain",
                     {u"{ code: 200, pdomain_email: ['info@yamada-shoten.example'] }"});
        view = ReadBus("taro@tk.kelnet.test");
        ExpectNamed(view, "confirmation with choices");
        ExpectFocus(view, "radio button", "taro@tk.kelnet.test", "confirmation with choices");
        // Each row of the table is read as its heading and its value.
        EXPECT_TRUE(view.Has("row header", "通信の暗号化"));
        EXPECT_TRUE(view.Has("table cell", "暗号化しない"));
        EXPECT_EQ(nullptr, view.Find("region", "status bar")) << "the notice is gone";

        // The finish screen: the picture the text points at has a name.
        w.CallScript(u"changePage", {u"finish", u"wm"});
        view = ReadBus("終了する");
        ExpectNamed(view, "finish");
        ExpectFocus(view, "push button", "終了する", "finish");
        EXPECT_TRUE(view.Has("image", "デスクトップの Windows メール のアイコン"));

        // The error screen: the pane is an alert with the message.
        w.CallScript(u"showError", {u"POPサーバーに接続できませんでした。"});
        view = ReadBus("エラーの内容");
        ExpectNamed(view, "error");
        ExpectFocus(view, "notification", "エラーの内容", "error");
        const BusObject* alert = view.Find("region", "notification");  // role alert
        ASSERT_NE(nullptr, alert) << "the error pane on the bus";
        EXPECT_NE(std::string::npos, alert->name.find("POPサーバーに接続できませんでした。"));
        EXPECT_TRUE(view.Has("push button", "終了する"));
    });
    wizard.DoModal();
    EXPECT_EQ(1u, boxes.Shown().size());
}
