/*
 * Implements the exchange calls by running short JavaScript bodies through the dialog's
 * synchronous script runner. Each body receives the element id and, when writing, the value as
 * script variables. Each call returns at once if an earlier call failed; otherwise it writes the
 * member into the page or reads the element back into the member. Values travel as strings:
 * numbers in decimal, checkboxes as "1" or "0", and radio groups as an index.
 */
#include "platform/html/data_exchange.h"

#include <climits>

#include "platform/html/sync_script.h"
#include "platform/text/text.h"
#include "platform/windows/application.h"
#include "platform/windows/message_box.h"

namespace platform {
namespace {

// All elements of the page that carry the id, in document order.
constexpr const char* kElements =
    "const all = Array.from(document.querySelectorAll('[id]')).filter(e => e.id === id);";

// A missing element yields null, and an element without a value reads as empty text.
constexpr const char* kReadValue = R"(
    const e = document.getElementById(id);
    if (!e) return null;
    return e.value === undefined || e.value === null ? '' : String(e.value);
)";
constexpr const char* kWriteValue = R"(
    const e = document.getElementById(id);
    if (e) e.value = value;
    return true;
)";
constexpr const char* kReadChecked = R"(
    const e = document.getElementById(id);
    return e ? (e.checked ? '1' : '0') : null;
)";
// Any value other than "0" ticks the box.
constexpr const char* kWriteChecked = R"(
    const e = document.getElementById(id);
    if (e) e.checked = value !== '0';
    return true;
)";

// Builds the variables that the script bodies see: id always, and value only when writing.
GVariant* Variables(const char* id, const std::string* value) {
    GVariantDict dict;
    g_variant_dict_init(&dict, nullptr);
    g_variant_dict_insert(&dict, "id", "s", id);
    if (value) g_variant_dict_insert(&dict, "value", "s", value->c_str());
    return g_variant_dict_end(&dict);
}

std::optional<std::string> Read(DataExchange& dx, const char* body, const char* id) {
    return dx.Runner().Call(body, Variables(id, nullptr)).String();
}

void Write(DataExchange& dx, const char* body, const char* id, const std::string& value) {
    dx.Runner().Call(body, Variables(id, &value));
}

// Prefixes the id query, so the action can use all, the elements that share the id in document
// order. getElementById would find only the first of them.
std::string RadioScript(const char* action) { return std::string(kElements) + action; }

}  // namespace

bool ParseDecimalInteger(const std::u16string& text, int* value) {
    // Blanks are the space and the characters from tab through carriage return.
    auto blank = [](char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); };
    std::size_t i = 0;
    while (i < text.size() && blank(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
    std::size_t digitsStart = i;
    long long number = 0;
    while (i < text.size() && text[i] >= u'0' && text[i] <= u'9') {
        number = number * 10 + (text[i++] - u'0');
        // Stopping just above INT_MAX keeps the sum from overflowing and still lets -2147483648
        // through: its digits reach INT_MAX + 1, and negated that is INT_MIN. 2147483648 without a
        // minus passes this check but fails the range check below.
        if (number > static_cast<long long>(INT_MAX) + 1) return false;
    }
    // Empty text, or a sign or blanks with no digits, is rejected.
    if (i == digitsStart) return false;
    while (i < text.size() && blank(text[i])) ++i;
    if (i != text.size()) return false;
    if (negative) number = -number;
    if (number > INT_MAX || number < INT_MIN) return false;
    *value = static_cast<int>(number);
    return true;
}

void ExchangeElementValue(DataExchange& dx, const char* id, std::u16string& value) {
    if (dx.Failed()) return;
    if (!dx.SaveAndValidate()) return Write(dx, kWriteValue, id, ToUtf8(value));
    if (std::optional<std::string> text = Read(dx, kReadValue, id)) value = FromUtf8(*text);
}

void ExchangeElementValue(DataExchange& dx, const char* id, int& value) {
    if (dx.Failed()) return;
    if (!dx.SaveAndValidate()) return Write(dx, kWriteValue, id, std::to_string(value));
    std::optional<std::string> text = Read(dx, kReadValue, id);
    if (!text) return;
    // On failure the member keeps its previous value, since ParseDecimalInteger writes only on
    // success.
    if (!ParseDecimalInteger(FromUtf8(*text), &value)) {
        AppMessageBox(u"Please enter an integer.", MB_OK);
        dx.Fail();
    }
}

void ExchangeCheckBox(DataExchange& dx, const char* id, int& value) {
    if (dx.Failed()) return;
    if (!dx.SaveAndValidate()) return Write(dx, kWriteChecked, id, value ? "1" : "0");
    // Only "1" sets the member to 1; "0" sets it to 0.
    if (std::optional<std::string> text = Read(dx, kReadChecked, id)) value = *text == "1";
}

void ExchangeRadio(DataExchange& dx, const char* id, int& value) {
    if (dx.Failed()) return;
    if (!dx.SaveAndValidate()) {
        // Element i is checked exactly when i equals value, so -1 or an index past the group
        // unchecks all of them.
        std::string body = RadioScript(
            "all.forEach((e, i) => { e.checked = i === Number(value); }); return true;");
        return Write(dx, body.c_str(), id, std::to_string(value));
    }
    std::string body = RadioScript("return String(all.findIndex(e => e.checked));");
    // findIndex gives -1 when no element is checked.
    if (std::optional<std::string> text = Read(dx, body.c_str(), id)) value = std::stoi(*text);
}

}  // namespace platform
