#include "platform/html/html_dialog.h"

#include "platform/html/html_dialog_window.h"
#include "platform/html/page_script.h"
#include "platform/html/resource_scheme.h"
#include "platform/html/sync_script.h"
#include "platform/html/text_scale.h"
#include "platform/text/text.h"

namespace platform {

int CaptionHeight() { return 22; }

HtmlDialog::HtmlDialog(unsigned templateId, unsigned htmlResourceId)
    : htmlResourceId_(htmlResourceId) {}

HtmlDialog::~HtmlDialog() = default;

int HtmlDialog::DoModal() {
    MarkUserInterfaceThread();
    wroteMembers_ = false;
    window_ = RegisterMessageWindow([this](unsigned message, WPARAM wParam, LPARAM lParam) {
        return OnMessage(message, wParam, lParam);
    });
    impl_ = std::make_unique<HtmlDialogWindow>(*this);
    OnInitDialog();
    int result = impl_->RunModal();
    if (textScaleWatch_) g_signal_handler_disconnect(gdk_screen_get_default(), textScaleWatch_);
    textScaleWatch_ = 0;
    placement_.reset();
    // Out of the registry first: a message sent from another thread while the window is torn
    // down finds no window, instead of a handler that runs over a page going away.
    UnregisterMessageWindow(window_);
    window_ = 0;
    OnDestroy();
    impl_.reset();
    return result;
}

void HtmlDialog::EndDialog(int result) {
    if (impl_) impl_->Quit(result);
}

bool HtmlDialog::Ending() const { return impl_ && impl_->Ended(); }

bool HtmlDialog::UpdateData(bool saveAndValidate) {
    if (!impl_ || !impl_->Runner()) return false;
    DataExchange dx(*impl_->Runner(), saveAndValidate);
    DoDataExchange(dx);
    return !dx.Failed();
}

std::optional<std::string> HtmlDialog::RunScript(const char* body) {
    if (!impl_ || !impl_->Runner()) return std::nullopt;
    return impl_->Runner()->Call(body, nullptr).String();
}

std::shared_ptr<PageScript> HtmlDialog::DocumentScript() const {
    return impl_ ? impl_->Script() : nullptr;
}

void HtmlDialog::SetIcon(const unsigned char* imageData, std::size_t size) {
    if (!impl_ || !imageData) return;
    GInputStream* stream = g_memory_input_stream_new_from_data(imageData, size, nullptr);
    if (GdkPixbuf* icon = gdk_pixbuf_new_from_stream(stream, nullptr, nullptr)) {
        gtk_window_set_icon(impl_->Window(), icon);
        g_object_unref(icon);
    }
    g_object_unref(stream);
}

void HtmlDialog::MoveWindow(int x, int y, int width, int height) {
    if (!impl_) return;
    placement_ = {x, y, width, height};
    // The desktop's text scale may change while the dialog is open; the window follows.
    GdkScreen* screen = gdk_screen_get_default();
    if (!textScaleWatch_ && screen) {
        textScaleWatch_ =
            g_signal_connect(screen, "notify::resolution", G_CALLBACK(OnTextScaleChanged), this);
    }
    ApplyPlacement();
}

void HtmlDialog::OnTextScaleChanged(void*, void*, void* self) {
    static_cast<HtmlDialog*>(self)->ApplyPlacement();
}

void HtmlDialog::ApplyPlacement() {
    if (!impl_ || !placement_) return;
    const auto [x, y, width, height] = *placement_;
    gtk_window_move(impl_->Window(), x, y);
    // With the desktop's text scale the engine draws the page larger; the window grows by
    // the same factor so that the page keeps its layout, as far as the screen allows. Where
    // the screen is too small for the full factor, the page is zoomed out to the part that
    // fits.
    const int clientHeight = height - CaptionHeight();
    const double textScale = DesktopTextScale();
    const GdkRectangle area = MonitorWorkArea(x, y);
    const double scale = FittedScale(textScale, width, clientHeight, CaptionHeight(),
                                     area.width - x, area.height - y);
    const int scaledWidth = int(width * scale + 0.5);
    const int scaledHeight = int(clientHeight * scale + 0.5);
    if (WebKitWebView* view = impl_->View()) {
        webkit_web_view_set_zoom_level(view, scale / textScale);
        gtk_widget_set_size_request(GTK_WIDGET(view), scaledWidth, scaledHeight);
    }
    // The window takes exactly this size. The web view asks for the size of its contents,
    // which fill the view it has, so a window sized by its content (as GTK sizes one that is
    // not resizable) would never shrink when the text scale goes down. So the window is
    // resizable to GTK, and its size is fixed by hints that the user cannot change either.
    gtk_window_set_resizable(impl_->Window(), TRUE);
    GdkGeometry size{};
    size.min_width = size.max_width = scaledWidth;
    size.min_height = size.max_height = scaledHeight;
    gtk_window_set_geometry_hints(impl_->Window(), nullptr, &size,
                                  GdkWindowHints(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
    gtk_window_resize(impl_->Window(), scaledWidth, scaledHeight);
}

bool HtmlDialog::OnInitDialog() {
    impl_->CreateView(platform::ResourceUrl(htmlResourceId_));
    return true;
}

void HtmlDialog::OnDocumentComplete(const std::u16string&) {
    if (wroteMembers_) return;
    wroteMembers_ = true;
    UpdateData(false);
}

void HtmlDialog::OnDestroy() {
    if (impl_) impl_->DestroyView();
}

void HtmlDialog::DispatchClick(const std::u16string& id) {
    const std::string utf8Id = ToUtf8(id);
    for (const HtmlEventEntry& entry : EventTable()) {
        if (utf8Id == entry.elementId) entry.handler(*this, ClickedElement{id});
    }
}

bool HtmlDialog::AnswersDuringWork(const std::u16string& id) const {
    const std::string utf8Id = ToUtf8(id);
    for (const HtmlEventEntry& entry : EventTable()) {
        if (utf8Id == entry.elementId && entry.answeredDuringWork) return true;
    }
    return false;
}

}  // namespace platform
