#pragma once
// One value of a key file as GLib's key-file reader reads it, for tests that check what a
// store wrote.

#include <glib.h>

#include <filesystem>
#include <string>

namespace testing_support {

// The value; "<missing>" when the file has no such key, "<unreadable>" when it cannot be read.
inline std::string KeyFileValue(const std::filesystem::path& file, const char* group,
                                const char* key) {
    GKeyFile* keys = g_key_file_new();
    std::string value = "<unreadable>";
    if (g_key_file_load_from_file(keys, file.c_str(), G_KEY_FILE_NONE, nullptr)) {
        gchar* text = g_key_file_get_string(keys, group, key, nullptr);
        value = text ? text : "<missing>";
        g_free(text);
    }
    g_key_file_free(keys);
    return value;
}

}  // namespace testing_support
