#pragma once
// Real input through the X server (xdotool): mouse clicks and typing that pass through GTK
// and the engine before the page sees them, as a person's would. The main loop turns while
// xdotool runs, so the dialog handles the events.

#include <string>
#include <vector>

#include "platform/html/html_dialog.h"

namespace testing_support {

// Runs xdotool with the arguments; false when it could not run or did not end in time.
bool XdoTool(std::vector<std::string> arguments);

// Clicks the middle of the first element that matches the selector. The window sits at the
// screen's top-left corner without a frame, so page coordinates are screen coordinates.
bool MouseClick(platform::HtmlDialog& dialog, const std::string& selector, int clicks = 1);

// Clicks into the text field, selects what it holds and types `text` over it; true once
// the field holds exactly `text`.
bool TypeInto(platform::HtmlDialog& dialog, const std::string& selector, const std::string& text);

// On the input screen: types the address, the password into its field that is showing (the
// page shows the password as text or hides it) and the name; true once all three arrived.
bool TypeAccountInput(platform::HtmlDialog& dialog, const std::string& address,
                      const std::string& password, const std::string& name);

}  // namespace testing_support
