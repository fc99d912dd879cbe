#pragma once
// Text as the Outlook Express / Windows Mail account manager takes it: code page 932 in a
// buffer of 128 bytes, so at most 127 bytes, cut on a whole character. As in a C string the
// text ends at a NUL; characters the code page lacks become "?", and some become another
// character ("¥" becomes "\"), so a writer checks a text before it hands it over.

#include <cstddef>
#include <string>
#include <string_view>

inline constexpr std::size_t OE_TEXT_BUFFER_SIZE = 128;

std::string ToOEAccountText(std::u16string_view text);
// Whether ToOEAccountText keeps every character of the text as it is: nothing cut, no
// character lost or turned into another (platform::SurvivesCodePage932).
bool IsWholeOEAccountText(std::u16string_view text);
// Whether what ToOEAccountText keeps is the start of the text as it is: it may be cut, but
// no character is lost or turned into another.
bool IsFaithfulOEAccountText(std::u16string_view text);
// The account manager's text is code page 932 whatever the C runtime's locale, and it is
// taken whole, however long.
std::u16string FromOEAccountText(std::string_view bytes);
