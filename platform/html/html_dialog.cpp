#include "platform/html/html_dialog.h"

#include "platform/html/html_dialog_window.h"
#include "platform/html/page_script.h"
#include "platform/html/resource_scheme.h"
#include "platform/html/sync_script.h"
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
    OnDestroy();
    UnregisterMessageWindow(window_);
    window_ = 0;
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
    gtk_window_move(impl_->Window(), x, y);
    if (WebKitWebView* view = impl_->View()) {
        gtk_widget_set_size_request(GTK_WIDGET(view), width, height - CaptionHeight());
    }
    gtk_window_resize(impl_->Window(), width, height - CaptionHeight());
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

}  // namespace platform
