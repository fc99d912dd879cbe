#pragma once
// Registry names: how they compare, and which key paths are allowed. A key is named by its
// path below the hive's root: names joined by backslashes, "" for the root itself. Key and
// value names match without regard to case, as on Windows.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The form in which Windows compares registry names: each character in upper case.
std::u16string UpperCaseName(std::u16string_view name);
// Whether two names are the same name: equal in upper case.
bool SameName(std::u16string_view a, std::u16string_view b);

// Keys nest at most this deep, and a key's name has at most this many characters, as on
// Windows.
inline constexpr std::size_t kMaxKeyDepth = 512;
inline constexpr std::size_t kMaxKeyNameLength = 255;

// Why `path` cannot name a key, or nothing when it can: each name 1 to 255 characters with
// no backslash, no control character and no ']' (it would end the key's line in the hive's
// file), and at most 512 names.
std::optional<std::string> KeyPathProblem(std::u16string_view path);

}  // namespace platform
