#pragma once
// Text conversions at the program's edges. Inside, text is UTF-16 (std::u16string), as on
// Windows; GTK and WebKit want UTF-8; sockets, the mail programs' account manager and the
// lookup key want the Japanese code page 932, which is also the system's ANSI code page.

#include <string>
#include <string_view>

namespace platform {

std::string ToUtf8(std::u16string_view text);
// Invalid UTF-8 sequences become U+FFFD.
std::u16string FromUtf8(std::string_view text);

// Code page 932 (Shift_JIS as Windows extends it). Characters the code page lacks
// become "?", as WideCharToMultiByte does with its default character.
std::string ToCodePage932(std::u16string_view text);
// Like ToCodePage932, but the result holds at most maxBytes bytes and never ends in the
// first half of a double-byte character: the text is cut on a whole character.
std::string ToCodePage932(std::u16string_view text, std::size_t maxBytes);
// Bytes that are not valid code page 932 become U+FFFD.
std::u16string FromCodePage932(std::string_view bytes);

// The system's ANSI code page is 932.
inline std::string ToAnsiCodePage(std::u16string_view text) { return ToCodePage932(text); }
inline std::u16string FromAnsiCodePage(std::string_view bytes) { return FromCodePage932(bytes); }

}  // namespace platform
