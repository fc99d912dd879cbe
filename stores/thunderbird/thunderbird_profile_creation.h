#pragma once
// A new profile for a user whose Thunderbird is installed but has none yet, made as
// Thunderbird's own first start makes it, so that Thunderbird then opens it as the default.

#include <filesystem>
#include <functional>
#include <string_view>

#include "stores/thunderbird/thunderbird_profile.h"

namespace thunderbird {

// Makes "<8 random letters or digits>.default-release" (mode 0700) in `thunderbirdFolder`,
// which is made too when missing, lists it in profiles.ini as a new [ProfileN] with
// Default=1, and names it the default of the installation `installHash` in profiles.ini
// ([Install<hash>]) and installs.ini ([<hash>]), both with Locked=1. What the files held is
// kept: other sections, keys and comments, other installations' sections. Both files are
// saved atomically, mode 0600, installs.ini first. When either file cannot be read
// completely, nothing is made or written and the error names the file and the reason.
ProfileLookup CreateDefaultProfile(const std::filesystem::path& thunderbirdFolder,
                                   std::string_view installHash);

// The two steps of CreateDefaultProfile, for a save that fills the profile in between, so
// that Thunderbird never sees it half made: the folder (and Thunderbird's folder where it is
// missing), named nowhere yet; then its entries in installs.ini and profiles.ini. False, with
// `error`, when either file cannot be read or written.
// Called with the folder a profile is about to be made in, before it is made; false (with
// `error` saying why) makes nothing.
using BeforeMakingProfile =
    std::function<bool(const std::filesystem::path& folder, std::string& error)>;
ProfileLookup MakeProfileFolder(const std::filesystem::path& thunderbirdFolder,
                                const BeforeMakingProfile& beforeMaking = {});
bool NameDefaultProfile(const ThunderbirdProfile& profile, std::string_view installHash,
                        std::string& error);

}  // namespace thunderbird
