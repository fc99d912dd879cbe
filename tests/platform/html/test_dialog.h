#pragma once
// A small dialog over the test page: one member of every exchange kind, two click handlers
// and the script bridge, driven by test steps that run once the page has loaded.

#include <functional>
#include <string>
#include <vector>

#include "app/html_script.h"
#include "platform/html/html_dialog.h"
#include "tests/support/dialog_driver.h"

class TestDialog : public platform::HtmlDialog, public CHtmlScript {
  public:
    explicit TestDialog(std::function<void(TestDialog&)> steps);

    // Runs the dialog; the steps end it, or it ends after them with IDOK.
    int Run();

    std::u16string text;
    int number = 0;
    std::u16string later;
    int tick = 0;
    int choice = 0;

    // One line per handled click: the element id and what the page had logged by then.
    std::vector<std::string> handled;

    // Handles the window messages sent to the dialog, when set.
    std::function<platform::LRESULT(unsigned, platform::WPARAM, platform::LPARAM)> onMessage;

    // Runs as the window is torn down, before the host releases the page, when set.
    std::function<void()> onDestroy;

    // The page's log of inline onclick scripts and function calls, emptied by reading.
    std::string TakeLog();

  protected:
    void DoDataExchange(platform::DataExchange& dx) override;
    bool OnInitDialog() override;
    void OnNavigateComplete(const std::u16string& url) override;
    void OnDocumentComplete(const std::u16string& url) override;
    std::span<const platform::HtmlEventEntry> EventTable() const override;
    platform::LRESULT OnMessage(unsigned message, platform::WPARAM wParam,
                                platform::LPARAM lParam) override {
        return onMessage ? onMessage(message, wParam, lParam) : 0;
    }
    void OnDestroy() override {
        if (onDestroy) onDestroy();
        HtmlDialog::OnDestroy();
    }

  private:
    platform::HRESULT OnClick(const platform::ClickedElement& element);

    testing_support::DocumentSteps steps_;
};
