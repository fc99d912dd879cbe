/*
 * Runs the page's script functions through the document's script object. The function name is
 * first resolved to a dispatch id, then invoked with the string arguments. A failure at either
 * step shows an error box with a fixed text for its code and returns false. The object is replaced
 * each time a loaded document hands one over; until one arrives, every call fails with the pointer
 * text.
 */
#include "app/html_script.h"

#include <utility>

#include "platform/html/page_script.h"
#include "platform/windows/application.h"
#include "platform/windows/message_box.h"

namespace {

// The system's texts, in its default language, for the codes a script call can fail with.
const std::pair<platform::HRESULT, const char16_t*> kSystemTexts[] = {
    {platform::DISP_E_UNKNOWNNAME, u"名前が見つかりません。\r\n"},
    {platform::DISP_E_MEMBERNOTFOUND, u"メンバーが見つかりません。\r\n"},
    {platform::DISP_E_EXCEPTION, u"例外が発生しました。\r\n"},
    {platform::E_FAIL, u"エラーを特定できません\r\n"},
    {platform::E_POINTER, u"無効なポインターです\r\n"},
    {platform::RPC_E_DISCONNECTED, u"起動されたオブジェクトはクライアントから切断されました。\r\n"},
};

}  // namespace

// Same as calling the other overload with an empty argument list.
bool CHtmlScript::CallScript(const std::u16string& name, std::u16string* result) {
    return CallScript(name, {}, result);
}

bool CHtmlScript::CallScript(const std::u16string& name, std::vector<std::u16string> args,
                             std::u16string* result) {
    if (!script) {
        ReportScriptError(GetErrorText(platform::E_POINTER));
        return false;
    }
    long dispatchId = 0;
    platform::HRESULT hr = script->GetIDsOfNames(name, &dispatchId);
    if (platform::Failed(hr)) {
        ReportScriptError(GetErrorText(hr));
        return false;
    }
    platform::ScriptValue returned;
    hr = script->Invoke(dispatchId, std::move(args), &returned);
    if (platform::Failed(hr)) {
        ReportScriptError(GetErrorText(hr));
        return false;
    }
    // A function that returns nothing gives an empty string, so a caller that asked for a result
    // gets one after any successful call.
    if (result) *result = returned.value_or(u"");
    return true;
}

std::u16string CHtmlScript::GetErrorText(platform::HRESULT code) {
    // Linear search of the six known codes; any code not in the table gets the fixed fallback
    // text.
    for (const auto& [known, text] : kSystemTexts) {
        if (known == code) return text;
    }
    return u"FormatMessage Netive Error";
}

void CHtmlScript::ReportScriptError(const std::u16string& text) {
    platform::AppMessageBox(text, platform::MB_OK | platform::MB_ICONERROR);
}

void CHtmlScript::TakeScriptObject(std::shared_ptr<platform::PageScript> documentScript) {
    if (!documentScript) {
        ReportScriptError(u"NULL pointer");
        return;
    }
    script = std::move(documentScript);
}

std::u16string HtmlText(std::u16string_view text) {
    std::u16string markup;
    // Only a lower bound: every entity makes the markup longer than the text.
    markup.reserve(text.size());
    // Only &, < and > are replaced, and every other character, quotes included, is copied
    // unchanged; "a<b&c" becomes "a&lt;b&amp;c".
    for (char16_t c : text) {
        if (c == u'&') {
            markup += u"&amp;";
        } else if (c == u'<') {
            markup += u"&lt;";
        } else if (c == u'>') {
            markup += u"&gt;";
        } else {
            markup += c;
        }
    }
    return markup;
}
