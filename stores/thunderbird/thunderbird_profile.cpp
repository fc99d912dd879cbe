#include "stores/thunderbird/thunderbird_profile.h"

#include <sys/stat.h>

#include <system_error>

#include "stores/thunderbird/thunderbird_ini.h"

namespace thunderbird {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kInstallPrefix = "Install";

// Files that Thunderbird writes into every profile it makes (times.json) or starts on
// (compatibility.ini). A folder outside Thunderbird's own folder is taken as a profile only
// when it holds one of them.
constexpr const char* kProfileMarks[] = {"times.json", "compatibility.ini"};

constexpr const char* kChooseAgain =
    "Thunderbird のプロファイルマネージャー（thunderbird -P）で使うプロファイルを選び直してから、"
    "もう一度お試しください。";

struct ListedProfile {
    std::string group;  // "Profile0"
    std::string path;   // Path= as written
    fs::path folder;    // resolved
    std::string name;
    bool relative = false;  // IsRelative=1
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
        profile.group = group;
        profile.path = *path;
        profile.relative = profiles.Value(group, "IsRelative") == "1";
        profile.folder = Resolve(thunderbirdFolder, *path, profile.relative);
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

bool IsRegularFile(const fs::path& file) {
    struct stat facts {};
    return ::lstat(file.c_str(), &facts) == 0 && S_ISREG(facts.st_mode);
}

// Whether the folder, all links followed, lies inside Thunderbird's own folder.
bool Inside(const fs::path& folder, const fs::path& thunderbirdFolder) {
    std::error_code error;
    const fs::path real = fs::canonical(folder, error);
    if (error) return false;
    const fs::path base = fs::canonical(thunderbirdFolder, error);
    if (error) return false;
    const fs::path below = real.lexically_relative(base);
    return !below.empty() && below != "." && *below.begin() != "..";
}

// Why the chosen profile's folder is not one to write the customer's accounts into: a path
// Thunderbird itself could not place, a folder that is missing, or one outside Thunderbird's
// own folder that holds nothing of a Thunderbird profile (profiles.ini may name any folder,
// and the wizard must not write into one that is not Thunderbird's). Nothing when it is fit.
std::optional<std::string> UnfitReason(const fs::path& thunderbirdFolder,
                                       const ListedProfile& profile) {
    const std::string where = (thunderbirdFolder / "profiles.ini").string() + ": ";
    if (!profile.relative && fs::path(profile.path).is_relative()) {
        return where + "[" + profile.group + "] の Path「" + profile.path +
               "」は絶対パスではないため（IsRelative=0）、プロファイルの場所が決まりません。" +
               kChooseAgain;
    }
    std::error_code error;
    const fs::file_status status = fs::status(profile.folder, error);
    if (!fs::exists(status)) {
        return where + "既定のプロファイルのフォルダー " + profile.folder.string() +
               " がありません。" + kChooseAgain;
    }
    if (!fs::is_directory(status)) {
        return where + "既定のプロファイル " + profile.folder.string() +
               " はフォルダーではありません。" + kChooseAgain;
    }
    if (Inside(profile.folder, thunderbirdFolder)) return std::nullopt;
    for (const char* mark : kProfileMarks) {
        if (IsRegularFile(profile.folder / mark)) return std::nullopt;
    }
    return where + "既定のプロファイルとして書かれているフォルダー " + profile.folder.string() +
           " は Thunderbird のプロファイルではないため、書き込みません。" + kChooseAgain;
}

ProfileLookup Found(const fs::path& thunderbirdFolder, const ListedProfile& profile) {
    if (std::optional<std::string> unfit = UnfitReason(thunderbirdFolder, profile)) {
        return {std::nullopt, std::move(*unfit)};
    }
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
    lookup.error = (thunderbirdFolder / "profiles.ini").string() + ": プロファイルが " +
                   std::to_string(listed.size()) + " つあり、どれが既定か決められません。" +
                   kChooseAgain;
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
