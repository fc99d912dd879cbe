#pragma once
// Starting a program file by its Windows path, as ShellExecuteW does with the verb "open".
// A Windows program receives its parameters as one command line and splits it itself; the
// program started here receives the parameters as they are, as its one argument (none when
// they are empty), and the caller does not wait for it.

#include <cstdint>

namespace platform {

inline constexpr int SW_SHOW = 5;

// Results of 32 or less are errors.
inline constexpr std::intptr_t SE_ERR_FNF = 2;           // no such program file
inline constexpr std::intptr_t SE_ERR_ACCESSDENIED = 5;  // the file cannot be started
inline constexpr std::intptr_t SE_ERR_NOASSOC = 31;      // a verb other than "open"

// `window`, `directory` (null: the caller's) and `show` are taken as Windows takes them;
// the stand-in programs show their windows as they like. Returns a value above 32 when the
// program was started.
std::intptr_t ShellExecuteW(void* window, const char16_t* verb, const char16_t* file,
                            const char16_t* parameters, const char16_t* directory, int show);

}  // namespace platform
