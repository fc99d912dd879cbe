#pragma once
// The grammar of Thunderbird's preference files (prefs.js), as its preference reader accepts
// it:
//
//   file      = statement*
//   statement = ("user_pref" | "pref" | "sticky_pref") "(" string "," value ")" ";"
//   value     = string | "true" | "false" | ("+" | "-")? digits
//
// An integer is a 32-bit signed number; a letter or "_" right after its digits is an error.
// A string is in double or single quotes; raw line breaks may stand in it, and the escapes
// \" \' \\ \n \r \xNN (a raw byte, not 00) and \uNNNN (a UTF-16 unit written as UTF-8, a
// surrogate only as a pair of two escapes, not 0000) are the only ones. Comments are "//" and
// "#" to the end of the line and "/* ... */" (not nested). Space, TAB, VT and FF separate
// tokens; a line ends with LF, CR or CR LF.
//
// The parser keeps where each statement and its value stand in the text, so that a writer
// can change a value and leave every other byte as it was. It stops at the first error:
// unlike Thunderbird, which skips a broken statement and reads on, a file with an error is
// not read at all, so that nothing in it is lost when the file is written back.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace stores::thunderbird {

// A string (its bytes, UTF-8 unless a \xNN escape made it otherwise), an integer or a boolean.
using PrefValue = std::variant<std::string, std::int32_t, bool>;

enum class PrefKind {
    kUser,     // user_pref: the user's value, which wins over the default
    kDefault,  // pref: a default value
    kSticky,   // sticky_pref: a default value that the user's equal value does not clear
};

struct PrefStatement {
    PrefKind kind = PrefKind::kUser;
    std::string name;
    PrefValue value;
    int line = 0;           // the line of its first byte, counted from 1
    std::size_t begin = 0;  // its bytes: from its keyword to its ";"
    std::size_t end = 0;
    std::size_t valueBegin = 0;  // the value's bytes, its sign included
    std::size_t valueEnd = 0;
    std::size_t linesBegin = 0;  // the whole lines it stands on, the last line's end included
    std::size_t linesEnd = 0;
};

struct PrefsSyntaxError {
    int line = 0;
    std::string reason;
};

struct ParsedPrefs {
    std::vector<PrefStatement> statements;  // in the order of the text
    std::optional<PrefsSyntaxError> error;  // the first error; statements then holds nothing
};

// Reads the statements of a file's text. The text is taken as it is: refusing NUL bytes and
// text that is not UTF-8 is the caller's choice (CheckPrefsText).
ParsedPrefs ParsePrefs(std::string_view text);

// Whether the text is UTF-8 without NUL bytes: the error names the line of the first byte
// that is not.
std::optional<PrefsSyntaxError> CheckPrefsText(std::string_view text);

// A value as Thunderbird writes it: a string in double quotes with \\, \", \n and \r
// escaped and every other byte as it is (so non-ASCII text stays UTF-8), an integer in
// decimal, true or false. A string holding a NUL byte cannot be written: nullopt.
std::optional<std::string> PrefLiteral(const PrefValue& value);

}  // namespace stores::thunderbird
