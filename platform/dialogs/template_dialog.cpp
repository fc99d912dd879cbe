/*
 * Builds and runs a modal GTK dialog from a DialogTemplate, converting the template's dialog units
 * to pixels from the measured size of its font. DoModal creates a fresh Window record that holds
 * the widgets, the per-control state and the nested main loop. It calls OnInitDialog, shows the
 * window and runs the loop until EndDialog quits it. It then tears everything down, so the
 * protected helpers and the test accessors act only while DoModal runs, and return empty or zero
 * results otherwise. Button presses, Esc, Enter and the close box all reach OnCommand, and the
 * automation hook fires once the window is mapped.
 */
#include "platform/dialogs/template_dialog.h"

#include <gdk/gdkkeysyms.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <map>

#include "platform/text/text.h"
#include "platform/windows/owner_window.h"

namespace platform {

namespace {

// "MS Shell Dlg" stands for the system's dialog font, on a Japanese Windows MS UI Gothic.
std::u16string FontFamily(const std::u16string& face) {
    return face == u"MS Shell Dlg" || face == u"MS Shell Dlg 2" ? u"MS UI Gothic" : face;
}

// A function-local static holding the one process-wide automation hook, which every dialog shown
// later calls. Returning a reference lets SetTemplateDialogAutomation assign to it.
std::function<void(TemplateDialog&)>& Automation() {
    static std::function<void(TemplateDialog&)> automation;
    return automation;
}

// Rounds to the nearest value by adding half the denominator before dividing. For example, 10
// dialog units with a base of 7 and a denominator of 4 give (70 + 2) / 4 = 18 pixels.
int MulDiv(int number, int numerator, int denominator) {
    return (number * numerator + denominator / 2) / denominator;
}

// COLORREF keeps red in the low byte, so RGB(255, 0, 0), which is 0x0000FF, becomes
// "rgb(255,0,0)".
std::string CssColour(COLORREF colour) {
    char text[32];
    std::snprintf(text, sizeof text, "rgb(%u,%u,%u)", colour & 0xFF, (colour >> 8) & 0xFF,
                  (colour >> 16) & 0xFF);
    return text;
}

}  // namespace

LOGFONTW DefaultGuiFont() {
    LOGFONTW font;
    // A negative height is a character height in pixels, so this is 12-pixel text at normal
    // weight.
    font.lfHeight = -12;
    font.lfWeight = 400;
    font.lfCharSet = 128;  // SHIFTJIS_CHARSET
    font.lfFaceName = u"MS UI Gothic";
    return font;
}

// Per-run state of one DoModal call. DoModal creates it on entry and destroys it before returning.
struct TemplateDialog::Window {
    GtkWidget* window = nullptr;
    GtkWidget* fixed = nullptr;
    // For a list box this holds the outer scrolled window, while lists holds the inner GtkListBox.
    std::map<int, GtkWidget*> controls;  // by id; the focusable widget of each
    std::map<int, GtkWidget*> lists;     // list boxes' GtkListBox by id
    // Mirrors each list box's rows in insertion order so ListBoxItems can answer without reading
    // the widgets.
    std::map<int, std::vector<std::u16string>> listItems;
    std::map<int, std::vector<int>> pixels;  // x, y, width, height
    std::map<int, ColourHandler> handlers;
    // One CSS provider per control, created on its first RedrawControl and released at the end of
    // DoModal.
    std::map<int, GtkCssProvider*> colourStyles;
    // The order given to the focus chain; static texts are left out, and list boxes appear as
    // their scrolled window.
    std::vector<GtkWidget*> tabOrder;
    int defaultButton = 0;
    int baseX = 0, baseY = 0;
    // Stays -1 unless EndDialog sets it.
    int result = -1;
    bool ended = false;
    // Non-null only while the nested main loop runs, so EndDialog can quit it.
    GMainLoop* loop = nullptr;
    // The id of the pending idle source that runs the automation hook, or 0 when none is pending.
    guint automation = 0;
};

TemplateDialog::TemplateDialog(DialogTemplate dialogTemplate)
    : template_(std::move(dialogTemplate)) {}

TemplateDialog::~TemplateDialog() = default;

// The default handler ends the dialog only for IDOK and IDCANCEL; any other id is ignored unless a
// derived class handles it.
void TemplateDialog::OnCommand(int id) {
    if (id == IDOK || id == IDCANCEL) EndDialog(id);
}

void TemplateDialog::EndDialog(int result) {
    // Only the first call counts, and a call when no dialog is showing does nothing.
    if (!window_ || window_->ended) return;
    window_->result = result;
    window_->ended = true;
    // A call made before the loop exists, for example from OnInitDialog, only sets ended, and
    // DoModal then skips running the loop.
    if (window_->loop) g_main_loop_quit(window_->loop);
}

int TemplateDialog::DoModal() {
    window_ = std::make_unique<Window>();
    Window& w = *window_;
    const std::string family = ToUtf8(FontFamily(template_.fontFace));

    w.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    if (w.window == nullptr) return -1;
    GtkWindow* window = GTK_WINDOW(w.window);
    gtk_window_set_title(window, ToUtf8(template_.caption).c_str());
    gtk_window_set_resizable(window, FALSE);
    gtk_window_set_modal(window, TRUE);
    gtk_window_set_type_hint(window, GDK_WINDOW_TYPE_HINT_DIALOG);
    if (GtkWindow* owner = CurrentOwnerWindow()) {
        gtk_window_set_transient_for(window, owner);
        gtk_window_set_position(window, GTK_WIN_POS_CENTER_ON_PARENT);
    }

    // The template's font for every control, and its dialog base units: the average width
    // of the Latin letters and the height of a line.
    GtkCssProvider* fontStyle = gtk_css_provider_new();
    // Every control gets this rule, so their text uses the template's face and point size.
    const std::string fontCss = "* { font-family: \"" + family +
                                "\"; font-size: " + std::to_string(template_.pointSize) + "pt; }";
    gtk_css_provider_load_from_data(fontStyle, fontCss.c_str(), -1, nullptr);
    // Measures all 52 Latin letters in the template font to find the average character width.
    PangoLayout* layout = gtk_widget_create_pango_layout(
        w.window, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    PangoFontDescription* font = pango_font_description_from_string(
        (family + " " + std::to_string(template_.pointSize)).c_str());
    pango_layout_set_font_description(layout, font);
    int width = 0, height = 0;
    pango_layout_get_pixel_size(layout, &width, &height);
    pango_font_description_free(font);
    g_object_unref(layout);
    // Rounds width / 52 to the nearest pixel. For example, a width of 364 gives 364 / 26 = 14,
    // then (14 + 1) / 2 = 7.
    w.baseX = (width / 26 + 1) / 2;
    w.baseY = height;

    w.fixed = gtk_fixed_new();
    // Four horizontal dialog units make one base width, and eight vertical units make one line
    // height.
    gtk_widget_set_size_request(w.fixed, MulDiv(template_.width, w.baseX, 4),
                                MulDiv(template_.height, w.baseY, 8));
    gtk_container_add(GTK_CONTAINER(window), w.fixed);

    // Holds the static text placed just before the current control, or null, so a following list
    // box can take its name.
    GtkWidget* previousLabel = nullptr;
    for (const DialogControl& control : template_.controls) {
        const int x = MulDiv(control.x, w.baseX, 4), y = MulDiv(control.y, w.baseY, 8);
        const int cx = MulDiv(control.width, w.baseX, 4), cy = MulDiv(control.height, w.baseY, 8);
        GtkWidget* widget = nullptr;
        GtkWidget* focusable = nullptr;
        switch (control.kind) {
            case DialogControlKind::PushButton:
            case DialogControlKind::DefaultPushButton: {
                widget = focusable = gtk_button_new_with_label(ToUtf8(control.text).c_str());
                // Allocated once per button and freed by the destroy notifier when the handler is
                // disconnected, which happens at the latest when the button is destroyed.
                struct Press {
                    TemplateDialog* dialog;
                    int id;
                };
                g_signal_connect_data(
                    widget, "clicked", G_CALLBACK(+[](GtkButton*, gpointer data) {
                        auto* press = static_cast<Press*>(data);
                        press->dialog->OnCommand(press->id);
                    }),
                    new Press{this, control.id},
                    [](gpointer data, GClosure*) { delete static_cast<Press*>(data); },
                    GConnectFlags(0));
                // If several default buttons are listed, the last one becomes the default, because
                // each overwrites defaultButton.
                if (control.kind == DialogControlKind::DefaultPushButton) {
                    gtk_widget_set_can_default(widget, TRUE);
                    gtk_window_set_default(window, widget);
                    w.defaultButton = control.id;
                }
                break;
            }
            case DialogControlKind::StaticText:
                widget = gtk_label_new(ToUtf8(control.text).c_str());
                gtk_label_set_xalign(GTK_LABEL(widget), 0);
                gtk_label_set_yalign(GTK_LABEL(widget), 0);
                // A control one line high shows its line whole rather than wrapped.
                gtk_label_set_line_wrap(GTK_LABEL(widget), cy >= 2 * w.baseY);
                gtk_label_set_line_wrap_mode(GTK_LABEL(widget), PANGO_WRAP_WORD_CHAR);
                break;
            case DialogControlKind::ListBox: {
                widget = gtk_scrolled_window_new(nullptr, nullptr);
                gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(widget), GTK_POLICY_NEVER,
                                               GTK_POLICY_AUTOMATIC);
                gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(widget), GTK_SHADOW_IN);
                // The GtkListBox is the focusable part, and the scrolled window around it is what
                // goes into the fixed container.
                focusable = gtk_list_box_new();
                gtk_container_add(GTK_CONTAINER(widget), focusable);
                // As on Windows, the static text just before a control in the template
                // names it for screen readers.
                if (previousLabel) {
                    gtk_label_set_mnemonic_widget(GTK_LABEL(previousLabel), focusable);
                    atk_object_set_name(gtk_widget_get_accessible(focusable),
                                        gtk_label_get_text(GTK_LABEL(previousLabel)));
                }
                w.lists[control.id] = focusable;
                break;
            }
        }
        gtk_style_context_add_provider(gtk_widget_get_style_context(widget),
                                       GTK_STYLE_PROVIDER(fontStyle),
                                       GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        gtk_widget_set_size_request(widget, cx, cy);
        gtk_fixed_put(GTK_FIXED(w.fixed), widget, x, y);
        if (focusable)
            w.tabOrder.push_back(control.kind == DialogControlKind::ListBox ? widget : focusable);
        // Any other kind of control clears the label, so a label names only the list box that
        // immediately follows it.
        previousLabel = control.kind == DialogControlKind::StaticText ? widget : nullptr;
        // Controls with id -1 are placed on screen but cannot be reached by any id-based method.
        if (control.id != -1) {
            w.controls[control.id] = widget;
            w.pixels[control.id] = {x, y, cx, cy};
        }
    }
    g_object_unref(fontStyle);
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GList* chain = nullptr;
    // Building the list by prepending from the back keeps it in template order.
    for (auto it = w.tabOrder.rbegin(); it != w.tabOrder.rend(); ++it)
        chain = g_list_prepend(chain, *it);
    gtk_container_set_focus_chain(GTK_CONTAINER(w.fixed), chain);
    g_list_free(chain);
    G_GNUC_END_IGNORE_DEPRECATIONS

    // Esc and the close box press IDCANCEL. Enter presses the focused push button, and
    // anywhere else the default one.
    g_signal_connect(w.window, "delete-event",
                     G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
                         static_cast<TemplateDialog*>(self)->OnCommand(IDCANCEL);
                         return TRUE;
                     }),
                     this);
    g_signal_connect(
        w.window, "key-press-event",
        G_CALLBACK(+[](GtkWidget* widget, GdkEventKey* key, gpointer self) -> gboolean {
            auto* dialog = static_cast<TemplateDialog*>(self);
            if (key->keyval == GDK_KEY_Escape) {
                dialog->OnCommand(IDCANCEL);
                return TRUE;
            }
            if (key->keyval == GDK_KEY_Return || key->keyval == GDK_KEY_KP_Enter) {
                GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(widget));
                // Finds the focused control among the known ones; a focused list box never
                // matches, because the map holds its scrolled window.
                for (const auto& [id, control] : dialog->window_->controls) {
                    if (control == focus && GTK_IS_BUTTON(control)) {
                        dialog->OnCommand(id);
                        return TRUE;
                    }
                }
                if (dialog->window_->defaultButton != 0) {
                    dialog->OnCommand(dialog->window_->defaultButton);
                }
                // Enter is consumed even when there is no default button, which is recorded as 0.
                return TRUE;
            }
            // All other keys continue to the focused widget as usual.
            return FALSE;
        }),
        this);

    // The dialog becomes the owner for any dialog opened while it runs, including one opened from
    // OnInitDialog.
    PushOwnerWindow(window);
    const bool focusFirst = OnInitDialog();
    if (focusFirst && !w.tabOrder.empty()) {
        GtkWidget* first = w.tabOrder.front();
        // When the first tab stop is a list box, the focus goes to the list inside its scrolled
        // window.
        if (GTK_IS_SCROLLED_WINDOW(first)) first = gtk_bin_get_child(GTK_BIN(first));
        gtk_widget_grab_focus(first);
    }
    // Applies the colour handlers set during OnInitDialog before the first paint.
    for (const auto& [id, handler] : w.handlers) RedrawControl(id);

    // Deferring to an idle callback means the hook runs from the main loop after the window is
    // mapped, not inside the map signal.
    g_signal_connect(w.window, "map", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                         auto* dialog = static_cast<TemplateDialog*>(self);
                         dialog->window_->automation = g_idle_add(
                             [](gpointer data) {
                                 auto* shown = static_cast<TemplateDialog*>(data);
                                 shown->window_->automation = 0;
                                 if (Automation()) Automation()(*shown);
                                 return G_SOURCE_REMOVE;
                             },
                             dialog);
                     }),
                     this);
    gtk_widget_show_all(w.window);
    // Skips the loop when OnInitDialog already ended the dialog.
    if (!w.ended) {
        w.loop = g_main_loop_new(nullptr, FALSE);
        g_main_loop_run(w.loop);
        g_main_loop_unref(w.loop);
        w.loop = nullptr;
    }
    // Removes a hook that has not yet run, so it cannot fire for a dialog that has been destroyed.
    if (w.automation) g_source_remove(w.automation);
    PopOwnerWindow(window);
    for (const auto& [id, style] : w.colourStyles) g_object_unref(style);
    gtk_widget_destroy(w.window);
    // The result is copied before reset, because the reset destroys w.
    const int result = w.result;
    window_.reset();
    return result;
}

void TemplateDialog::SetDlgItemText(int id, const std::u16string& text) {
    // Ids with no control are ignored, as is any call when no dialog is showing.
    if (!window_ || !window_->controls.count(id)) return;
    GtkWidget* control = window_->controls[id];
    // Only labels and buttons take text; other controls are left unchanged.
    if (GTK_IS_LABEL(control)) gtk_label_set_text(GTK_LABEL(control), ToUtf8(text).c_str());
    if (GTK_IS_BUTTON(control)) gtk_button_set_label(GTK_BUTTON(control), ToUtf8(text).c_str());
}

int TemplateDialog::ListBoxInsertString(int id, int index, const std::u16string& text) {
    if (!window_ || !window_->lists.count(id)) return -1;
    std::vector<std::u16string>& items = window_->listItems[id];
    // An index out of range appends. For example, with 3 items, an index of -1 or 7 becomes 3.
    if (index < 0 || index > static_cast<int>(items.size())) index = static_cast<int>(items.size());
    items.insert(items.begin() + index, text);
    GtkWidget* label = gtk_label_new(ToUtf8(text).c_str());
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    // The row must be shown on its own, because it is added after gtk_widget_show_all has already
    // run.
    gtk_widget_show(label);
    gtk_list_box_insert(GTK_LIST_BOX(window_->lists[id]), label, index);
    return index;
}

void TemplateDialog::SetColourHandler(int id, ColourHandler handler) {
    // A handler set when no dialog is showing is dropped; a later call for the same id replaces
    // the earlier handler.
    if (window_) window_->handlers[id] = std::move(handler);
}

void TemplateDialog::RedrawControl(int id) {
    if (!window_ || !window_->controls.count(id)) return;
    GtkWidget* control = window_->controls[id];
    const auto handler = window_->handlers.find(id);
    // Only labels consult the handler, and always with CTLCOLOR_STATIC.
    if (handler != window_->handlers.end() && GTK_IS_LABEL(control)) {
        DrawingContext context;
        const int brush = handler->second(context, CTLCOLOR_STATIC);
        std::string css = "label {";
        if (context.font) {
            css += " font-family: \"" + ToUtf8(FontFamily(context.font->lfFaceName)) + "\";";
            if (context.font->lfHeight != 0) {
                // The pixel size is the magnitude of lfHeight, so -12 gives "font-size: 12px".
                css += " font-size: " + std::to_string(std::labs(context.font->lfHeight)) + "px;";
            }
            css += " font-weight: " + std::to_string(context.font->lfWeight) + ";";
        }
        if (context.textColour) css += " color: " + CssColour(*context.textColour) + ";";
        // Only WHITE_BRUSH changes the background; any other brush keeps the default background.
        if (brush == WHITE_BRUSH) css += " background-color: white;";
        css += " }";
        GtkCssProvider*& style = window_->colourStyles[id];
        if (style == nullptr) {
            style = gtk_css_provider_new();
            // User priority ranks above the application-priority font rule, so the handler's font
            // overrides the template's.
            gtk_style_context_add_provider(gtk_widget_get_style_context(control),
                                           GTK_STYLE_PROVIDER(style),
                                           GTK_STYLE_PROVIDER_PRIORITY_USER);
        }
        // Reloading replaces the previous rules, so anything a later handler call no longer sets
        // goes back to the defaults.
        gtk_css_provider_load_from_data(style, css.c_str(), -1, nullptr);
    }
    gtk_widget_queue_draw(control);
}

std::u16string TemplateDialog::ControlText(int id) const {
    // List boxes and unknown ids give an empty string.
    if (!window_ || !window_->controls.count(id)) return u"";
    GtkWidget* control = window_->controls.at(id);
    if (GTK_IS_LABEL(control)) return FromUtf8(gtk_label_get_text(GTK_LABEL(control)));
    if (GTK_IS_BUTTON(control)) return FromUtf8(gtk_button_get_label(GTK_BUTTON(control)));
    return u"";
}

std::vector<std::u16string> TemplateDialog::ListBoxItems(int id) const {
    if (!window_ || !window_->listItems.count(id)) return {};
    return window_->listItems.at(id);
}

int TemplateDialog::FocusedControl() const {
    if (!window_) return 0;
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(window_->window));
    for (const auto& [id, control] : window_->controls) {
        // Focus on a list box's inner list reports the list box's id.
        if (control == focus || (window_->lists.count(id) && window_->lists.at(id) == focus)) {
            return id;
        }
    }
    return 0;
}

std::u16string TemplateDialog::AccessibleName(int id) const {
    if (!window_ || !window_->controls.count(id)) return u"";
    // For a list box, the name is read from the inner list, which took its name from the preceding
    // label.
    GtkWidget* control =
        window_->lists.count(id) ? window_->lists.at(id) : window_->controls.at(id);
    const char* name = atk_object_get_name(gtk_widget_get_accessible(control));
    return name ? FromUtf8(name) : u"";
}

int TemplateDialog::ControlFontWeight(int id) const {
    if (!window_ || !window_->controls.count(id)) return 0;
    GtkStyleContext* style = gtk_widget_get_style_context(window_->controls.at(id));
    PangoFontDescription* font = nullptr;
    // Reads the computed font, so a weight set by a colour handler's CSS shows up here.
    gtk_style_context_get(style, gtk_style_context_get_state(style), "font", &font, nullptr);
    if (font == nullptr) return 0;
    const int weight = pango_font_description_get_weight(font);
    pango_font_description_free(font);
    return weight;
}

int TemplateDialog::DefaultButton() const { return window_ ? window_->defaultButton : 0; }

void TemplateDialog::PressButton(int id) {
    if (window_ && window_->controls.count(id) && GTK_IS_BUTTON(window_->controls[id])) {
        // Emits "clicked", which goes through the same Press handler, and so OnCommand, as a real
        // click.
        gtk_button_clicked(GTK_BUTTON(window_->controls[id]));
    }
}

std::vector<int> TemplateDialog::ControlPixels(int id) const {
    if (!window_ || !window_->pixels.count(id)) return {};
    return window_->pixels.at(id);
}

unsigned long TemplateDialog::XWindow() const {
    if (!window_) return 0;
    GdkWindow* surface = gtk_widget_get_window(window_->window);
    // Gives 0 before the window is realized and on a non-X11 display.
    return surface && GDK_IS_X11_WINDOW(surface) ? gdk_x11_window_get_xid(surface) : 0;
}

bool TemplateDialog::SaveScreenshot(const std::string& pngPath) const {
    if (!window_) return false;
    GdkWindow* surface = gtk_widget_get_window(window_->window);
    if (!surface) return false;
    // Captures the dialog's whole window surface at its current size.
    GdkPixbuf* picture = gdk_pixbuf_get_from_window(surface, 0, 0, gdk_window_get_width(surface),
                                                    gdk_window_get_height(surface));
    if (!picture) return false;
    const bool saved = gdk_pixbuf_save(picture, pngPath.c_str(), "png", nullptr, nullptr);
    g_object_unref(picture);
    return saved;
}

void SetTemplateDialogAutomation(std::function<void(TemplateDialog&)> automation) {
    Automation() = std::move(automation);
}

}  // namespace platform
