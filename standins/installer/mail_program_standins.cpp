/*
 * Makes the given program reachable under the mail program names in the environment's Program
 * Files. The program's path is made absolute and must be a regular file; then PlaceLink puts a
 * symbolic link at each name. The overloads without a path use the program beside ProgramPath().
 */
#include "standins/installer/mail_program_standins.h"

#include <system_error>

#include "platform/files/private_folder.h"
#include "platform/files/program_path.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// True when `link` leads to `target` afterwards. A link storing exactly `target` is kept, and one
// storing other text is replaced. A file that is not a link is always left in place and counts
// only if it is the same file, such as a hard link. A missing link is created along with its
// folders.
bool PlaceLink(const fs::path& link, const fs::path& target) {
    std::error_code error;
    if (fs::is_symlink(fs::symlink_status(link, error))) {
        if (fs::read_symlink(link, error) == target) return true;
        fs::remove(link, error);
    } else if (fs::exists(fs::symlink_status(link, error))) {
        return fs::equivalent(link, target, error);
    }
    CreatePrivateFolder(link.parent_path());
    fs::create_symlink(target, link, error);
    return !error;
}

}  // namespace

// Both links are attempted before their results are combined, so a failure on the first does not
// skip the second.
bool InstallMailProgramStandIns(const WindowsEnvironment& environment, const fs::path& standIn) {
    std::error_code error;
    const fs::path target = fs::absolute(standIn, error);
    if (error || !fs::is_regular_file(target, error)) return false;
    const fs::path programFiles = environment.ProgramFiles();
    const bool outlookExpress = PlaceLink(programFiles / "Outlook Express" / "msimn.exe", target);
    const bool windowsMail = PlaceLink(programFiles / "Windows Mail" / "winmail.exe", target);
    return outlookExpress && windowsMail;
}

bool InstallOutlookStandIn(const WindowsEnvironment& environment, const fs::path& standIn) {
    std::error_code error;
    const fs::path target = fs::absolute(standIn, error);
    if (error || !fs::is_regular_file(target, error)) return false;
    return PlaceLink(environment.ProgramFiles() / "Microsoft Office" / "Office12" / "Outlook.exe",
                     target);
}

bool InstallOutlookStandIn(const WindowsEnvironment& environment) {
    return InstallOutlookStandIn(environment,
                                 fs::path(ProgramPath()).parent_path() / "kelmora-outlook");
}

bool InstallMailProgramStandIns(const WindowsEnvironment& environment) {
    return InstallMailProgramStandIns(environment,
                                      fs::path(ProgramPath()).parent_path() / "kelmora-mailer");
}

}  // namespace platform
