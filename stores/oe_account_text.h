#pragma once
// Text as the Outlook Express / Windows Mail account manager takes it: code page 932 in a
// buffer of 128 bytes, so at most 127 bytes, cut on a whole character. As in a C string the
// text ends at a NUL, and characters the code page lacks become "?".

#include <cstddef>
#include <string>
#include <string_view>

inline constexpr std::size_t OE_TEXT_BUFFER_SIZE = 128;

std::string ToOEAccountText(std::u16string_view text);
// Whether ToOEAccountText keeps every character of the text.
bool IsWholeOEAccountText(std::u16string_view text);
// The account manager's text is code page 932 whatever the C runtime's locale, and it is
// taken whole, however long.
std::u16string FromOEAccountText(std::string_view bytes);
