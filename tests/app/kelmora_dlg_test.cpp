// The wizard dialog over its own page: start-up state, the cancel question, the keys and
// the close box, and the mail program chosen by the Windows version.

#include "app/kelmora_dlg.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "platform/files/windows_environment.h"
#include "platform/windows/owner_window.h"
#include "tests/support/dialog_driver.h"
#include "tests/support/wizard_under_test.h"

using testing_support::Click;
using testing_support::MessageBoxRecorder;
using testing_support::PumpUntil;

namespace {

// Each test sets the Windows version of the tests' own environment.
class WizardDialog : public testing::Test {
  protected:
    void UseWindowsVersion(const char* version) {
        unsigned major = 0, minor = 0;
        std::sscanf(version, "%u.%u", &major, &minor);
        platform::WindowsEnvironment::Current().SetVersion({major, minor});
    }
};

// Builds a key press aimed at the owner window's GDK window and hands it straight to that window's
// own event handling rather than to the main loop's dispatch; the device is the default seat's
// keyboard.
void SendKey(guint keyval) {
    GtkWindow* window = platform::CurrentOwnerWindow();
    GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
    // The event holds its own reference on the GDK window, which gdk_event_free drops below.
    event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(GTK_WIDGET(window))));
    event->key.keyval = keyval;
    gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(
                                    gtk_widget_get_display(GTK_WIDGET(window)))));
    gtk_widget_event(GTK_WIDGET(window), event);
    gdk_event_free(event);
}

}  // namespace

TEST_F(WizardDialog, OpensAtTheTopLeftWithThePagesStartingValues) {
    UseWindowsVersion("6.1");
    // Starting values no shown window would have (position -1, size zero), so a callback that
    // never ran fails the checks after DoModal.
    int x = -1, y = -1, width = 0, height = 0;
    WizardUnderTest wizard([&](WizardUnderTest& w) {
        GtkWindow* window = platform::CurrentOwnerWindow();
        // Read while the dialog is shown and kept in the outer variables, because the checks run
        // only after DoModal returns.
        gtk_window_get_position(window, &x, &y);
        gtk_window_get_size(window, &width, &height);
        EXPECT_EQ("true", w.Page("document.getElementById('defaultaccount').checked"));
        EXPECT_EQ("false", w.Page("document.getElementById('servercopy').checked"));
        // The two radio buttons named pi: the first checked, the second not.
        EXPECT_EQ("true,false",
                  w.Page("Array.from(document.getElementsByName('pi')).map(e => e.checked)"));
        EXPECT_STREQ("ケルモラ", gtk_window_get_title(window));
        // Ends with IDOK directly, so no cancel question comes up.
        w.EndDialog(platform::IDOK);
    });
    wizard.DoModal();
    EXPECT_EQ(0, x);
    EXPECT_EQ(0, y);
    EXPECT_EQ(600, width);
    EXPECT_EQ(420, height);
    // Version 6.1 lies at or above 6.0 and so gives Windows Mail, as in the case table further
    // down.
    EXPECT_EQ(MAILER_WINDOWS_MAIL, wizard.mailerKind);
}

TEST_F(WizardDialog, CancelAsksFirstAndNoKeepsTheScreen) {
    UseWindowsVersion("6.1");
    MessageBoxRecorder boxes;
    WizardUnderTest wizard([&](WizardUnderTest& w) {
        // The answer is set before the click that raises the question.
        boxes.Answer(platform::IDNO);
        Click(w, "ButtonCancel");
        ASSERT_TRUE(PumpUntil([&] { return boxes.Shown().size() == 1; }));
        EXPECT_EQ(u"ケルモラを終了しますか？", boxes.Shown()[0].text);
        EXPECT_EQ(platform::MB_YESNO | platform::MB_ICONINFORMATION, boxes.Shown()[0].flags);
        // A wait whose condition never holds: it gives the dialog 200 ms in which it could end
        // after the No.
        PumpUntil([] { return false; }, std::chrono::milliseconds(200));
        EXPECT_TRUE(w.StillShown());
        // page1 is still displayed, so the No left the screen as it was.
        EXPECT_EQ("block", w.Page("getComputedStyle(document.getElementById('page1')).display"));

        boxes.Answer(platform::IDYES);
        Click(w, "ButtonCancel");
        // The Yes ends the dialog with IDCANCEL; the count after DoModal shows that exactly two
        // questions were asked.
        PumpUntil([&] { return boxes.Shown().size() == 2; });
    });
    EXPECT_EQ(platform::IDCANCEL, wizard.DoModal());
    EXPECT_EQ(2u, boxes.Shown().size());
}

TEST_F(WizardDialog, EnterDoesNothingEscapeAndTheCloseBoxCancelAtOnce) {
    UseWindowsVersion("6.1");
    MessageBoxRecorder boxes;
    WizardUnderTest byEscape([&](WizardUnderTest& w) {
        // Both Enter keys, the main one and the keypad one, are tried before the 200 ms wait.
        SendKey(GDK_KEY_Return);
        SendKey(GDK_KEY_KP_Enter);
        PumpUntil([] { return false; }, std::chrono::milliseconds(200));
        EXPECT_TRUE(w.StillShown());
        EXPECT_FALSE(w.Cancelled());
        SendKey(GDK_KEY_Escape);
        // The page has the key first; the dialog gets it when the page leaves it alone.
        EXPECT_TRUE(PumpUntil([&] { return w.Cancelled(); }));
    });
    EXPECT_EQ(platform::IDCANCEL, byEscape.DoModal());

    // A second wizard with the same recorder, so the final check covers both ways of cancelling.
    WizardUnderTest byCloseBox([&](WizardUnderTest&) {
        gtk_window_close(platform::CurrentOwnerWindow());
        // The close request arrives as a window-system event.
        PumpUntil([] { return false; }, std::chrono::milliseconds(300));
    });
    EXPECT_EQ(platform::IDCANCEL, byCloseBox.DoModal());
    EXPECT_TRUE(boxes.Shown().empty()) << "no question before a cancel by key or close box";
}

TEST_F(WizardDialog, WindowsVersionChoosesTheMailProgram) {
    struct Case {
        const char* version;
        MailerKind kind;
        const char* winMailNoted;
    };
    // 5.1 lies below 6.0 and picks Outlook Express; 6.0 and 10.0 both pick Windows Mail, and the
    // page then notes it.
    for (Case c :
         {Case{"5.1", MAILER_OUTLOOK_EXPRESS, "false"}, Case{"6.0", MAILER_WINDOWS_MAIL, "true"},
          Case{"10.0", MAILER_WINDOWS_MAIL, "true"}}) {
        UseWindowsVersion(c.version);
        std::string noted;
        WizardUnderTest wizard([&](WizardUnderTest& w) {
            Click(w, "BtnApprove");
            // The handler has run when the page has left the terms.
            ASSERT_TRUE(PumpUntil([&] { return w.Screen() != "page1"; })) << c.version;
            // The page's own flag, read as text, shows what the dialog told the page about the
            // chosen mail program.
            noted = w.Page("is_winmail");
        });
        wizard.DoModal();
        EXPECT_EQ(c.kind, wizard.mailerKind) << c.version;
        EXPECT_EQ(c.winMailNoted, noted) << c.version;
    }
}

// "終了する" on the finish and on the error screen ends the wizard with IDOK, at once.
TEST_F(WizardDialog, FinishButtonEndsTheWizardWithOk) {
    UseWindowsVersion("6.1");
    // One script opens the finish screen, the other the error screen; each loop pass uses a fresh
    // recorder and wizard.
    for (const char* screen : {"changePage('finish', 'wm')", "showError('x')"}) {
        MessageBoxRecorder boxes;
        WizardUnderTest wizard([&](WizardUnderTest& w) {
            ASSERT_TRUE(w.Do(screen));
            const std::string shown = w.Screen();
            ASSERT_TRUE(shown == "page5" || shown == "page_error") << shown;
            // Both screens have an element with the id ButtonOK, so it is picked by position; the
            // check below confirms that the button at that index lies on the shown screen before
            // it is clicked.
            const int index = shown == "page5" ? 0 : 1;  // the error screen's is the second
            ASSERT_EQ(shown, w.Page("document.querySelectorAll('#ButtonOK')[" +
                                    std::to_string(index) + "].closest('[id^=page]').id"));
            Click(w, "ButtonOK", index);
            // Ending() must turn true without any question box, which the check after DoModal
            // confirms.
            EXPECT_TRUE(PumpUntil([&] { return w.Ending(); }));
        });
        EXPECT_EQ(platform::IDOK, wizard.DoModal()) << screen;
        EXPECT_TRUE(boxes.Shown().empty()) << "no question before it ends";
    }
}
