#pragma once
// The record of a save into a Thunderbird profile while it is in progress, so that a save
// stopped at any moment (the machine off, the wizard killed) is finished or undone at the
// next start. The account and its password live in two files, prefs.js and logins.json,
// which no single rename can replace together: the save writes the record first, then
// logins.json, then prefs.js, whose rename is the moment the account is there; a new profile
// is filled first and only then named in installs.ini and profiles.ini, whose rename is that
// moment for it. The record says what each file held before and will hold after, so that the
// next start can tell how far the save came without guessing: when the account was saved,
// nothing is left to do; when it was not, logins.json gets back what it held (and a profile
// the save made and never named is removed); when the customer or Thunderbird changed a file
// since, it is left as it is now.
//
// The record is "kelmora-save.json" in Thunderbird's folder (the one holding profiles.ini).
// What only needs comparing is kept as a SHA-256 digest; what may have to be put back
// (logins.json, installs.ini) whole.

#include <filesystem>
#include <optional>
#include <string>

namespace thunderbird {

struct ThunderbirdSaveRecord {
    std::filesystem::path profile;  // the profile folder the save writes into
    // The save made the profile folder; until profiles.ini names it, it is the save's own.
    bool profileMade = false;
    std::optional<std::string> prefsBefore;  // prefs.js as read; nothing: no file
    std::string prefsAfter;                  // as the save writes it; unused for a made profile
    // logins.json before and after; no `loginsAfter` when the save writes no logins.
    std::optional<std::string> loginsBefore;
    std::optional<std::string> loginsAfter;
    std::optional<std::string> installsBefore;  // installs.ini before, for a made profile
};

std::filesystem::path SaveRecordFile(const std::filesystem::path& thunderbirdFolder);

// Writes the record atomically (mode 0600); false with `error` saying why.
bool WriteSaveRecord(const std::filesystem::path& thunderbirdFolder,
                     const ThunderbirdSaveRecord& record, std::string& error);

// Removes the record: the save it describes is over.
void RemoveSaveRecord(const std::filesystem::path& thunderbirdFolder);

// Finishes or undoes the save that a stop left, as the record says (see above), and removes
// the temporary files that a stop in the middle of a file's replacement left, in
// Thunderbird's folder and in the profile. Left for later while a Thunderbird runs on the
// profile. Only for the wizard holding its single-instance lock, which no other save can be
// in progress beside.
void FinishStoppedSave(const std::filesystem::path& thunderbirdFolder);

// Removes what a stop in the middle of replacing one of the profile's own files left.
void RemoveUnfinishedProfileFiles(const std::filesystem::path& profileFolder);

}  // namespace thunderbird
