#pragma once
// The record of a save of the sources folder in progress, so that a save stopped at any
// moment (the process killed, the machine off) is finished or undone at the next start.
//
// The record is written, whole and atomically, before the first source file changes, and
// removed once the last one is in place. It lists every file the save writes with its
// content before (none for a new source) and after. At the next start a record still there
// means the save stopped: when every file already holds its new content, the save had done
// its work; otherwise every file gets its old content back, the new ones are removed with the
// passwords saved for them, and so no account is left half made or without its passwords.
// The save's temporary files ("<UID>.source.tmp") are removed either way.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace stores::evolution {

struct SourceChange {
    std::string uid;
    std::optional<std::string> before;  // nothing: the source is new
    std::string after;
};

// Where the record of a save of `sourcesFolder` is kept: beside that folder, where the data
// server does not look.
std::filesystem::path UnfinishedSaveRecord(const std::filesystem::path& sourcesFolder);

// Writes the record; false, with `error` saying which file and why, when it could not.
bool WriteUnfinishedSaveRecord(const std::filesystem::path& sourcesFolder,
                               const std::vector<SourceChange>& changes, std::string& error);

// Removes the record: the save is complete, or wholly undone.
void RemoveUnfinishedSaveRecord(const std::filesystem::path& sourcesFolder);

// Finishes or undoes what a stopped save of `sourcesFolder` left, and removes its temporary
// files. Only for the wizard holding the single-instance lock, which no other can be saving.
void SettleUnfinishedSave(const std::filesystem::path& sourcesFolder);

// Puts the files of `changes` back as they were before, the last one first: the old content
// written back, a new source removed with its saved passwords.
void UndoSourceChanges(const std::filesystem::path& sourcesFolder,
                       const std::vector<SourceChange>& changes);

}  // namespace stores::evolution
