// The wizard driven by real input events: mouse clicks and typing that go through the X
// server, GTK and the engine before the page sees them, as a person's would.

#include <glib.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/files/windows_environment.h"
#include "tests/support/dialog_driver.h"
#include "tests/support/mail_store.h"
#include "tests/support/wizard_under_test.h"
#include "tests/support/x_input.h"

using testing_support::MessageBoxRecorder;
using testing_support::PumpUntil;

namespace {

// Runs xdotool with the arguments and turns the main loop until it has ended, so that the
// wizard handles the events it sends.
void XdoTool(std::vector<std::string> arguments) {
    ASSERT_TRUE(testing_support::XdoTool(std::move(arguments)));
}

// Clicks the middle of the element with the mouse. The window sits at the screen's top-left
// corner without a frame, so page coordinates are screen coordinates.
void MouseClick(WizardUnderTest& w, const std::string& selector) {
    const std::string where = w.Page(
        "(r => Math.round(r.left + r.width / 2) + ' ' +"
        " Math.round(r.top + r.height / 2))(document.querySelector('" +
        selector + "').getBoundingClientRect())");
    const std::size_t space = where.find(' ');
    ASSERT_NE(std::string::npos, space) << selector;
    XdoTool({"mousemove", where.substr(0, space), where.substr(space + 1), "click", "1"});
}

}  // namespace

TEST(RealInput, ClicksAndTypingReachThePageAndTheDialog) {
    platform::WindowsEnvironment::Current().SetVersion({6, 1});
    testing_support::ClearMailStore();
    MessageBoxRecorder boxes;
    boxes.Answer(platform::IDNO);
    boxes.Answer(platform::IDYES);
    WizardUnderTest wizard([&](WizardUnderTest& w) {
        MouseClick(w, "#BtnApprove");
        ASSERT_TRUE(PumpUntil([&] { return w.Screen() == "page3"; })) << "an empty store";

        MouseClick(w, "#email");
        XdoTool({"type", "--delay", "20", "taro@tk.kelnet.test"});
        XdoTool({"key", "Return"});
        // The engine may still be handling the last keys when xdotool has ended.
        EXPECT_TRUE(PumpUntil([&] {
            return w.Page("document.getElementById('email').value") == "taro@tk.kelnet.test";
        })) << w.Page("document.getElementById('email').value");
        EXPECT_TRUE(w.StillShown()) << "Enter does not end the wizard";

        MouseClick(w, "#page3 #ButtonCancel");
        ASSERT_TRUE(PumpUntil([&] { return boxes.Shown().size() == 1; }));
        EXPECT_EQ("page3", w.Screen()) << "answered No: the screen stays";
        MouseClick(w, "#page3 #ButtonCancel");
        ASSERT_TRUE(PumpUntil([&] { return boxes.Shown().size() == 2; }));
    });
    EXPECT_EQ(platform::IDCANCEL, wizard.DoModal());
    EXPECT_EQ(2u, boxes.Shown().size());
}
