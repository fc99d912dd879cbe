/*
 * Converts account text to code page 932 and back. It ends the text at the first NUL and keeps it
 * within 127 bytes, and it checks whether the conversion keeps a text whole or keeps an unchanged
 * start.
 */
#include "stores/outlook_express/oe_account_text.h"

#include "platform/text/text.h"

namespace {

std::u16string_view UpToNul(std::u16string_view text) { return text.substr(0, text.find(u'\0')); }

}  // namespace

std::string ToOEAccountText(std::u16string_view text) {
    return platform::ToCodePage932(UpToNul(text), OE_TEXT_BUFFER_SIZE - 1);
}

bool IsWholeOEAccountText(std::u16string_view text) {
    // A NUL inside the text would end it early, so such a text is not whole.
    return UpToNul(text) == text && platform::SurvivesCodePage932(text) &&
           platform::ToCodePage932(text).size() < OE_TEXT_BUFFER_SIZE;
}

bool IsFaithfulOEAccountText(std::u16string_view text) {
    return text.starts_with(FromOEAccountText(ToOEAccountText(text)));
}

std::u16string FromOEAccountText(std::string_view bytes) {
    return platform::FromCodePage932(bytes);
}
