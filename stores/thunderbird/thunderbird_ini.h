#pragma once
// Thunderbird's own ini files (profiles.ini, installs.ini), read and written through GLib's
// key files: a save keeps every section, key and comment it did not change, in their order.
// Values are taken and written raw, since Thunderbird's reader knows no escapes: a "\" in a
// folder's path stays a "\".

#include <glib.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace thunderbird {

class ThunderbirdIni {
  public:
    enum class LoadResult { kLoaded, kMissing, kFailed };

    ThunderbirdIni();
    ~ThunderbirdIni();
    ThunderbirdIni(const ThunderbirdIni&) = delete;
    ThunderbirdIni& operator=(const ThunderbirdIni&) = delete;

    // kMissing leaves it empty. kFailed, with `error` naming the file and the reason, when
    // the file is there but cannot be read completely: not a regular file, too large,
    // unreadable, or not a key file (GLib's message quotes the line).
    LoadResult Load(const std::filesystem::path& file, std::string& error);

    std::vector<std::string> Groups() const;
    bool HasGroup(const std::string& group) const;
    std::optional<std::string> Value(const std::string& group, const std::string& key) const;
    void SetValue(const std::string& group, const std::string& key, const std::string& value);

    // The whole file as it would be saved.
    std::string Text() const;
    // Atomically, mode 0600; refused when the file's place holds a symbolic link.
    bool Save(const std::filesystem::path& file, std::string& error) const;

  private:
    struct FreeKeyFile {
        void operator()(GKeyFile* keys) const { g_key_file_free(keys); }
    };
    std::unique_ptr<GKeyFile, FreeKeyFile> keys_;
};

}  // namespace thunderbird
