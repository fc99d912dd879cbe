#include "stores/oe_account_text.h"

#include <algorithm>

#include "platform/text/text.h"

namespace {

std::u16string_view UpToNul(std::u16string_view text) { return text.substr(0, text.find(u'\0')); }

}  // namespace

std::string ToOEAccountText(std::u16string_view text) {
    return platform::ToCodePage932(UpToNul(text), OE_TEXT_BUFFER_SIZE - 1);
}

bool IsWholeOEAccountText(std::u16string_view text) {
    if (UpToNul(text) != text) return false;
    const std::string converted = platform::ToCodePage932(text);
    // A character the code page lacks is the only source of a "?" the text did not have.
    return converted.size() < OE_TEXT_BUFFER_SIZE &&
           std::ranges::count(converted, '?') == std::ranges::count(text, u'?');
}

std::u16string FromOEAccountText(std::string_view bytes) {
    return platform::FromCodePage932(bytes);
}
