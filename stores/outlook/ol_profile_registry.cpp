#include "stores/outlook/ol_profile_registry.h"

#include "platform/registry/registry_hive.h"
#include "platform/registry/registry_tree.h"
#include "platform/registry/registry_value.h"

using namespace platform;

namespace {

std::u16string ProfilePath(std::u16string_view name) {
    return std::u16string(kProfilesKeyPath) + u'\\' + std::u16string(name);
}

bool Unreadable(long error) { return error == ERROR_BADDB || error == ERROR_REGISTRY_IO_FAILED; }

// The key at `path` and every key below it, with their values, into `copy`.
long CopyKeyTree(const std::u16string& path, CopiedKeyTree& copy) {
    HKEY key = nullptr;
    if (const long opened = RegOpenKeyExW(HKEY_CURRENT_USER, path, &key)) return opened;
    CopiedKey copied{path, {}};
    long result = ERROR_SUCCESS;
    for (unsigned long i = 0; result == ERROR_SUCCESS; ++i) {
        std::u16string name;
        RegistryValue value;
        result = RegEnumValueW(key, i, &name, &value);
        if (result == ERROR_SUCCESS) copied.values.emplace_back(std::move(name), std::move(value));
    }
    if (result == ERROR_NO_MORE_ITEMS) {
        copy.push_back(std::move(copied));
        result = ERROR_SUCCESS;
    }
    for (unsigned long i = 0; result == ERROR_SUCCESS; ++i) {
        std::u16string child;
        result = RegEnumKeyExW(key, i, &child);
        if (result == ERROR_SUCCESS) result = CopyKeyTree(path + u'\\' + child, copy);
    }
    RegCloseKey(key);
    return result == ERROR_NO_MORE_ITEMS ? ERROR_SUCCESS : result;
}

long PutBack(const CopiedKeyTree& copy) {
    for (const CopiedKey& copied : copy) {
        HKEY key = nullptr;
        if (const long created = RegCreateKeyExW(HKEY_CURRENT_USER, copied.path, &key)) {
            return created;
        }
        for (const auto& [name, value] : copied.values) {
            if (const long set = RegSetValueExW(key, name, value)) {
                RegCloseKey(key);
                return set;
            }
        }
        RegCloseKey(key);
    }
    return ERROR_SUCCESS;
}

}  // namespace

bool IsProfileName(std::u16string_view name) {
    return !name.empty() && name.find(u'\\') == name.npos && !KeyPathProblem(name);
}

ProfileLookup ReadDefaultProfile(std::u16string& name) {
    ProfileLookup lookup = ProfileLookup::Absent;
    HKEY profiles = nullptr;
    const long opened = RegOpenKeyExW(HKEY_CURRENT_USER, kProfilesKeyPath, &profiles);
    if (Unreadable(opened)) lookup = ProfileLookup::Unreadable;
    if (opened == ERROR_SUCCESS) {
        RegistryValue value;
        const long read = RegQueryValueExW(profiles, u"DefaultProfile", &value);
        if (Unreadable(read)) lookup = ProfileLookup::Unreadable;
        if (read == ERROR_SUCCESS && value.type == REG_SZ) {
            // A value stored with a terminator of its own ends there.
            std::u16string text = value.text.substr(0, value.text.find(u'\0'));
            // An empty name would name the Profiles key itself, and one with a backslash a
            // key inside another profile: deleting "its" profile would take those with it.
            if (IsProfileName(text) && text.size() <= kMaxDefaultProfileName) {
                name = std::move(text);
                lookup = ProfileLookup::Found;
            }
        }
        RegCloseKey(profiles);
    }
    if (lookup != ProfileLookup::Found) name = u"Outlook";
    return lookup;
}

bool ProfileExists(std::u16string_view name) {
    if (!IsProfileName(name)) return false;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, ProfilePath(name), &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

long DeleteKeyTree(HKEY parent, const char16_t* path) {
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

long RemoveProfile(std::u16string_view name, CopiedKeyTree& copy) {
    copy.clear();
    if (!IsProfileName(name)) return ERROR_INVALID_PARAMETER;
    const std::shared_ptr<RegistryHive> hive = RegistryHive::Current();
    if (const long begun = hive->BeginTransaction()) return begun;
    const std::u16string path = ProfilePath(name);
    long result = CopyKeyTree(path, copy);
    if (result == ERROR_FILE_NOT_FOUND) {
        hive->AbandonTransaction();
        copy.clear();
        return ERROR_SUCCESS;
    }
    if (result == ERROR_SUCCESS) result = DeleteKeyTree(HKEY_CURRENT_USER, path.c_str());
    if (result == ERROR_SUCCESS) {
        result = hive->CommitTransaction();
    } else {
        hive->AbandonTransaction();
    }
    if (result != ERROR_SUCCESS) copy.clear();
    return result;
}

long RestoreProfile(std::u16string_view name, const CopiedKeyTree& copy) {
    if (copy.empty()) return ERROR_SUCCESS;
    const std::shared_ptr<RegistryHive> hive = RegistryHive::Current();
    if (const long begun = hive->BeginTransaction()) return begun;
    if (ProfileExists(name)) {
        hive->AbandonTransaction();
        return ERROR_ALREADY_EXISTS;
    }
    const long put = PutBack(copy);
    if (put != ERROR_SUCCESS) {
        hive->AbandonTransaction();
        return put;
    }
    return hive->CommitTransaction();
}
