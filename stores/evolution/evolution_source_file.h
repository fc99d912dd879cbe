#pragma once
// One source file of evolution-data-server (<UID>.source): a GLib key file, read and written
// through GKeyFile so that its escapes, comments and the groups and keys this program does
// not know stay as they were.

#include <glib.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace stores::evolution {

class EvolutionSourceFile {
  public:
    // An empty file, for a source that does not exist yet.
    EvolutionSourceFile();
    EvolutionSourceFile(const EvolutionSourceFile& other);
    EvolutionSourceFile& operator=(const EvolutionSourceFile& other);
    EvolutionSourceFile(EvolutionSourceFile&&) noexcept = default;
    EvolutionSourceFile& operator=(EvolutionSourceFile&&) noexcept = default;
    ~EvolutionSourceFile();

    // Reads the file. Nothing, with `error` saying which file and why, when it cannot be
    // read or is not a key file.
    static std::optional<EvolutionSourceFile> Read(const std::filesystem::path& file,
                                                   std::string& error);

    bool HasGroup(const std::string& group) const;
    // The value as the file holds it, escapes undone; nothing when the key is missing.
    std::optional<std::string> Get(const std::string& group, const std::string& key) const;
    // Sets a string value (escaped as the key file format wants), adding group and key
    // where they are missing and keeping their place where they are not.
    void Set(const std::string& group, const std::string& key, const std::string& value);
    void SetBool(const std::string& group, const std::string& key, bool value);
    void SetInt(const std::string& group, const std::string& key, int value);

    // The whole file as it would be written.
    std::string Data() const;
    // Replaces the file atomically, readable and writable by the user alone (0600). False,
    // with `error` saying which file and why, when it could not; the file is then as it was.
    bool Write(const std::filesystem::path& file, std::string& error) const;

  private:
    struct FreeKeyFile {
        void operator()(GKeyFile* keys) const { g_key_file_free(keys); }
    };
    std::unique_ptr<GKeyFile, FreeKeyFile> keys_;
};

}  // namespace stores::evolution
