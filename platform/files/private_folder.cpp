/*
 * Sets the process umask so that new files stay private, creates chains of folders for the user
 * alone, and judges existing folders and files by owner, write bits and link status. When
 * something is unfit it returns a reason built with AboutFile.
 */
#include "platform/files/private_folder.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <system_error>
#include <vector>

#include "platform/files/system_error_text.h"

namespace platform {

// Clearing 077 removes every group and other bit from the modes that later creations ask for.
void KeepNewFilesPrivate() { ::umask(077); }

bool CreatePrivateFolder(const std::filesystem::path& folder) {
    // The missing folders, deepest first; then made from the top down.
    std::vector<std::filesystem::path> missing;
    std::error_code error;
    // Walks upward until it meets an existing folder; a path equal to its own parent is the root,
    // which ends the walk. For /a/b/c with only /a present, missing holds /a/b/c, then /a/b.
    for (std::filesystem::path at = folder; !at.empty() && !std::filesystem::exists(at, error);
         at = at.parent_path()) {
        missing.push_back(at);
        if (at == at.parent_path()) break;
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        // EEXIST is tolerated, so a folder that appears between the check and mkdir does not fail
        // the chain.
        if (::mkdir(it->c_str(), 0700) == 0) {
            ::chmod(it->c_str(), 0700);  // the umask may have taken bits away
        } else if (errno != EEXIST) {
            return false;
        }
    }
    // A file standing in the folder's place gives false here.
    return std::filesystem::is_directory(folder, error);
}

std::optional<std::string> UnsafeFolderReason(const std::filesystem::path& folder) {
    struct stat facts {};
    if (::stat(folder.c_str(), &facts) != 0) return std::nullopt;
    if (facts.st_uid != ::geteuid())
        return AboutFile(folder.string(), "ほかのユーザーのフォルダーです");
    if (facts.st_mode & (S_IWGRP | S_IWOTH)) {
        return AboutFile(folder.string(), "ほかのユーザーが変更できるフォルダーです");
    }
    return std::nullopt;
}

std::optional<std::string> UnsafeFileReason(const std::filesystem::path& file) {
    struct stat facts {};
    if (::lstat(file.c_str(), &facts) != 0 || !S_ISLNK(facts.st_mode)) return std::nullopt;
    return AboutFile(file.string(), "シンボリックリンクのため使いません");
}

}  // namespace platform
