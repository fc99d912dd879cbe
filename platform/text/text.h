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
// FromUtf8, appended to `out`.
void AppendFromUtf8(std::u16string& out, std::string_view text);

// Code page 932 (Shift_JIS as Windows extends it). Characters the code page lacks
// become "?", as WideCharToMultiByte does with its default character.
std::string ToCodePage932(std::u16string_view text);
// Like ToCodePage932, but the result holds at most maxBytes bytes and never ends in the
// first half of a double-byte character: the text is cut on a whole character.
std::string ToCodePage932(std::u16string_view text, std::size_t maxBytes);
// Bytes that are not valid code page 932 become U+FFFD.
std::u16string FromCodePage932(std::string_view bytes);
// Whether the text comes back from code page 932 as it went in. A character the code page
// lacks comes back as "?", and some come back as another character: U+00A5 as "\", U+203E
// as "~", U+2212 as U+FF0D, U+2014 as U+2015, U+00A2 as U+FFE0. A value that fails this
// test must not be stored or sent where code page 932 is kept, since it would silently
// become other text.
bool SurvivesCodePage932(std::u16string_view text);
// The conversion to code page 932 under the same rule: false, and no use for `bytes`, when
// the text would not come back as it went in.
bool ToCodePage932Exactly(std::u16string_view text, std::string& bytes);

// The system's ANSI code page is 932.
inline std::string ToAnsiCodePage(std::u16string_view text) { return ToCodePage932(text); }
inline std::u16string FromAnsiCodePage(std::string_view bytes) { return FromCodePage932(bytes); }

}  // namespace platform
