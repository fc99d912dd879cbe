// The steps of a screenshot tour as KELMORA_SCREENSHOT_STEPS names them: what is taken, and
// that a line that is not a step stops the whole list, for its text goes into the page's
// script and the pictures' file names.

#include "platform/html/screenshot_steps.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
    const char* text;
    const char* names;  // the steps' names, "|" between them; empty when refused
    const char* until;  // the last step's element to wait for
    const char* error;  // the line refused
};

const Case kCases[] = {
    {"list click #BtnApprove until page2", "list", "page2", ""},
    {"a click #x\n\n  b fill email=taro@tk.kelnet.test name=山田太郎  \n", "a|b", "", ""},
    {"new click #page2>.subwnd2>.ButtonL until page3", "new", "page3", ""},
    {"text fill email=a\"b\\c", "text", "", ""},
    // Refused: a name that cannot name a file, a field that cannot be named, a step that
    // is not known, words missing or left over.
    {"ok click #a\n../up click #b", "", "", "../up click #b"},
    {"a fill x'y=1", "", "", "a fill x'y=1"},
    {"a fill email", "", "", "a fill email"},
    {"a type #x", "", "", "a type #x"},
    {"a click", "", "", "a click"},
    {"a click #x until", "", "", "a click #x until"},
    {"a click #x until page2 extra", "", "", "a click #x until page2 extra"},
    {"a click #x until page'2", "", "", "a click #x until page'2"},
};

TEST(ScreenshotSteps, LinesAreStepsOrTheListIsRefused) {
    for (const Case& c : kCases) {
        std::string error;
        const auto steps = platform::ParseScreenshotSteps(c.text, error);
        std::string names;
        for (const auto& step : steps) names += (names.empty() ? "" : "|") + step.name;
        EXPECT_EQ(c.names, names) << c.text;
        EXPECT_EQ(c.error, error) << c.text;
        if (!steps.empty()) EXPECT_EQ(c.until, steps.back().until) << c.text;
    }
}

}  // namespace
