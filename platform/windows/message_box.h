#pragma once
// Modal message boxes in the manner of Windows: a text, a caption, a set of buttons and an
// icon chosen by flags, and the pressed button as the result.

#include <functional>
#include <optional>
#include <string>

namespace platform {

// Button sets.
inline constexpr unsigned MB_OK = 0x00;
inline constexpr unsigned MB_YESNO = 0x04;
// Icons.
inline constexpr unsigned MB_ICONERROR = 0x10;
inline constexpr unsigned MB_ICONQUESTION = 0x20;
inline constexpr unsigned MB_ICONWARNING = 0x30;
inline constexpr unsigned MB_ICONINFORMATION = 0x40;
inline constexpr unsigned MB_ICONMASK = 0xF0;
// Default button.
inline constexpr unsigned MB_DEFBUTTON2 = 0x100;

// Results.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// Shows a modal box over the wizard's window (if one is open) and returns the button
// pressed. Boxes with Yes and No have no close button, and Esc answers them IDNO; an OK box
// closed by Esc or its close button answers IDOK.
int MessageBox(const std::u16string& text, const std::u16string& caption, unsigned flags);

// The same box, without waiting for it: returns at once, and `answered` gets the pressed
// button later, from the main loop. The box is modal to the windows like the one above.
// For callers that must not hold the main loop in a nested loop, such as the page's alerts.
void ShowMessageBox(const std::u16string& text, const std::u16string& caption, unsigned flags,
                    std::function<void(int)> answered);

// What a shown box says; handed to the automation hook below.
struct MessageBoxInfo {
    std::u16string text;
    std::u16string caption;
    unsigned flags;
};

// Lets a program drive the boxes without a person: when a box has appeared on the screen
// the hook is called, and a button it returns is pressed. Returning nothing leaves the box
// to the user. An empty function removes the hook.
using MessageBoxAutomation = std::function<std::optional<int>(const MessageBoxInfo&)>;
void SetMessageBoxAutomation(MessageBoxAutomation automation);

}  // namespace platform
