#pragma once
// What Outlook does with "/importprf <file>": reads a profile file (a PRF file in the
// system's ANSI code page) and builds the profile it describes in the current user's
// registry (accounts/profile_keys.h): the profile of the file's [General] ProfileName with
// the file's [Account1] as its one mail account, replacing a profile of that name when the
// file says OverwriteProfile=Yes, and made the default when it says DefaultProfile=Yes.

#include <filesystem>
#include <string>

namespace platform {

// False, with the reason in `error`, when the file cannot be read or does not describe a
// profile with a POP3 or IMAP account; the registry is untouched then.
bool ImportProfileFile(const std::filesystem::path& file, std::string& error);

}  // namespace platform
