// The deletion confirmation on the screen: its texts, its one list entry, the red bold
// warning, and the keys and buttons that end it.

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/dialogs/template_dialog.h"
#include "platform/text/text.h"
#include "platform/windows/top_level_windows.h"
#include "stores/outlook/dlg_check_remove.h"
#include "tests/support/dialog_driver.h"
#include "tests/support/x_input.h"

using testing_support::PumpUntil;

namespace {

// Runs xdotool and waits for it while the dialog keeps handling events.
void XdoTool(std::vector<std::string> arguments) {
    // In a void helper, a failed ASSERT_TRUE returns from this helper only, so the calling steps
    // carry on after an xdotool failure.
    ASSERT_TRUE(testing_support::XdoTool(std::move(arguments)));
}

// Runs the dialog over the accounts, calling `steps` once it is on the screen.
int RunDialog(const CSmtpAccountList& accounts,
              const std::function<void(platform::TemplateDialog&)>& steps) {
    // The hook is installed before the dialog exists, so it is in place when the dialog appears
    // and hands itself to it.
    platform::SetTemplateDialogAutomation([&](platform::TemplateDialog& dialog) {
        // Let the window reach the X server and draw before anything is sent to it.
        PumpUntil([&] { return dialog.XWindow() != 0; });
        // g_get_monotonic_time counts microseconds, so events are pumped for 300000 µs, that is
        // 0.3 s, after the window has an X id.
        const auto end = g_get_monotonic_time() + 300000;
        PumpUntil([&] { return g_get_monotonic_time() > end; });
        // The steps run while the modal loop is live; a step that presses a key or button ends
        // DoModal.
        steps(dialog);
    });
    CDlgCheckRemove dialog(accounts, u"Outlook");
    // The result is the id of the button that ended the dialog, compared by the tests with IDOK or
    // IDCANCEL.
    const int result = dialog.DoModal();
    // Cleared so later dialogs do not run these steps, whose captures refer to locals that end
    // with this call.
    platform::SetTemplateDialogAutomation({});
    return result;
}

CSmtpAccountList TwoAccounts() {
    CSmtpAccountList accounts;
    // Two accounts give two bulleted lines, which the tests expect joined in one list entry.
    accounts.push_back(std::make_unique<CSmtpAccount>(u"A", u"a", 1));
    accounts.push_back(std::make_unique<CSmtpAccount>(u"仕事用", u"b@example.jp", 2));
    return accounts;
}

// Moves the pointer into the control (so the keyboard reaches the window, which has no
// window manager to give it the focus) and clicks it when asked.
void PointAt(platform::TemplateDialog& dialog, int id, bool click) {
    // The four values are x, y, width and height: for {10, 20, 100, 40} the pointer goes to (60,
    // 40) inside the window.
    const std::vector<int> r = dialog.ControlPixels(id);
    ASSERT_EQ(4u, r.size());
    std::vector<std::string> command = {"mousemove", "--window", std::to_string(dialog.XWindow()),
                                        std::to_string(r[0] + r[2] / 2),
                                        std::to_string(r[1] + r[3] / 2)};
    // The click comes after the move, at the same centre point.
    if (click) command.insert(command.end(), {"click", "1"});
    XdoTool(command);
}

}  // namespace

TEST(DeletionConfirmation, ShowsTheAccountsAsOneEntryAndEnterRefuses) {
    const CSmtpAccountList accounts = TwoAccounts();
    std::vector<std::u16string> items;
    std::u16string warning, question, noButton, yesButton;
    std::u16string listName;
    int focused = 0, defaultButton = 0;
    const int result = RunDialog(accounts, [&](platform::TemplateDialog& dialog) {
        items = dialog.ListBoxItems(CDlgCheckRemove::IDC_ACCOUNT_LIST);
        warning = dialog.ControlText(CDlgCheckRemove::IDC_WARNING);
        noButton = dialog.ControlText(platform::IDCANCEL);
        yesButton = dialog.ControlText(platform::IDOK);
        focused = dialog.FocusedControl();
        listName = dialog.AccessibleName(CDlgCheckRemove::IDC_ACCOUNT_LIST);
        defaultButton = dialog.DefaultButton();
        std::filesystem::create_directories("screenshots");
        EXPECT_TRUE(dialog.SaveScreenshot("screenshots/deletion_confirmation.png"));
        // The pointer rests on the warning, not a button, so Enter is handled by the dialog's
        // default button and not by anything under the pointer.
        PointAt(dialog, CDlgCheckRemove::IDC_WARNING, false);
        XdoTool({"key", "Return"});
    });
    // Enter is expected to give IDCANCEL, matching the default button and focus checked below.
    EXPECT_EQ(platform::IDCANCEL, result) << "Enter right after opening presses いいえ";
    ASSERT_EQ(1u, items.size());
    EXPECT_EQ(u"・A ( e-mail：a )\n・仕事用 ( e-mail：b@example.jp )\n", items[0]);
    EXPECT_EQ(
        u"今まで受信したメールは削除されます。\n登録しているアドレス帳は削除されます。\n"
        u"複数ユーザー（プロファイル）が存在する場合もすべて削除されます。 ",
        warning);
    EXPECT_EQ(u"いいえ", noButton);
    EXPECT_EQ(u"はい、削除されることを了解します", yesButton);
    EXPECT_EQ(platform::IDCANCEL, focused);
    EXPECT_EQ(u"既に以下のアカウントが設定されています。", listName) << "named for screen readers";
    EXPECT_EQ(platform::IDCANCEL, defaultButton);
}

TEST(DeletionConfirmation, TheWarningIsRedBoldTextOnWhite) {
    const CSmtpAccountList accounts = TwoAccounts();
    std::vector<int> area;
    int weight = 0;
    const std::string picture = "screenshots/deletion_warning.png";
    std::filesystem::create_directories("screenshots");
    RunDialog(accounts, [&](platform::TemplateDialog& dialog) {
        area = dialog.ControlPixels(CDlgCheckRemove::IDC_WARNING);
        weight = dialog.ControlFontWeight(CDlgCheckRemove::IDC_WARNING);
        EXPECT_TRUE(dialog.SaveScreenshot(picture));
        dialog.PressButton(platform::IDCANCEL);
    });
    // 700 is the bold font weight.
    EXPECT_EQ(700, weight) << "bold";
    ASSERT_EQ(4u, area.size());
    // The screenshot saved inside the dialog is read back after it has closed; a load failure
    // shows only as nullptr.
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(picture.c_str(), nullptr);
    ASSERT_NE(nullptr, pixbuf);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    const guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
    int red = 0, white = 0, other = 0;
    std::vector<int> redRows;
    for (int y = area[1]; y < area[1] + area[3]; ++y) {
        bool rowHasRed = false;
        for (int x = area[0]; x < area[0] + area[2]; ++x) {
            // Rows are addressed by rowstride, which may exceed width times channels; only the
            // first three channels are read.
            const guchar* p = pixels + y * stride + x * channels;
            // Pure white counts as background and strong red as text; reddish pixels that are
            // neither, such as glyph edges, are counted nowhere.
            if (p[0] == 255 && p[1] == 255 && p[2] == 255) {
                ++white;
            } else if (p[0] > 180 && p[1] < 90 && p[2] < 90) {
                ++red;
                rowHasRed = true;
            } else if (!(p[0] > p[1] + 60 && p[0] > p[2] + 60)) {
                ++other;  // neither white nor reddish: not our drawing
            }
        }
        if (rowHasRed) redRows.push_back(y);
    }
    g_object_unref(pixbuf);
    // For a 200×60 control (12000 pixels), more than 6000 must be white and, below, fewer than
    // 1200 may be other colours.
    EXPECT_GT(white, area[2] * area[3] / 2) << "a white background";
    EXPECT_GT(red, 300) << "red text";
    EXPECT_LT(other, area[2] * area[3] / 10) << "little but white and red inside the control";
    // Three lines of text, the longest wrapped where the control ends: runs of rows with
    // red in them.
    int runs = 0;
    // Consecutive red rows form one run: rows 5, 6, 7, 12 and 13 make two runs, one per line of
    // text.
    for (std::size_t i = 0; i < redRows.size(); ++i) {
        if (i == 0 || redRows[i] != redRows[i - 1] + 1) ++runs;
    }
    // Three runs for three lines, or four when the longest line wraps.
    EXPECT_GE(runs, 3);
    EXPECT_LE(runs, 4);
}

TEST(DeletionConfirmation, EscapeAndTheCloseBoxRefuseTheYesButtonAgrees) {
    const CSmtpAccountList accounts = TwoAccounts();
    EXPECT_EQ(platform::IDCANCEL, RunDialog(accounts, [&](platform::TemplateDialog& dialog) {
                  PointAt(dialog, CDlgCheckRemove::IDC_WARNING, false);
                  XdoTool({"key", "Escape"});
              }));
    EXPECT_EQ(platform::IDCANCEL, RunDialog(accounts, [&](platform::TemplateDialog& dialog) {
                  // Asks the window to close through the X server, as its close box would.
                  EXPECT_TRUE(platform::CloseTopLevelWindow({dialog.XWindow()}));
                  // A predicate that is never true pumps events for the full two seconds, so the
                  // close request can arrive and end the dialog.
                  PumpUntil([] { return false; }, std::chrono::seconds(2));
              }));
    EXPECT_EQ(platform::IDOK, RunDialog(accounts, [&](platform::TemplateDialog& dialog) {
                  PointAt(dialog, platform::IDOK, true);
              }));
}

TEST(DeletionConfirmation, TheColourHandlerGivesWhiteAndTouchesOtherKindsNot) {
    // The colour handler is called directly, with no window or dialog shown.
    CColorStatic control;
    EXPECT_EQ(platform::RGB(255, 0, 0), control.colour);
    // RGB(255, 0, 0) equals 255, so red sits in the lowest byte.
    EXPECT_EQ(255u, control.colour);
    platform::DrawingContext context;
    // A kind other than CTLCOLOR_STATIC still returns the white brush but sets no font or text
    // colour and leaves the background opaque.
    EXPECT_EQ(platform::WHITE_BRUSH, control.OnCtlColor(context, 1));
    EXPECT_FALSE(context.font);
    EXPECT_FALSE(context.textColour);
    EXPECT_EQ(platform::OPAQUE, context.backgroundMode);
    // For static controls the text turns red, and a transparent background lets the white brush
    // show behind the glyphs.
    EXPECT_EQ(platform::WHITE_BRUSH, control.OnCtlColor(context, platform::CTLCOLOR_STATIC));
    ASSERT_TRUE(context.textColour);
    EXPECT_EQ(255u, *context.textColour);
    EXPECT_EQ(platform::TRANSPARENT, context.backgroundMode);
    ASSERT_TRUE(context.font);
    EXPECT_EQ(u"MS UI Gothic", context.font->lfFaceName);
}
