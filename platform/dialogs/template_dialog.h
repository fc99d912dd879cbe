#pragma once
// Modal dialogs laid out from a dialog template, as the Windows dialog manager builds them:
// controls placed in dialog units of the template's font, the tab order the template's
// order, a default push button that Enter presses, Esc and the close box answering
// IDCANCEL. A dialog class derives from TemplateDialog and fills its controls in
// OnInitDialog.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/windows/message_box.h"

namespace platform {

enum class DialogControlKind { PushButton, DefaultPushButton, StaticText, ListBox };

// One control of a template; position and size in dialog units.
struct DialogControl {
    int id;  // -1 for a static text no one addresses
    DialogControlKind kind;
    std::u16string text;
    int x, y, width, height;
};

struct DialogTemplate {
    std::u16string caption;
    int width, height;  // dialog units
    std::u16string fontFace;
    int pointSize;
    std::vector<DialogControl> controls;  // in tab order
};

// A font description, as LOGFONTW gives one: a negative height is the characters' height
// in pixels; 400 is the normal weight, 700 bold.
struct LOGFONTW {
    long lfHeight = 0;
    long lfWeight = 400;
    unsigned char lfCharSet = 0;
    std::u16string lfFaceName;
};
inline constexpr long FW_BOLD = 700;

// GetObjectW of GetStockObject(DEFAULT_GUI_FONT): the user-interface font of a Japanese
// Windows.
LOGFONTW DefaultGuiFont();

// A Windows colour value: red in the low byte, then green, then blue.
using COLORREF = std::uint32_t;
inline constexpr COLORREF RGB(int r, int g, int b) {
    return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) |
           (static_cast<COLORREF>(b) << 16);
}

// What a control's colour handler may set for drawing it; unset members keep the
// dialog's defaults.
struct DrawingContext {
    std::optional<LOGFONTW> font;
    std::optional<COLORREF> textColour;
    int backgroundMode = 2;  // OPAQUE
};
inline constexpr int TRANSPARENT = 1;
inline constexpr int OPAQUE = 2;
inline constexpr int CTLCOLOR_STATIC = 6;
// The stock brushes a colour handler may return.
inline constexpr int WHITE_BRUSH = 0;
inline constexpr int NULL_BRUSH = 5;

// Answers a control's colour request: given the drawing context and the kind of control,
// sets up the context and returns the brush for the control's background.
using ColourHandler = std::function<int(DrawingContext& context, int controlKind)>;

class TemplateDialog {
  public:
    explicit TemplateDialog(DialogTemplate dialogTemplate);
    virtual ~TemplateDialog();
    TemplateDialog(const TemplateDialog&) = delete;
    TemplateDialog& operator=(const TemplateDialog&) = delete;

    // Shows the dialog over the program's innermost open dialog and returns the result
    // EndDialog gave; -1 when the dialog could not be created.
    int DoModal();
    void EndDialog(int result);

    // For tests and automation, while the dialog is shown.
    std::u16string ControlText(int id) const;
    std::vector<std::u16string> ListBoxItems(int id) const;
    int FocusedControl() const;  // the id of the control with the focus; 0 for none
    int DefaultButton() const;
    // The weight of the font the control's text is drawn in: 400 normal, 700 bold.
    int ControlFontWeight(int id) const;
    // What a screen reader announces for the control.
    std::u16string AccessibleName(int id) const;
    void PressButton(int id);
    // The control's rectangle in pixels of the dialog's client area: x, y, width, height.
    std::vector<int> ControlPixels(int id) const;
    unsigned long XWindow() const;  // the dialog's X window id
    bool SaveScreenshot(const std::string& pngPath) const;

  protected:
    // Runs when the controls exist; true gives the focus to the first tab stop.
    virtual bool OnInitDialog() { return true; }
    // A push button was pressed (Enter presses the default one, Esc and the close box
    // press IDCANCEL): IDOK and IDCANCEL end the dialog with their id.
    virtual void OnCommand(int id);

    void SetDlgItemText(int id, const std::u16string& text);
    // LB_INSERTSTRING: inserts the text as one entry at the index (-1: at the end);
    // returns the entry's index.
    int ListBoxInsertString(int id, int index, const std::u16string& text);
    // The control's colour handler, asked whenever the control is redrawn.
    void SetColourHandler(int id, ColourHandler handler);
    // RedrawWindow with RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW.
    void RedrawControl(int id);

  private:
    struct Window;
    DialogTemplate template_;
    std::unique_ptr<Window> window_;
};

// Lets a program drive template dialogs without a person: called once a dialog is on the
// screen. An empty function removes the hook.
void SetTemplateDialogAutomation(std::function<void(TemplateDialog&)> automation);

}  // namespace platform
