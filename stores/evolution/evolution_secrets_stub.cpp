// Stands in for the Secret Service until the real one is here: no password is saved.
#include "stores/evolution/evolution_secrets.h"

SecretSaveOutcome SaveEvolutionPassword(const std::string& /*sourceUid*/,
                                        const std::string& /*label*/,
                                        const std::string& /*password*/) {
    return {SecretSaveResult::NoService, "no Secret Service in this build"};
}
