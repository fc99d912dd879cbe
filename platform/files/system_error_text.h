#pragma once
// The system's error numbers in words for the customer, who reads Japanese: the reason a
// file could not be read or written, with the number's own name (EACCES, ENOSPC, ...)
// behind it for the provider's support.

#include <string>

namespace platform {

// "アクセスが許可されていません（EACCES）"; an unknown number as "エラー番号 N".
std::string SystemErrorText(int error);

// "<file>: <why>", the form in which every reason about a file names the file first.
std::string AboutFile(const std::string& file, const std::string& why);

}  // namespace platform
