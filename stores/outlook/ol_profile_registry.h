#pragma once
// Outlook's mail profiles in the current user's registry: which profile is the default,
// removing a profile's whole key tree, and keeping a copy of it to put back.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/registry/registry.h"

// The key under HKEY_CURRENT_USER that holds one subkey per mail profile and, in its value
// "DefaultProfile", the name of the default one.
inline constexpr const char16_t* kProfilesKeyPath =
    u"Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows Messaging Subsystem\\Profiles";

// The longest default profile name read; a longer "DefaultProfile" counts as absent.
inline constexpr std::size_t kMaxDefaultProfileName = 63;

enum class ProfileLookup {
    Found,       // the default profile's name was read
    Absent,      // no usable "DefaultProfile" value
    Unreadable,  // the registry cannot be read; RegistryHive::Current()->LastError() says why
};

// Whether the text names one key below the profiles key: not empty, no backslash (which
// would name a key of another profile), nothing the registry refuses in a key name.
bool IsProfileName(std::u16string_view name);

// The default profile's name into `name`. Without a usable "DefaultProfile" value (none, not
// a string, longer than 63 characters, or not one key name), and when the registry cannot be
// read, "Outlook" goes into `name`.
ProfileLookup ReadDefaultProfile(std::u16string& name);

// Whether the profile's key exists; false also when the registry cannot be read.
bool ProfileExists(std::u16string_view name);

// Deletes the key at `path` below `parent` with everything below it, children first.
// Returns ERROR_SUCCESS when all of it is gone, ERROR_BADKEY for a null or empty path, and
// otherwise the first error a registry call gave; what was deleted until then stays deleted.
long DeleteKeyTree(platform::HKEY parent, const char16_t* path);

// A key of a copied key tree: its path below HKEY_CURRENT_USER and its values in order.
struct CopiedKey {
    std::u16string path;
    std::vector<std::pair<std::u16string, platform::RegistryValue>> values;
};
using CopiedKeyTree = std::vector<CopiedKey>;  // each key before the keys below it

// Removes the profile's key tree in one change of the registry, saved once: another
// program sees the whole profile or none of it. A copy of what was removed goes into
// `copy` (empty when the profile did not exist). ERROR_SUCCESS, also when there was no such
// profile; otherwise the registry's error, and nothing was removed.
long RemoveProfile(std::u16string_view name, CopiedKeyTree& copy);

// Puts a removed profile back in one change, unless a profile of that name has come since.
// ERROR_SUCCESS when the copy is back or another profile of that name is there,
// ERROR_ALREADY_EXISTS for the latter; otherwise the registry's error.
long RestoreProfile(std::u16string_view name, const CopiedKeyTree& copy);
