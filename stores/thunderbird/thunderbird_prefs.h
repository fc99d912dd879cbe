#pragma once
// A Thunderbird profile's preference file (prefs.js), read completely or not at all, changed
// one preference at a time, and written back with every byte that the changes do not touch
// left as it was.
//
// A preference's value is its last user_pref statement's, or when it has none its last
// pref or sticky_pref statement's (a default that Thunderbird's own files may also give).
// Set changes the value in the last user_pref statement of the name, or adds
// `user_pref("name", value);` as a line of its own at the end; Remove takes out the name's
// user_pref statements. Save replaces the file in one step (temporary file, flushed to the
// disk, renamed; mode 0600) after keeping the file as it was in "prefs.js.kelmora-backup"
// beside it (mode 0600 too).
//
// A file that cannot be read completely is never written: Load refuses a file with a syntax
// error or cut off in the middle of a statement, one with NUL bytes or that is not UTF-8,
// anything that is not a regular file (a FIFO is not waited on), a symbolic link, and a file
// larger than kMaxPrefsFileSize; the error names the file, the line when there is one, and
// the reason. Save refuses too when the file changed after it was read (Thunderbird saved it
// meanwhile): what it saved is kept.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "stores/thunderbird/prefs_parser.h"

namespace stores::thunderbird {

// The largest prefs.js that is read or written. A profile with many accounts and folders has
// a file of a few hundred kilobytes; 16 MiB is far beyond any that Thunderbird makes, yet
// keeps the reading, and the parse after each change, short and small for what is in truth a
// broken or foreign file.
inline constexpr std::size_t kMaxPrefsFileSize = std::size_t{16} << 20;

struct PrefsError {
    std::filesystem::path file;
    int line = 0;  // 0 when the reason is about the whole file
    std::string reason;

    // "<file>, line <n>: <reason>", or "<file>: <reason>" without a line.
    std::string Message() const;
};

class ThunderbirdPrefs {
  public:
    // Reads the file; a missing file reads as one without preferences, which Save creates.
    // On an error the object holds nothing and Save refuses.
    std::optional<PrefsError> Load(const std::filesystem::path& file);

    const std::filesystem::path& File() const { return file_; }
    // Whether the file was there when it was read (or when it was last saved).
    bool Existed() const { return existed_; }
    // The file's text with the changes made so far.
    const std::string& Text() const { return text_; }

    std::optional<PrefValue> Get(std::string_view name) const;
    std::optional<std::string> GetString(std::string_view name) const;
    std::optional<std::int32_t> GetInt(std::string_view name) const;
    std::optional<bool> GetBool(std::string_view name) const;

    // The names that begin with `prefix`, each once, in byte order.
    std::vector<std::string> Names(std::string_view prefix) const;

    // Refuses a name or a string holding a NUL byte, which the file cannot hold, and a change
    // that would make the file larger than kMaxPrefsFileSize; nothing changes then.
    std::optional<PrefsError> Set(std::string_view name, const PrefValue& value);
    // Whether the name had a user_pref statement. A statement alone on its lines goes with
    // its lines; one that shares a line leaves the rest of the line.
    bool Remove(std::string_view name);

    // Refuses when the file is no longer as it was read (or last saved).
    std::optional<PrefsError> CheckUnchanged() const;
    // Writes the changes; nothing when there are none.
    std::optional<PrefsError> Save();

    static std::filesystem::path BackupOf(const std::filesystem::path& file);

  private:
    const PrefStatement* Effective(std::string_view name) const;
    const PrefStatement* LastUserStatement(std::string_view name) const;
    PrefsError Error(int line, std::string reason) const;
    std::optional<PrefsError> Replace(std::string text);

    std::filesystem::path file_;
    bool loaded_ = false;
    bool existed_ = false;  // the file was there when it was read
    std::string original_;  // the file's text as it was read
    std::string text_;
    std::vector<PrefStatement> statements_;
};

}  // namespace stores::thunderbird
