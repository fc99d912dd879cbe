/*
 * Makes a new Thunderbird profile in two steps that can run apart. The first makes a folder with a
 * random name inside Thunderbird's folder. The second writes its entries into profiles.ini and
 * installs.ini, which make it the installation's default. CreateDefaultProfile runs both steps
 * after checking that neither ini file fails to load. When the entries cannot be written, it
 * removes the folder again.
 */
#include "stores/thunderbird/thunderbird_profile_creation.h"

#include <errno.h>
#include <sys/random.h>
#include <sys/stat.h>

#include <cstring>
#include <string>

#include "platform/files/private_folder.h"
#include "platform/files/system_error_text.h"
#include "stores/thunderbird/thunderbird_ini.h"

namespace thunderbird {
namespace {

namespace fs = std::filesystem;

constexpr const char* kProfileName = "default-release";

// Eight characters of a-z and 0-9, as Thunderbird's own profile folders begin.
std::string RandomSalt() {
    static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[8];
    std::size_t got = 0;
    // getrandom may fill fewer bytes than asked for, or fail, so the loop keeps asking and counts
    // only what each call returned, until all eight are filled.
    while (got < sizeof bytes) {
        const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
        if (n > 0) got += n;
    }
    std::string salt;
    // Each byte picks a character by its remainder: byte 200 gives 200 % 36 = 20, which is the
    // letter u.
    for (const unsigned char byte : bytes) salt.push_back(kAlphabet[byte % 36]);
    return salt;
}

// The new profile's folder, made for the user alone; its name relative to the folder.
bool MakeFolder(const fs::path& thunderbirdFolder, const BeforeMakingProfile& beforeMaking,
                std::string& relative, std::string& error) {
    // Up to 16 names are tried, and only EEXIST moves on to a fresh salt; any other mkdir failure
    // stops at once. After 16 clashes, errno still holds EEXIST for the message.
    for (int attempt = 0; attempt < 16; ++attempt) {
        relative = RandomSalt() + "." + kProfileName;
        const fs::path folder = thunderbirdFolder / relative;
        // The hook sees each attempt's path before mkdir runs; when it refuses, the function
        // returns with the error the hook wrote.
        if (beforeMaking && !beforeMaking(folder, error)) return false;
        if (::mkdir(folder.c_str(), 0700) == 0) {
            ::chmod(folder.c_str(), 0700);  // whatever the umask took away
            return true;
        }
        if (errno != EEXIST) break;
    }
    error = thunderbirdFolder.string() +
            ": プロファイルのフォルダーを作れません: " + platform::SystemErrorText(errno);
    return false;
}

// The first [ProfileN] that is free: Thunderbird stops reading at the first gap.
std::string FreeProfileGroup(const ThunderbirdIni& profiles) {
    // With [Profile0], [Profile1] and [Profile3], this stops at n = 2 and returns Profile2,
    // filling the gap.
    int n = 0;
    while (profiles.HasGroup("Profile" + std::to_string(n))) ++n;
    return "Profile" + std::to_string(n);
}

// This walks the same unbroken run from Profile0 as FreeProfileGroup, so a Default=1 after a gap
// is not counted.
bool HasOldStyleDefault(const ThunderbirdIni& profiles) {
    for (int n = 0; profiles.HasGroup("Profile" + std::to_string(n)); ++n) {
        if (profiles.Value("Profile" + std::to_string(n), "Default") == "1") return true;
    }
    return false;
}

}  // namespace

ProfileLookup MakeProfileFolder(const fs::path& thunderbirdFolder,
                                const BeforeMakingProfile& beforeMaking) {
    ProfileLookup lookup;
    if (!platform::CreatePrivateFolder(thunderbirdFolder)) {
        lookup.error = thunderbirdFolder.string() +
                       ": フォルダーを作れません: " + platform::SystemErrorText(errno);
        return lookup;
    }
    std::string relative;
    if (!MakeFolder(thunderbirdFolder, beforeMaking, relative, lookup.error)) return lookup;
    lookup.profile =
        ThunderbirdProfile{thunderbirdFolder, thunderbirdFolder / relative, kProfileName};
    return lookup;
}

bool NameDefaultProfile(const ThunderbirdProfile& profile, std::string_view installHash,
                        std::string& error) {
    const fs::path& thunderbirdFolder = profile.thunderbirdFolder;
    const fs::path profilesFile = thunderbirdFolder / "profiles.ini";
    const fs::path installsFile = thunderbirdFolder / "installs.ini";
    ThunderbirdIni profiles;
    ThunderbirdIni installs;
    // If either load fails, the function returns before any value is set, so neither file is
    // written and `error` holds that load's reason.
    if (profiles.Load(profilesFile, error) == ThunderbirdIni::LoadResult::kFailed ||
        installs.Load(installsFile, error) == ThunderbirdIni::LoadResult::kFailed) {
        return false;
    }
    // Only the folder's own name is written, with IsRelative=1, because MakeProfileFolder puts the
    // folder directly in Thunderbird's folder.
    const std::string relative = profile.folder.filename().string();
    // Values already in [General] are kept; these two are set only when absent.
    if (!profiles.Value("General", "StartWithLastProfile")) {
        profiles.SetValue("General", "StartWithLastProfile", "1");
    }
    if (!profiles.Value("General", "Version")) profiles.SetValue("General", "Version", "2");
    const std::string group = FreeProfileGroup(profiles);
    profiles.SetValue(group, "Name", profile.name);
    profiles.SetValue(group, "IsRelative", "1");
    profiles.SetValue(group, "Path", relative);
    // The old-style default too, unless another profile is that already (Thunderbird's
    // versions before installations had defaults of their own read only this one).
    if (!HasOldStyleDefault(profiles)) profiles.SetValue(group, "Default", "1");
    const std::string hash(installHash);
    // Both files get the same Default and Locked pair, keyed by the same hash, so the two files
    // agree.
    profiles.SetValue("Install" + hash, "Default", relative);
    profiles.SetValue("Install" + hash, "Locked", "1");
    installs.SetValue(hash, "Default", relative);
    installs.SetValue(hash, "Locked", "1");
    // profiles.ini last: until it names the profile, Thunderbird knows nothing of it.
    return installs.Save(installsFile, error) && profiles.Save(profilesFile, error);
}

ProfileLookup CreateDefaultProfile(const fs::path& thunderbirdFolder,
                                   std::string_view installHash) {
    ProfileLookup lookup;
    // Both files must be readable before anything is made.
    ThunderbirdIni check;
    // One throwaway object loads both files only to test that they can be read; what it holds is
    // not used.
    if (check.Load(thunderbirdFolder / "profiles.ini", lookup.error) ==
            ThunderbirdIni::LoadResult::kFailed ||
        check.Load(thunderbirdFolder / "installs.ini", lookup.error) ==
            ThunderbirdIni::LoadResult::kFailed) {
        return lookup;
    }
    lookup = MakeProfileFolder(thunderbirdFolder);
    if (!lookup.profile) return lookup;
    // The error stays in lookup while the profile is dropped. fs::remove deletes only an empty
    // folder, which the folder just made still is, and its own error is ignored.
    if (!NameDefaultProfile(*lookup.profile, installHash, lookup.error)) {
        std::error_code ignored;
        fs::remove(lookup.profile->folder, ignored);
        lookup.profile.reset();
    }
    return lookup;
}

}  // namespace thunderbird
