#pragma once
// The steps a screenshot tour takes after its first picture, as KELMORA_SCREENSHOT_STEPS
// names them, one a line:
//   <name> click <selector> [until <element id>]
//   <name> fill <element id>=<text> [<element id>=<text> ...]
// A click clicks the first element the CSS selector finds, as a person would; a fill puts
// the texts into the fields, as if typed. The step's picture is taken once the dialog has
// handled the click (with "until": once the element is shown and no click waits) and the
// window shows what followed. Names, selectors and texts have no spaces; a name is made of
// letters, digits, '-' and '_', for it names the picture's file.

#include <string>
#include <vector>

namespace platform {

struct ScreenshotStep {
    std::string name;
    // The page script that takes the step; it returns 'done', or 'missing' when the page
    // has no such element.
    std::string script;
    // The element whose showing ends the step; empty: the dialog's handling of the click.
    std::string until;
    bool click = false;
};

// The steps of `text`; an empty list and the line at fault in `error` when a line is not a
// step.
std::vector<ScreenshotStep> ParseScreenshotSteps(const std::string& text, std::string& error);

// A click on the element with this id, its picture named after the id.
ScreenshotStep ClickStep(const std::string& id);

// The page script that returns 'shown' when the element with this id is on the screen.
std::string ShownScript(const std::string& id);

// Whether a name can go into a file name and a script as it is.
bool PlainName(const std::string& name);

}  // namespace platform
