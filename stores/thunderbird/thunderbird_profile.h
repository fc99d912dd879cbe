#pragma once
// Which Thunderbird profile holds the user's accounts: the default one that Thunderbird
// itself would open, as its folder's profiles.ini and installs.ini name it.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace thunderbird {

// Thunderbird's own folder of the user (the one holding profiles.ini) for each way of
// installing it, in the order they are looked at: Debian's or Mozilla's own build, then
// Flatpak, then Snap.
std::vector<std::filesystem::path> ThunderbirdFolders(const std::filesystem::path& home);

struct ThunderbirdProfile {
    std::filesystem::path thunderbirdFolder;  // holds profiles.ini
    std::filesystem::path folder;             // the profile itself (prefs.js, ...)
    std::string name;                         // its Name= in profiles.ini
};

// A profile, or an error naming the file and the reason, or neither: no profile.
struct ProfileLookup {
    std::optional<ThunderbirdProfile> profile;
    std::string error;
};

// The default profile of one Thunderbird folder:
// 1. the one that an [Install<hash>] section of profiles.ini (or a [<hash>] section of
//    installs.ini, its copy) names as the installation's default: the section of
//    `installHash`, the installed Thunderbird's; or, when that has none, the only such
//    section;
// 2. else the [ProfileN] with Default=1;
// 3. else the only profile.
// Several profiles and none of them the default is an error, not "no profile": Thunderbird
// would ask which one to use, and so does the customer's choice matter.
ProfileLookup DefaultProfileIn(const std::filesystem::path& thunderbirdFolder,
                               std::string_view installHash);

// DefaultProfileIn of the first of ThunderbirdFolders(home) that has a profile. An error in
// any folder on the way stops the search.
ProfileLookup FindDefaultProfile(const std::filesystem::path& home, std::string_view installHash);

}  // namespace thunderbird
