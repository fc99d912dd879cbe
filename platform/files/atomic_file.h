#pragma once
// Replaces a file's content so that, wherever the machine or the process stops, the file
// holds either all of its old content or all of the new: the new content is written to
// "<file>.tmp" in the same folder, flushed to the disk, and renamed over the file. A ".tmp"
// file left by an earlier stop is simply written over, or removed by
// RemoveUnfinishedReplacement.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace platform {

// The file gets exactly `mode` as its permissions. Returns false, with `error` saying why,
// when the content could not be saved; the file then holds its old content. `beforeRename`
// runs when the new content is on the disk but not yet in place.
bool ReplaceFileContent(const std::filesystem::path& file, std::string_view content, unsigned mode,
                        std::string& error, const std::function<void()>& beforeRename = {});

// Removes the "<file>.tmp" that a stop in the middle of ReplaceFileContent left behind (it
// may hold what the file holds). Only for a caller that knows that no replacement of the
// file is in progress, such as one holding the file's lock.
void RemoveUnfinishedReplacement(const std::filesystem::path& file);

}  // namespace platform
