#pragma once
// The page document's script object: the global functions of the page, looked up by name
// and called with string arguments, the way automation reaches a document's script. The
// dialog host hands out one object per loaded document; a holder keeps it alive with a
// counted reference (shared_ptr). Once the page is gone, calls fail with
// RPC_E_DISCONNECTED.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/hresult.h"

namespace platform {

class SyncScriptRunner;

// What a script function returned: a string, or something else (nothing, a number, an
// object), which has no text.
using ScriptValue = std::optional<std::u16string>;

class PageScript {
  public:
    explicit PageScript(std::weak_ptr<SyncScriptRunner> runner);

    // Finds a global name of the page; DISP_E_UNKNOWNNAME when the page defines none.
    HRESULT GetIDsOfNames(const std::u16string& name, long* dispatchId);
    // Calls the function behind a dispatch id. A function that throws gives
    // DISP_E_EXCEPTION; a name that is not a function gives DISP_E_MEMBERNOTFOUND. The
    // arguments are let go of once they are on their way, before the page takes them.
    HRESULT Invoke(long dispatchId, std::vector<std::u16string> arguments, ScriptValue* result);

  private:
    std::weak_ptr<SyncScriptRunner> runner_;
    std::vector<std::u16string> names_;  // dispatch id = index + 1
};

}  // namespace platform
