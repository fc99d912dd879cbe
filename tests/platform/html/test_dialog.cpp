/*
 * Implements TestDialog over the test page. It exchanges its five members with page elements in a
 * fixed order and routes clicks on "Target" and "Shared" to OnClick. On each navigation it hands
 * the document's script object to the script bridge. When the document is complete it starts the
 * test's steps, and once they return it ends the dialog with IDOK. A 60-second timer ends a dialog
 * that still runs, recording a test failure.
 */
#include "tests/platform/html/test_dialog.h"

#include <glib.h>
#include <gtest/gtest.h>

#include "platform/text/text.h"

namespace {

constexpr unsigned kTestPage = 900;

// Returning G_SOURCE_REMOVE makes the timer fire at most once.
gboolean GiveUp(gpointer dialog) {
    ADD_FAILURE() << "the dialog did not end in time";
    static_cast<TestDialog*>(dialog)->EndDialog(-1);
    return G_SOURCE_REMOVE;
}

}  // namespace

TestDialog::TestDialog(std::function<void(TestDialog&)> steps)
    : HtmlDialog(0, kTestPage), steps_([this, steps] {
          steps(*this);
          EndDialog(platform::IDOK);
      }) {}

int TestDialog::Run() {
    guint watchdog = g_timeout_add_seconds(60, GiveUp, this);
    int result = DoModal();
    // The timer refers to this dialog, so it is removed before Run returns.
    g_source_remove(watchdog);
    return result;
}

std::string TestDialog::TakeLog() { return RunScript("return takeLog();").value_or("?"); }

// The order matters: a bad integer stops the exchange at number, leaving later, tick and choice as
// they were.
void TestDialog::DoDataExchange(platform::DataExchange& dx) {
    platform::ExchangeElementValue(dx, "text", text);
    platform::ExchangeElementValue(dx, "number", number);
    platform::ExchangeElementValue(dx, "later", later);
    platform::ExchangeCheckBox(dx, "tick", tick);
    platform::ExchangeRadio(dx, "choice", choice);
}

bool TestDialog::OnInitDialog() {
    HtmlDialog::OnInitDialog();
    SetUseHtmlTitle(true);
    return true;
}

// Gives the script bridge the document's script object, so CallScript reaches the page's functions
// by the time the steps run.
void TestDialog::OnNavigateComplete(const std::u16string&) { TakeScriptObject(DocumentScript()); }

void TestDialog::OnDocumentComplete(const std::u16string& url) {
    // The base runs first: the exchange test finds the members already written into the page when
    // the steps start.
    HtmlDialog::OnDocumentComplete(url);
    steps_.Start();
}

std::span<const platform::HtmlEventEntry> TestDialog::EventTable() const {
    // Ids are matched exactly, so near misses such as "target" or "TargetX" reach no handler.
    static const platform::HtmlEventEntry table[] = {
        {"Target", &platform::CallHandler<TestDialog, &TestDialog::OnClick>},
        {"Shared", &platform::CallHandler<TestDialog, &TestDialog::OnClick>},
    };
    return table;
}

platform::HRESULT TestDialog::OnClick(const platform::ClickedElement& element) {
    // The log is read while the click is handled, so the line shows the inline notes that ran
    // before the handler.
    handled.push_back(platform::ToUtf8(element.id) + " after " + TakeLog());
    return platform::S_OK;
}
