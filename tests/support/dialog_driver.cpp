/*
 * Test helpers that act on a dialog while its modal loop runs. They find the visible GTK message
 * dialogs among the toplevels and send them a response, and they arm a GLib timer that ends the
 * process if a test hangs. They click page elements through the dialog's script runner, install a
 * message-box hook that records each box and pops a queued answer, and defer a step function to an
 * idle callback. The timer and idle callbacks fire only while some GLib main loop is being pumped.
 */
#include "tests/support/dialog_driver.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace testing_support {

std::vector<GtkWindow*> ShownMessageBoxes() {
    std::vector<GtkWindow*> boxes;
    // gtk_window_list_toplevels gives a new list whose windows carry no added reference, so only
    // the list is freed below.
    GList* windows = gtk_window_list_toplevels();
    for (GList* item = windows; item; item = item->next) {
        if (GTK_IS_MESSAGE_DIALOG(item->data) && gtk_widget_get_visible(GTK_WIDGET(item->data))) {
            boxes.push_back(GTK_WINDOW(item->data));
        }
    }
    g_list_free(windows);
    return boxes;
}

void AnswerShownMessageBoxes(int button) {
    // The list is taken once, before any response, so a box that a response opens is not answered
    // by the same call.
    for (GtkWindow* box : ShownMessageBoxes()) gtk_dialog_response(GTK_DIALOG(box), button);
}

unsigned FailIfStillRunningAfter(std::chrono::seconds limit, const char* what) {
    // The copy of `what` is the source's data, and g_free releases it when the source is removed.
    // The callback never returns, so an expired timer ends the process with status 1 instead of
    // going back to the loop.
    return g_timeout_add_seconds_full(
        G_PRIORITY_DEFAULT, static_cast<guint>(limit.count()),
        [](gpointer what) -> gboolean {
            std::fprintf(stderr, "FAILED: %s\n", static_cast<const char*>(what));
            std::fflush(stderr);
            // _Exit runs no atexit handlers and flushes no streams, hence the explicit fflush
            // before it.
            std::_Exit(1);
        },
        g_strdup(what), g_free);
}

bool Click(platform::HtmlDialog& dialog, const std::string& id, int index) {
    // The script compares ids with === across all elements that have one, so duplicate ids are
    // told apart by index: index 1 picks the second element whose id equals `id`.
    const std::string body =
        "const all = Array.from(document.querySelectorAll('[id]'))"
        ".filter(e => e.id === " +
        std::string("'") + id + "'); const e = all[" + std::to_string(index) +
        "]; if (!e) return 'missing'; e.click(); return 'clicked';";
    const std::optional<std::string> result = dialog.RunScript(body.c_str());
    // An empty optional, when the script failed, is unequal to "clicked" and so reaches the
    // failure.
    if (result == "clicked") return true;
    ADD_FAILURE() << "no element #" << index << " with the id " << id << " to click ("
                  << result.value_or("script failed") << ")";
    return false;
}

MessageBoxRecorder::MessageBoxRecorder() {
    // The hook answers each box in place of showing it. The lambda captures this, so the hook must
    // not outlive the recorder, which is why the destructor removes it.
    platform::SetMessageBoxAutomation(
        [this](const platform::MessageBoxInfo& info) -> std::optional<int> {
            shown_.push_back(info);
            if (answers_.empty()) return platform::IDOK;
            int answer = answers_.front();
            // Answers are used first in, first out: Answer(a) then Answer(b) gives the first box
            // a, the second b, and every later box IDOK.
            answers_.erase(answers_.begin());
            return answer;
        });
}

MessageBoxRecorder::~MessageBoxRecorder() { platform::SetMessageBoxAutomation(nullptr); }

void DocumentSteps::Start() {
    // Start may be called on every document completion; only the first call schedules the steps.
    if (started_) return;
    started_ = true;
    g_idle_add(reinterpret_cast<GSourceFunc>(Run), this);
}

// Runs once from the idle source, which G_SOURCE_REMOVE then drops. ran_ is set only after steps_
// returns, so Ran stays false while the steps are still inside a nested loop.
int DocumentSteps::Run(void* self) {
    auto* steps = static_cast<DocumentSteps*>(self);
    steps->steps_();
    steps->ran_ = true;
    return G_SOURCE_REMOVE;
}

}  // namespace testing_support
