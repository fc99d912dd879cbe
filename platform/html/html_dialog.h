#pragma once
// A modal dialog whose whole client area is a web view showing an HTML resource of the
// program. It loads "res://<program path>/<resource id>", exchanges member values with the
// page's elements, routes clicks on elements to handlers by element id (after the
// element's own onclick script), shows the page's alert boxes as message boxes, and offers
// the document's script object to the dialog. Enter does what OnOK does; Esc and the
// window's close box cancel at once.

#include <array>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/base/hresult.h"
#include "platform/html/data_exchange.h"
#include "platform/windows/message_box.h"
#include "platform/windows/window_messages.h"

namespace platform {

class PageScript;
class HtmlDialogWindow;

// The element a click came from.
struct ClickedElement {
    std::u16string id;
};

class HtmlDialog;
using ClickHandler = HRESULT (*)(HtmlDialog& dialog, const ClickedElement& element);

// Makes an event-table handler of a dialog's member function.
template <typename Dialog, HRESULT (Dialog::*Method)(const ClickedElement&)>
HRESULT CallHandler(HtmlDialog& dialog, const ClickedElement& element) {
    return (static_cast<Dialog&>(dialog).*Method)(element);
}

// One entry of a dialog's event table: a click on an element whose id is exactly
// `elementId` calls `handler`. Clicks wait while the dialog waits for other work, unless
// `answeredDuringWork` says the handler is to run at once all the same (a cancel button).
struct HtmlEventEntry {
    const char* elementId;
    ClickHandler handler;
    bool answeredDuringWork = false;
};

class HtmlDialog {
  public:
    HtmlDialog(unsigned templateId, unsigned htmlResourceId);
    virtual ~HtmlDialog();
    HtmlDialog(const HtmlDialog&) = delete;
    HtmlDialog& operator=(const HtmlDialog&) = delete;

    // Shows the dialog and returns when it has ended, with the result given to EndDialog.
    int DoModal();
    void EndDialog(int result);
    // Whether EndDialog was called in this DoModal: the dialog ends when its handlers return.
    bool Ending() const;

    // Reads the page into the members (true) or writes the members into the page (false).
    // False when a member could not be read, or when no page is shown.
    bool UpdateData(bool saveAndValidate = true);

    // The window's handle for window messages; 0 while the dialog is not shown.
    HWND Window() const { return window_; }

    // Runs script in the page and waits for it; the text it returns, if it returns a string.
    // For programs that drive the dialog from outside, such as tests.
    std::optional<std::string> RunScript(const char* body);

    // The document's script object, or nullptr before the page's first navigation.
    std::shared_ptr<PageScript> DocumentScript() const;

    // Window operations for OnInitDialog.
    void SetIcon(const unsigned char* imageData, std::size_t size);
    void SetUseHtmlTitle(bool on) { useHtmlTitle_ = on; }
    // Moves the window; the height counts the caption, as on Windows. The client area grows
    // with the desktop's text scale (see text_scale.h).
    void MoveWindow(int x, int y, int width, int height);

  protected:
    // Creates the web view and starts loading the page.
    virtual bool OnInitDialog();
    virtual void OnOK() { EndDialog(IDOK); }
    virtual void OnCancel() { EndDialog(IDCANCEL); }
    virtual void DoDataExchange(DataExchange& dx) {}
    virtual void OnNavigateComplete(const std::u16string& url) {}
    // Writes the members into the page, the first time the document is complete.
    virtual void OnDocumentComplete(const std::u16string& url);
    virtual std::span<const HtmlEventEntry> EventTable() const { return {}; }
    // Window messages sent to the dialog; 0 for those it does not handle.
    virtual LRESULT OnMessage(unsigned message, WPARAM wParam, LPARAM lParam) { return 0; }
    // The window is going away: the host releases the page first.
    virtual void OnDestroy();

  private:
    friend class HtmlDialogWindow;
    void DispatchClick(const std::u16string& id);
    bool AnswersDuringWork(const std::u16string& id) const;
    // Sizes the window for the place MoveWindow gave it and the desktop's text scale now.
    void ApplyPlacement();
    static void OnTextScaleChanged(void* screen, void* property, void* self);

    unsigned htmlResourceId_;
    bool useHtmlTitle_ = false;
    bool wroteMembers_ = false;
    HWND window_ = 0;
    std::unique_ptr<HtmlDialogWindow> impl_;
    // Where MoveWindow put the window (x, y, width, height with the caption), if it did.
    std::optional<std::array<int, 4>> placement_;
    unsigned long textScaleWatch_ = 0;
};

// The height of a window caption, in pixels.
int CaptionHeight();

}  // namespace platform
