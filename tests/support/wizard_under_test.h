#pragma once
// The real wizard dialog over its real page, with test steps that run once the page has
// loaded, and short ways to read and change the page.

#include <functional>
#include <string>

#include "app/kelmora_dlg.h"
#include "tests/support/dialog_driver.h"

class WizardUnderTest : public CKelmoraDlg {
  public:
    explicit WizardUnderTest(std::function<void(WizardUnderTest&)> steps)
        : steps_([this, steps] {
              steps(*this);
              EndDialog(platform::IDOK);
          }) {}

    // The value of a script expression, as text.
    std::string Page(const std::string& expression) {
        return RunScript(("return String(" + expression + ");").c_str()).value_or("<none>");
    }
    // Runs statements in the page.
    void Do(const std::string& statements) { RunScript((statements + "\nreturn 'done';").c_str()); }
    bool StillShown() { return Page("1") == "1"; }
    // The id of the screen block that is showing.
    std::string Screen() {
        return Page(
            "['page1','page2','page3','page4','page5','page_error'].filter("
            "id => getComputedStyle(document.getElementById(id)).display != 'none').join()");
    }

    // Whether the dialog was cancelled by a key or the close box.
    bool Cancelled() const { return cancelled_; }

  protected:
    void OnDocumentComplete(const std::u16string& url) override {
        CKelmoraDlg::OnDocumentComplete(url);
        steps_.Start();
    }
    void OnCancel() override {
        cancelled_ = true;
        CKelmoraDlg::OnCancel();
    }

  private:
    testing_support::DocumentSteps steps_;
    bool cancelled_ = false;
};
