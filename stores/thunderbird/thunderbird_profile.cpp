#include "stores/thunderbird/thunderbird_profile.h"

#include "stores/thunderbird/thunderbird_ini.h"

namespace thunderbird {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kInstallPrefix = "Install";

struct ListedProfile {
    std::string path;  // Path= as written
    fs::path folder;   // resolved
    std::string name;
    bool isDefault = false;
};

fs::path Resolve(const fs::path& thunderbirdFolder, const std::string& path, bool relative) {
    return relative ? (thunderbirdFolder / path).lexically_normal() : fs::path(path);
}

// Thunderbird reads [Profile0], [Profile1], ... up to the first number that is missing.
std::vector<ListedProfile> ListedProfiles(const ThunderbirdIni& profiles,
                                          const fs::path& thunderbirdFolder) {
    std::vector<ListedProfile> listed;
    for (int n = 0;; ++n) {
        const std::string group = "Profile" + std::to_string(n);
        if (!profiles.HasGroup(group)) break;
        const auto path = profiles.Value(group, "Path");
        if (!path || path->empty()) continue;
        ListedProfile profile;
        profile.path = *path;
        profile.folder =
            Resolve(thunderbirdFolder, *path, profiles.Value(group, "IsRelative") == "1");
        profile.name = profiles.Value(group, "Name").value_or("");
        profile.isDefault = profiles.Value(group, "Default") == "1";
        listed.push_back(std::move(profile));
    }
    return listed;
}

// The installations' defaults: hash -> Default= as written, from profiles.ini and, for
// installations it does not name, from installs.ini.
std::vector<std::pair<std::string, std::string>> InstallDefaults(const ThunderbirdIni& profiles,
                                                                 const ThunderbirdIni& installs) {
    std::vector<std::pair<std::string, std::string>> defaults;
    auto known = [&defaults](const std::string& hash) {
        for (const auto& entry : defaults) {
            if (entry.first == hash) return true;
        }
        return false;
    };
    for (const std::string& group : profiles.Groups()) {
        if (group.size() <= kInstallPrefix.size() || !group.starts_with(kInstallPrefix)) continue;
        if (const auto path = profiles.Value(group, "Default")) {
            defaults.emplace_back(group.substr(kInstallPrefix.size()), *path);
        }
    }
    for (const std::string& group : installs.Groups()) {
        if (known(group)) continue;
        if (const auto path = installs.Value(group, "Default")) defaults.emplace_back(group, *path);
    }
    return defaults;
}

// The listed profile that an installation's Default= means: the same Path= as written, or
// the same folder. An installation's default that is no listed profile is passed over, as
// Thunderbird passes it over.
const ListedProfile* ProfileNamed(const std::vector<ListedProfile>& listed,
                                  const fs::path& thunderbirdFolder, const std::string& path) {
    for (const ListedProfile& profile : listed) {
        if (profile.path == path) return &profile;
    }
    const fs::path folder = Resolve(thunderbirdFolder, path, fs::path(path).is_relative());
    for (const ListedProfile& profile : listed) {
        if (profile.folder == folder) return &profile;
    }
    return nullptr;
}

ProfileLookup Found(const fs::path& thunderbirdFolder, const ListedProfile& profile) {
    return {ThunderbirdProfile{thunderbirdFolder, profile.folder, profile.name}, {}};
}

}  // namespace

std::vector<fs::path> ThunderbirdFolders(const fs::path& home) {
    return {home / ".thunderbird", home / ".var/app/org.mozilla.Thunderbird/.thunderbird",
            home / "snap/thunderbird/common/.thunderbird"};
}

ProfileLookup DefaultProfileIn(const fs::path& thunderbirdFolder, std::string_view installHash) {
    ProfileLookup lookup;
    ThunderbirdIni profiles;
    switch (profiles.Load(thunderbirdFolder / "profiles.ini", lookup.error)) {
        case ThunderbirdIni::LoadResult::kMissing:
            return lookup;
        case ThunderbirdIni::LoadResult::kFailed:
            return lookup;
        case ThunderbirdIni::LoadResult::kLoaded:
            break;
    }
    ThunderbirdIni installs;
    if (installs.Load(thunderbirdFolder / "installs.ini", lookup.error) ==
        ThunderbirdIni::LoadResult::kFailed) {
        return lookup;
    }
    const std::vector<ListedProfile> listed = ListedProfiles(profiles, thunderbirdFolder);
    if (listed.empty()) return lookup;

    const auto defaults = InstallDefaults(profiles, installs);
    const std::string* installDefault = nullptr;
    for (const auto& [hash, path] : defaults) {
        if (!installHash.empty() && hash == installHash) installDefault = &path;
    }
    if (!installDefault && defaults.size() == 1) installDefault = &defaults.front().second;
    if (installDefault) {
        if (const ListedProfile* profile =
                ProfileNamed(listed, thunderbirdFolder, *installDefault)) {
            return Found(thunderbirdFolder, *profile);
        }
    }
    for (const ListedProfile& profile : listed) {
        if (profile.isDefault) return Found(thunderbirdFolder, profile);
    }
    if (listed.size() == 1) return Found(thunderbirdFolder, listed.front());
    lookup.error = (thunderbirdFolder / "profiles.ini").string() + ": " +
                   std::to_string(listed.size()) + " profiles and none is the default";
    return lookup;
}

ProfileLookup FindDefaultProfile(const fs::path& home, std::string_view installHash) {
    for (const fs::path& folder : ThunderbirdFolders(home)) {
        ProfileLookup lookup = DefaultProfileIn(folder, installHash);
        if (lookup.profile || !lookup.error.empty()) return lookup;
    }
    return {};
}

}  // namespace thunderbird
