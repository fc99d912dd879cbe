#pragma once
// The stand-ins for the mail programs the wizard configures: the program kelmora-mailer,
// built beside the wizard, placed into a Windows environment's Program Files as
//   Outlook Express/msimn.exe
//   Windows Mail/winmail.exe
// Each is a symbolic link, so the program sees the name it was started by.

#include <filesystem>

#include "platform/files/windows_environment.h"

namespace platform {

// Places the links to the given stand-in program where they are missing; a link that
// points elsewhere is pointed at it again, and any other file found there is left alone.
// True when both names lead to the stand-in afterwards.
bool InstallMailProgramStandIns(const WindowsEnvironment& environment,
                                const std::filesystem::path& standIn);

// The same with the kelmora-mailer found beside the running program; false when there is
// none.
bool InstallMailProgramStandIns(const WindowsEnvironment& environment);

// Places the stand-in for Microsoft Outlook 2007 (kelmora-outlook) as
//   Microsoft Office/Office12/Outlook.exe
// in the same way. True when that name leads to the stand-in afterwards.
bool InstallOutlookStandIn(const WindowsEnvironment& environment,
                           const std::filesystem::path& standIn);
// The same with the kelmora-outlook found beside the running program.
bool InstallOutlookStandIn(const WindowsEnvironment& environment);

}  // namespace platform
