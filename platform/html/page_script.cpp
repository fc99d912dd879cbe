#include "platform/html/page_script.h"

#include <algorithm>
#include <cstdio>

#include "platform/html/sync_script.h"
#include "platform/text/text.h"

namespace platform {
namespace {

// Answers whether a global name exists, and whether it is a function.
constexpr const char* kLookUp = "return [name in window, typeof window[name] === 'function'];";

// Calls a global function with the arguments as they are; they travel as data and are
// never part of the script text.
constexpr const char* kInvoke = R"(
    const f = window[name];
    if (typeof f !== 'function') return [false];
    const value = f.apply(window, JSON.parse(args));
    return [true, typeof value === 'string' ? value : null];
)";

// The length of a string in the JSON text below: its UTF-8 bytes and escapes, and its quotes.
std::size_t JsonStringLength(std::u16string_view s) {
    std::size_t length = 2;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char16_t c = s[i];
        if (c == u'"' || c == u'\\') {
            length += 2;
        } else if (c < 0x20) {
            length += 6;
        } else if (c < 0x80) {
            length += 1;
        } else if (c < 0x800) {
            length += 2;
        } else if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 &&
                   s[i + 1] <= 0xDFFF) {
            length += 4;
            ++i;
        } else {
            length += 3;  // an unpaired surrogate too, as U+FFFD
        }
    }
    return length;
}

// The engine takes single strings as call variables but no arrays, so the arguments travel
// as one JSON array of strings. It is made in UTF-8 straight away, in room of its exact size,
// the characters that need no escape converted in pieces, so that a long argument is not
// held once more as UTF-16 nor in room to spare.
std::string JsonStringArray(const std::vector<std::u16string>& strings) {
    std::size_t length = 2 + (strings.empty() ? 0 : strings.size() - 1);
    for (const std::u16string& s : strings) length += JsonStringLength(s);
    std::string json = "[";
    json.reserve(length);
    for (const std::u16string& s : strings) {
        if (json.size() > 1) json += ',';
        json += '"';
        std::size_t from = 0;  // the first character not yet in `json`
        const auto takeUpTo = [&](std::size_t to) {
            while (from < to) {
                // A piece never ends between the two halves of a surrogate pair.
                std::size_t end = std::min(to, from + 65536);
                if (end < to && s[end - 1] >= 0xD800 && s[end - 1] <= 0xDBFF) ++end;
                json += ToUtf8(std::u16string_view(s).substr(from, end - from));
                from = end;
            }
        };
        for (std::size_t i = 0; i < s.size(); ++i) {
            const char16_t c = s[i];
            if (c != u'"' && c != u'\\' && c >= 0x20) continue;
            takeUpTo(i);
            if (c < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
                json += escaped;
            } else {
                json += '\\';
                json += static_cast<char>(c);
            }
            from = i + 1;
        }
        takeUpTo(s.size());
        json += '"';
    }
    json += ']';
    return json;
}

// Element `index` of an array value, or nullptr.
JSCValue* ArrayElement(const ScriptOutcome& outcome, unsigned index) {
    if (!outcome.ok || !outcome.value || !jsc_value_is_array(outcome.value)) return nullptr;
    return jsc_value_object_get_property_at_index(outcome.value, index);
}

bool ElementIsTrue(const ScriptOutcome& outcome, unsigned index) {
    JSCValue* element = ArrayElement(outcome, index);
    if (!element) return false;
    bool result = jsc_value_is_boolean(element) && jsc_value_to_boolean(element);
    g_object_unref(element);
    return result;
}

}  // namespace

PageScript::PageScript(std::weak_ptr<SyncScriptRunner> runner) : runner_(std::move(runner)) {}

HRESULT PageScript::GetIDsOfNames(const std::u16string& name, long* dispatchId) {
    std::shared_ptr<SyncScriptRunner> runner = runner_.lock();
    if (!runner) return RPC_E_DISCONNECTED;
    GVariantDict arguments;
    g_variant_dict_init(&arguments, nullptr);
    g_variant_dict_insert(&arguments, "name", "s", ToUtf8(name).c_str());
    ScriptOutcome outcome = runner->Call(kLookUp, g_variant_dict_end(&arguments));
    if (!outcome.ok) return E_FAIL;
    if (!ElementIsTrue(outcome, 0)) return DISP_E_UNKNOWNNAME;
    auto known = std::find(names_.begin(), names_.end(), name);
    if (known == names_.end()) known = names_.insert(names_.end(), name);
    *dispatchId = static_cast<long>(known - names_.begin()) + 1;
    return S_OK;
}

HRESULT PageScript::Invoke(long dispatchId, std::vector<std::u16string> arguments,
                           ScriptValue* result) {
    if (dispatchId < 1 || dispatchId > static_cast<long>(names_.size())) {
        return DISP_E_MEMBERNOTFOUND;
    }
    std::shared_ptr<SyncScriptRunner> runner = runner_.lock();
    if (!runner) return RPC_E_DISCONNECTED;
    GVariantDict variables;
    g_variant_dict_init(&variables, nullptr);
    g_variant_dict_insert(&variables, "name", "s", ToUtf8(names_[dispatchId - 1]).c_str());
    g_variant_dict_insert(&variables, "args", "s", JsonStringArray(arguments).c_str());
    // A long argument, such as a large store's account list, is not held a second time
    // while the page takes it.
    arguments = {};
    ScriptOutcome outcome = runner->Call(kInvoke, g_variant_dict_end(&variables));
    if (!outcome.ok) return outcome.exception ? DISP_E_EXCEPTION : E_FAIL;
    if (!ElementIsTrue(outcome, 0)) return DISP_E_MEMBERNOTFOUND;
    if (result) {
        result->reset();
        if (JSCValue* value = ArrayElement(outcome, 1)) {
            if (jsc_value_is_string(value)) {
                char* text = jsc_value_to_string(value);
                *result = FromUtf8(text ? text : "");
                g_free(text);
            }
            g_object_unref(value);
        }
    }
    return S_OK;
}

}  // namespace platform
