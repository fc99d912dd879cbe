#pragma once
// The profile file that has Outlook build a mail profile with one internet mail account:
// its text, the bytes it is saved as, and saving it into the temporary folder.

#include <string>
#include <string_view>

#include "stores/new_account_settings.h"

// Twelve sections that map the file's keys to MAPI properties, each followed by an empty
// line; the same for every file.
extern const char16_t* const kProfileMappingBlock;

inline constexpr const char16_t* kProfileFileName = u"Kelmoratool.prf";

// The whole file as text with "\n" line ends: the general section naming the profile, the
// profile options and account list, the account section, the mapping block. No password.
std::u16string ProfileFileText(const NewAccountSettings& settings, std::u16string_view profileName);

// Whether the profile name and every setting the file carries can be written as they are:
// each must come back unchanged from the system's ANSI code page, and none may hold a line
// break or other control character, which would end its line and start another of the
// file's keys.
bool ProfileValuesStorable(const NewAccountSettings& settings, std::u16string_view profileName);

// The file's bytes: every "\n" written as CR LF, the text in the system's ANSI code page,
// no byte-order mark. False when the text does not survive the code page unchanged.
bool ProfileFileBytes(std::u16string_view text, std::string& bytes);

// Saves the text as kProfileFileName in the folder given by its Windows path (with its
// trailing backslash, as GetTempPathW gives it), replacing an earlier file in one step, and
// gives the file's Windows path. STORE_OK, STORE_UNSTORABLE_SETTINGS for a text the code
// page cannot hold, or STORE_FAILED when the file could not be saved; nothing is
// written then.
int SaveProfileFile(std::u16string_view text, std::u16string_view folder, std::u16string& path);
