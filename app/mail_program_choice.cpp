#include "app/mail_program_choice.h"

#include <filesystem>
#include <string_view>
#include <system_error>

#include "stores/thunderbird/thunderbird_install.h"
#include "stores/thunderbird/thunderbird_profile.h"

namespace {

constexpr std::string_view kOption = "--mail-program";

const char* NameOf(LinuxMailProgram program) {
    switch (program) {
        case LinuxMailProgram::kThunderbird:
            return "Thunderbird";
        case LinuxMailProgram::kEvolution:
            return "Evolution";
        case LinuxMailProgram::kSylpheed:
            return "Sylpheed";
        case LinuxMailProgram::kClawsMail:
            return "Claws Mail";
        case LinuxMailProgram::kWindowsEnvironment:
            break;
    }
    return "the Windows environment";
}

bool HasStore(const ChoiceFacts& facts, LinuxMailProgram program) {
    switch (program) {
        case LinuxMailProgram::kThunderbird:
            return facts.thunderbirdHasStore;
        case LinuxMailProgram::kEvolution:
            return facts.evolutionHasStore;
        case LinuxMailProgram::kSylpheed:
            return facts.sylpheedHasStore;
        case LinuxMailProgram::kClawsMail:
            return facts.clawsMailHasStore;
        case LinuxMailProgram::kWindowsEnvironment:
            break;
    }
    return false;
}

std::string Variable(const platform::ProcessEnvironment& environment, const std::string& name) {
    const auto found = environment.find(name);
    return found == environment.end() ? std::string() : found->second;
}

}  // namespace

std::optional<LinuxMailProgram> MailProgramOfDesktopFile(const std::string& desktopFile) {
    if (desktopFile == "thunderbird.desktop" || desktopFile == "org.mozilla.Thunderbird.desktop" ||
        desktopFile == "thunderbird_thunderbird.desktop") {
        return LinuxMailProgram::kThunderbird;
    }
    if (desktopFile == "org.gnome.Evolution.desktop" || desktopFile == "evolution.desktop") {
        return LinuxMailProgram::kEvolution;
    }
    if (desktopFile == "sylpheed.desktop") return LinuxMailProgram::kSylpheed;
    if (desktopFile == "claws-mail.desktop") return LinuxMailProgram::kClawsMail;
    return std::nullopt;
}

MailProgramChoice ChooseMailProgram(const ChoiceFacts& facts) {
    using enum LinuxMailProgram;
    if (facts.option) {
        const std::string& value = *facts.option;
        if (value == "thunderbird") return {kThunderbird, "--mail-program names Thunderbird", {}};
        if (value == "evolution") return {kEvolution, "--mail-program names Evolution", {}};
        if (value == "sylpheed") return {kSylpheed, "--mail-program names Sylpheed", {}};
        if (value == "claws-mail") return {kClawsMail, "--mail-program names Claws Mail", {}};
        if (value == "windows") {
            return {kWindowsEnvironment, "--mail-program names the Windows environment", {}};
        }
        return {kWindowsEnvironment,
                {},
                "Unknown mail program \"" + value +
                    "\" for --mail-program: use thunderbird, evolution, sylpheed, claws-mail or "
                    "windows."};
    }
    if (facts.windowsEnvironmentSet) {
        return {kWindowsEnvironment, "KELMORA_WINDOWS_ENV is set", {}};
    }
    const std::optional<LinuxMailProgram> preferred =
        MailProgramOfDesktopFile(facts.defaultMailtoHandler);
    if (preferred && HasStore(facts, *preferred)) {
        return {*preferred,
                std::string(NameOf(*preferred)) + " is the default mail program (" +
                    facts.defaultMailtoHandler + ") and has an account store",
                {}};
    }
    if (facts.thunderbirdHasStore) {
        return {kThunderbird, "Thunderbird has an account store", {}};
    }
    if (facts.evolutionHasStore) {
        return {kEvolution, "Evolution has an account store", {}};
    }
    if (facts.sylpheedHasStore) return {kSylpheed, "Sylpheed has an account store", {}};
    if (facts.clawsMailHasStore) return {kClawsMail, "Claws Mail has an account store", {}};
    return {kWindowsEnvironment, "no Linux mail program has an account store for this user", {}};
}

std::optional<std::string> MailProgramOption(int argc, const char* const* argv) {
    std::optional<std::string> value;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == kOption) {
            value = i + 1 < argc ? std::string(argv[++i]) : std::string();
        } else if (argument.starts_with(kOption) && argument.size() > kOption.size() &&
                   argument[kOption.size()] == '=') {
            value = std::string(argument.substr(kOption.size() + 1));
        }
    }
    return value;
}

ChoiceFacts GatherChoiceFacts(int argc, const char* const* argv,
                              const platform::ProcessEnvironment& environment,
                              const StoreCheck& thunderbirdHasStore,
                              const StoreCheck& evolutionHasStore,
                              std::chrono::milliseconds limit) {
    ChoiceFacts facts;
    facts.option = MailProgramOption(argc, argv);
    facts.windowsEnvironmentSet = environment.contains("KELMORA_WINDOWS_ENV");
    facts.defaultMailtoHandler = platform::DefaultMailtoHandler(environment, limit);
    facts.thunderbirdHasStore = thunderbirdHasStore();
    facts.evolutionHasStore = evolutionHasStore();
    facts.sylpheedHasStore = SylpheedHasStore(environment);
    facts.clawsMailHasStore = ClawsMailHasStore(environment);
    return facts;
}

bool ThunderbirdHasStore(const platform::ProcessEnvironment& environment) {
    const std::string home = Variable(environment, "HOME");
    if (home.empty()) return false;
    const auto installation = thunderbird::FindInstalledThunderbird();
    const thunderbird::ProfileLookup lookup = thunderbird::FindDefaultProfile(
        home, installation ? std::string_view(installation->hash) : std::string_view());
    // A profile that cannot be told among several is still Thunderbird's store of this user.
    return lookup.profile.has_value() || !lookup.error.empty();
}

bool EvolutionHasStore(const platform::ProcessEnvironment& environment) {
    std::filesystem::path config = Variable(environment, "XDG_CONFIG_HOME");
    if (config.empty() || !config.is_absolute()) {
        const std::string home = Variable(environment, "HOME");
        if (home.empty()) return false;
        config = std::filesystem::path(home) / ".config";
    }
    std::error_code error;
    for (std::filesystem::directory_iterator entry(config / "evolution" / "sources", error), end;
         !error && entry != end; entry.increment(error)) {
        if (entry->path().extension() == ".source" && entry->is_regular_file(error)) return true;
    }
    return false;
}

namespace {

bool HomeHoldsFile(const platform::ProcessEnvironment& environment, const char* relative) {
    const std::string home = Variable(environment, "HOME");
    std::error_code error;
    return !home.empty() &&
           std::filesystem::is_regular_file(std::filesystem::path(home) / relative, error);
}

}  // namespace

bool SylpheedHasStore(const platform::ProcessEnvironment& environment) {
    return HomeHoldsFile(environment, ".sylpheed-2.0/accountrc");
}

bool ClawsMailHasStore(const platform::ProcessEnvironment& environment) {
    return HomeHoldsFile(environment, ".claws-mail/accountrc");
}
