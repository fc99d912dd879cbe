#pragma once
// Outlook's mail profiles in the current user's registry: which profile is the default, and
// removing a profile's whole key tree.

#include <string>

#include "platform/registry/registry.h"

// The key under HKEY_CURRENT_USER that holds one subkey per mail profile and, in its value
// "DefaultProfile", the name of the default one.
inline constexpr const char16_t* kProfilesKeyPath =
    u"Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows Messaging Subsystem\\Profiles";

// The longest default profile name read; a longer "DefaultProfile" counts as absent.
inline constexpr std::size_t kMaxDefaultProfileName = 63;

// The default profile's name into `name`; false, with "Outlook" in `name`, when there is no
// usable "DefaultProfile" value.
bool ReadDefaultProfile(std::u16string& name);

// Deletes the key at `path` below `parent` with everything below it, children first.
// Returns ERROR_SUCCESS when all of it is gone, ERROR_BADKEY for a null or empty path, and
// otherwise the first error a registry call gave; what was deleted until then stays deleted.
long DeleteKeyTree(platform::HKEY parent, const char16_t* path);
