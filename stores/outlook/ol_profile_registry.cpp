#include "stores/outlook/ol_profile_registry.h"

#include "platform/registry/registry_value.h"

bool ReadDefaultProfile(std::u16string& name) {
    using namespace platform;
    bool found = false;
    HKEY profiles = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kProfilesKeyPath, &profiles) == ERROR_SUCCESS) {
        RegistryValue value;
        if (RegQueryValueExW(profiles, u"DefaultProfile", &value) == ERROR_SUCCESS &&
            value.type == REG_SZ) {
            // A value stored with a terminator of its own ends there.
            std::u16string text = value.text.substr(0, value.text.find(u'\0'));
            // An empty name would name the Profiles key itself, and deleting "its" profile
            // would take every profile with it.
            if (!text.empty() && text.size() <= kMaxDefaultProfileName) {
                name = std::move(text);
                found = true;
            }
        }
        RegCloseKey(profiles);
    }
    if (!found) name = u"Outlook";
    return found;
}

long DeleteKeyTree(platform::HKEY parent, const char16_t* path) {
    using namespace platform;
    if (path == nullptr || *path == u'\0') return ERROR_BADKEY;
    HKEY key = nullptr;
    if (const long opened = RegOpenKeyExW(parent, path, &key); opened != ERROR_SUCCESS) {
        return opened;
    }
    for (;;) {
        std::u16string child;
        const long listed = RegEnumKeyExW(key, 0, &child);
        if (listed == ERROR_NO_MORE_ITEMS) {
            const long deleted = RegDeleteKeyW(parent, path);
            RegCloseKey(key);
            return deleted;
        }
        if (listed != ERROR_SUCCESS) {
            RegCloseKey(key);
            return listed;
        }
        // The deleted child no longer takes index 0, so the next round finds the next one.
        if (const long below = DeleteKeyTree(key, child.c_str()); below != ERROR_SUCCESS) {
            RegCloseKey(key);
            return below;
        }
    }
}
