#include "app/linux_mailer.h"

#include <cstdlib>

#include "app/mail_program_choice.h"
#include "app/thunderbird_mailer.h"

std::unique_ptr<LinuxMailer> MakeLinuxMailer(LinuxMailProgram program) {
    switch (program) {
        case LinuxMailProgram::kThunderbird: {
            const char* home = std::getenv("HOME");
            return std::make_unique<ThunderbirdMailer>(home ? home : "",
                                                       thunderbird::FindInstalledThunderbird());
        }
        case LinuxMailProgram::kEvolution:  // not yet set up by the wizard
        case LinuxMailProgram::kWindowsEnvironment:
            return nullptr;
    }
    return nullptr;
}
