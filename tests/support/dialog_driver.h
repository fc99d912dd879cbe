#pragma once
// Helpers that drive a dialog from inside its own modal loop, as a person at the screen
// would: wait for the page, click elements, answer message boxes.

#include <gtk/gtk.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/html/html_dialog.h"
#include "platform/windows/message_box.h"
#include "tests/support/pump_until.h"

namespace testing_support {

// Clicks the index-th element with the id, the way a mouse click would reach it. A missing
// element fails the test; the result says whether there was one.
bool Click(platform::HtmlDialog& dialog, const std::string& id, int index = 0);

// The message boxes that are on the screen now.
std::vector<GtkWindow*> ShownMessageBoxes();
// Gives every message box on the screen the answer, as a click on its button would.
void AnswerShownMessageBoxes(int button);

// Ends the process with a failure that names `what` if it still runs after `limit`: a hang
// that the test's own loops cannot leave. Returns the timer, for g_source_remove once the
// test is past the place where it could hang.
unsigned FailIfStillRunningAfter(std::chrono::seconds limit, const char* what);

// Records every message box and answers it from a queue of answers (IDOK when empty).
class MessageBoxRecorder {
  public:
    MessageBoxRecorder();
    ~MessageBoxRecorder();
    void Answer(int button) { answers_.push_back(button); }
    const std::vector<platform::MessageBoxInfo>& Shown() const { return shown_; }

  private:
    std::vector<platform::MessageBoxInfo> shown_;
    std::vector<int> answers_;
};

// Runs `steps` once the dialog's document is complete, then ends the dialog if the steps
// have not. Mix it into a dialog class by calling Start from OnDocumentComplete.
class DocumentSteps {
  public:
    explicit DocumentSteps(std::function<void()> steps) : steps_(std::move(steps)) {}
    void Start();
    bool Ran() const { return ran_; }

  private:
    static int Run(void* self);
    std::function<void()> steps_;
    bool started_ = false;
    bool ran_ = false;
};

}  // namespace testing_support
