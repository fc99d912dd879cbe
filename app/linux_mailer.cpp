/*
 * Turns the start-up choice into a mailer object. It reads the user's home or configuration
 * directory from the environment at the moment of the call, and each mailer gets only that base
 * directory. The Windows environment gets no object, which makes the caller take the Windows path.
 */
#include "app/linux_mailer.h"

#include <cstdlib>

#include "app/evolution_mailer.h"
#include "app/mail_program_choice.h"
#include "app/sylpheed_family_mailer.h"
#include "app/thunderbird_mailer.h"

std::unique_ptr<LinuxMailer> MakeLinuxMailer(LinuxMailProgram program) {
    switch (program) {
        case LinuxMailProgram::kThunderbird: {
            const char* home = std::getenv("HOME");
            // An unset HOME becomes an empty base directory.
            return std::make_unique<ThunderbirdMailer>(home ? home : "",
                                                       thunderbird::FindInstalledThunderbird());
        }
        case LinuxMailProgram::kEvolution: {
            const char* config = std::getenv("XDG_CONFIG_HOME");
            // An empty XDG_CONFIG_HOME counts as unset. The fallback is $HOME/.config, or the
            // relative ".config" when HOME is unset too.
            if (config && *config) return std::make_unique<EvolutionMailer>(config);
            const char* home = std::getenv("HOME");
            return std::make_unique<EvolutionMailer>(std::filesystem::path(home ? home : "") /
                                                     ".config");
        }
        case LinuxMailProgram::kSylpheed:
        case LinuxMailProgram::kClawsMail: {
            const char* home = std::getenv("HOME");
            return std::make_unique<SylpheedFamilyMailer>(
                program == LinuxMailProgram::kSylpheed ? SylpheedProgram() : ClawsMailProgram(),
                home ? home : "");
        }
        case LinuxMailProgram::kWindowsEnvironment:
            return nullptr;
    }
    // Reached only for a value outside the enumerators.
    return nullptr;
}
