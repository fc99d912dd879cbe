#pragma once
// The real wizard dialog over its real page, with test steps that run once the page has
// loaded, and short ways to read and change the page.

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "app/kelmora_dlg.h"
#include "app/linux_mailer.h"
#include "tests/support/dialog_driver.h"

class WizardUnderTest : public CKelmoraDlg {
  public:
    // What DoModal returns when the steps ran out before anything ended the dialog.
    static constexpr int kStepsEnded = -1;

    explicit WizardUnderTest(std::function<void(WizardUnderTest&)> steps,
                             std::unique_ptr<LinuxMailer> mailer = nullptr)
        : CKelmoraDlg(std::move(mailer)), steps_([this, steps] {
              steps(*this);
              EndDialog(kStepsEnded);
          }) {}

    // The value of a script expression, as text.
    std::string Page(const std::string& expression) {
        return RunScript(("return String(" + expression + ");").c_str()).value_or("<none>");
    }
    // Runs statements in the page; false when they failed.
    bool Do(const std::string& statements) {
        return RunScript((statements + "\nreturn 'done';").c_str()) == "done";
    }
    // Makes the page's server table name `host` as the plain POP3, IMAP and SMTP server of
    // every address, the secure ones as they are; false when the script failed.
    bool UsePlainServersAt(const std::string& host) {
        const std::string quoted = "'" + host + "'";
        return Do(
            "const table = getServerParam; getServerParam = a => Object.assign(table(a), "
            "{popserver: " +
            quoted + ", imapserver: " + quoted + ", smtpserver: " + quoted + "});");
    }
    // Types the input screen's fields and runs the page's own check, as "次へ" does before
    // the dialog's server check; true when the page's check passed.
    bool TypeForm(const std::string& address, const std::string& password,
                  const std::string& name) {
        return Do("document.getElementById('email').value = " + Quoted(address) +
                  "; document.getElementById('pw_show').value = " + Quoted(password) +
                  "; document.getElementById('displayname').value = " + Quoted(name) +
                  "; checkValue();") &&
               Page("document.getElementById('formchecker').value") == "0";
    }
    bool StillShown() { return Page("1") == "1"; }
    // Starts a server check without its worker, for tests that send its outcome themselves.
    using CKelmoraDlg::BeginServerCheck;
    // The id of the screen block that is showing.
    std::string Screen() {
        return Page(
            "['page1','page2','page3','page4','page5','page_error'].filter("
            "id => getComputedStyle(document.getElementById(id)).display != 'none').join()");
    }
    // Waits until the screen block `screen` shows; false when it did not within `limit`.
    bool Shows(const std::string& screen,
               std::chrono::milliseconds limit = std::chrono::seconds(25)) {
        return testing_support::PumpUntil([&] { return Screen() == screen; }, limit);
    }

    // Whether the dialog was cancelled by a key or the close box.
    bool Cancelled() const { return cancelled_; }
    // How many window messages have reached the dialog, counted as each arrives, before the
    // dialog handles it.
    int MessagesArrived() const { return messagesArrived_; }

    // The text as a script string literal.
    static std::string Quoted(const std::string& text) {
        std::string quoted = "'";
        for (char c : text) {
            if (c == '\'' || c == '\\') quoted += '\\';
            quoted += c;
        }
        return quoted + "'";
    }

  protected:
    void OnDocumentComplete(const std::u16string& url) override {
        CKelmoraDlg::OnDocumentComplete(url);
        steps_.Start();
    }
    void OnCancel() override {
        cancelled_ = true;
        CKelmoraDlg::OnCancel();
    }
    platform::LRESULT OnMessage(unsigned message, platform::WPARAM wParam,
                                platform::LPARAM lParam) override {
        ++messagesArrived_;
        return CKelmoraDlg::OnMessage(message, wParam, lParam);
    }

  private:
    testing_support::DocumentSteps steps_;
    bool cancelled_ = false;
    int messagesArrived_ = 0;
};
