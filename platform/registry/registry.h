#pragma once
// The registry as Windows programs call it, over the current user's hive (registry_hive.h).
//
// Key paths are key names joined by backslashes, u"Software\\Microsoft\\Office"; a key name
// is 1 to 255 printable characters but the backslash and ']'. Key and value names match without
// regard to case; the value named "" is the key's default value. The functions return Windows error
// codes (win32_errors.h):
//   ERROR_SUCCESS
//   ERROR_FILE_NOT_FOUND      the key or value does not exist
//   ERROR_ACCESS_DENIED       the key to delete still has subkeys
//   ERROR_NO_MORE_ITEMS       an index past the last subkey or value
//   ERROR_BADKEY              the handle is not an open key
//   ERROR_KEY_DELETED         the handle's key has been deleted since it was opened
//   ERROR_INVALID_PARAMETER   a missing result pointer, a path with an empty or
//                             unprintable key name, a name longer than 255 characters
//                             or with ']', a key deeper than 512 levels, a value name
//                             with NUL
//   ERROR_BADDB, ERROR_REGISTRY_IO_FAILED
//                             the hive's file is damaged or cannot be read or written;
//                             RegistryHive::Current()->LastError() says why

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/base/win32_errors.h"
#include "platform/registry/registry_value.h"

namespace platform {

struct RegistryKeyHandle;
using HKEY = RegistryKeyHandle*;

inline const HKEY HKEY_CURRENT_USER = reinterpret_cast<HKEY>(std::uintptr_t{0x80000001});

// Opens the key, creating it and any missing key above it.
long RegCreateKeyExW(HKEY parent, std::u16string_view subKey, HKEY* result);
long RegOpenKeyExW(HKEY parent, std::u16string_view subKey, HKEY* result);
long RegCloseKey(HKEY key);
// Subkeys come in the order of their upper-case names.
long RegEnumKeyExW(HKEY key, unsigned long index, std::u16string* name);
long RegDeleteKeyW(HKEY parent, std::u16string_view subKey);

// `value` may be null to learn only whether the value exists.
long RegQueryValueExW(HKEY key, std::u16string_view name, RegistryValue* value);
long RegSetValueExW(HKEY key, std::u16string_view name, const RegistryValue& value);
long RegDeleteValueW(HKEY key, std::u16string_view name);
// Values come in the order they were first set.
long RegEnumValueW(HKEY key, unsigned long index, std::u16string* name,
                   RegistryValue* value = nullptr);

}  // namespace platform
