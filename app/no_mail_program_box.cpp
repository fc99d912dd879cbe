/*
 * Builds the text of the box shown at start when no supported mail program is installed, naming
 * every row of SupportedMailPrograms(), and shows it as an error box.
 */
#include "app/no_mail_program_box.h"

#include "app/string_table.h"
#include "app/supported_mail_programs.h"
#include "platform/text/text.h"
#include "platform/windows/application.h"
#include "platform/windows/message_box.h"

std::u16string NoMailProgramText() {
    const std::vector<SupportedMailProgram>& programs = SupportedMailPrograms();
    std::u16string names;
    for (const SupportedMailProgram& row : programs) {
        if (!names.empty()) names += u"、";
        names += platform::FromUtf8(row.name);
    }
    // The first row is the preferred program; front() needs a non-empty table, which the two fixed
    // rows give.
    const SupportedMailProgram& preferred = programs.front();
    return FormatString1(IDS_NO_MAIL_PROGRAM, names) + u"\n\n" +
           FormatString1(IDS_HOW_TO_INSTALL_MAIL_PROGRAM, platform::FromUtf8(preferred.name)) +
           u"\n\nsudo apt install " + platform::FromUtf8(preferred.package);
}

void ShowNoMailProgramBox() {
    platform::AppMessageBox(NoMailProgramText(), platform::MB_OK | platform::MB_ICONERROR);
}
