#pragma once
// Calls the page's script functions by name with string arguments. Every failure is shown
// to the customer in an error box where it happens, and reported to the caller as false.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/hresult.h"

namespace platform {
class PageScript;
}

// `text` as markup that shows it as it is, for page functions that take markup.
std::u16string HtmlText(std::u16string_view text);

class CHtmlScript {
  public:
    bool CallScript(const std::u16string& name, std::vector<std::u16string> args,
                    std::u16string* result = nullptr);
    bool CallScript(const std::u16string& name, std::u16string* result = nullptr);

    // The system's text for a failure code, or "FormatMessage Netive Error".
    static std::u16string GetErrorText(platform::HRESULT code);
    static void ReportScriptError(const std::u16string& text);

  protected:
    // Takes hold of a newly loaded document's script object; none is reported as an error
    // and keeps the object held before.
    void TakeScriptObject(std::shared_ptr<platform::PageScript> documentScript);

  private:
    std::shared_ptr<platform::PageScript> script;
};
