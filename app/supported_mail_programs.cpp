/*
 * Holds the table of supported Linux mail programs and the checks each row points to. Installation
 * is judged by executable files at fixed places or by Thunderbird's own install lookup. An account
 * store is judged by the program's profile or account sources under HOME or XDG_CONFIG_HOME, both
 * read from the environment passed in rather than the process's own.
 */
#include "app/supported_mail_programs.h"

#include <unistd.h>

#include <filesystem>
#include <string_view>
#include <system_error>

#include "stores/evolution/evolution_sources.h"
#include "stores/thunderbird/thunderbird_install.h"
#include "stores/thunderbird/thunderbird_profile.h"

namespace {

// Where Debian and the other distributions put Evolution's window and the data server's
// source registry.
constexpr const char* kEvolutionPrograms[] = {
    "/usr/bin/evolution",
    "/usr/libexec/evolution-source-registry",
    "/usr/lib/evolution/evolution-source-registry",
    "/usr/lib/evolution-data-server/evolution-source-registry",
};

// An unset variable and one set to empty both give the empty string, and the callers treat both as
// missing.
std::string Variable(const platform::ProcessEnvironment& environment, const std::string& name) {
    const auto found = environment.find(name);
    return found == environment.end() ? std::string() : found->second;
}

}  // namespace

const std::vector<SupportedMailProgram>& SupportedMailPrograms() {
    // A function-local static, built on the first call and kept for the program's life, so the row
    // addresses FindSupportedMailProgram hands out stay valid; the row order is the preference
    // order, Thunderbird first.
    static const std::vector<SupportedMailProgram> programs = {
        {LinuxMailProgram::kThunderbird,
         "thunderbird",
         "Thunderbird",
         {"thunderbird.desktop", "org.mozilla.Thunderbird.desktop",
          "thunderbird_thunderbird.desktop"},
         "thunderbird",
         ThunderbirdInstalled,
         ThunderbirdHasStore},
        {LinuxMailProgram::kEvolution,
         "evolution",
         "Evolution",
         {"org.gnome.Evolution.desktop", "evolution.desktop"},
         "evolution",
         EvolutionInstalled,
         EvolutionHasStore},
    };
    return programs;
}

const SupportedMailProgram* FindSupportedMailProgram(LinuxMailProgram program) {
    for (const SupportedMailProgram& row : SupportedMailPrograms()) {
        // Only the programs that have a row match; kWindowsEnvironment has none and gives null.
        if (row.program == program) return &row;
    }
    return nullptr;
}

bool ThunderbirdInstalled(const platform::ProcessEnvironment&) {
    return thunderbird::FindInstalledThunderbird().has_value();
}

bool ThunderbirdHasStore(const platform::ProcessEnvironment& environment) {
    const std::string home = Variable(environment, "HOME");
    if (home.empty()) return false;
    // With no installation found, the default profile is looked up with an empty hash.
    const auto installation = thunderbird::FindInstalledThunderbird();
    const thunderbird::ProfileLookup lookup = thunderbird::FindDefaultProfile(
        home, installation ? std::string_view(installation->hash) : std::string_view());
    // A profile that cannot be told among several is still Thunderbird's store of this user.
    return lookup.profile.has_value() || !lookup.error.empty();
}

bool EvolutionInstalled(const platform::ProcessEnvironment&) {
    for (const char* program : kEvolutionPrograms) {
        // X_OK: the file must exist and be executable by this user; the source registry alone is
        // enough.
        if (::access(program, X_OK) == 0) return true;
    }
    return false;
}

bool EvolutionHasStore(const platform::ProcessEnvironment& environment) {
    std::filesystem::path config = Variable(environment, "XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored like an unset one, and ~/.config is used instead.
    if (config.empty() || !config.is_absolute()) {
        const std::string home = Variable(environment, "HOME");
        if (home.empty()) return false;
        config = std::filesystem::path(home) / ".config";
    }
    stores::evolution::EvolutionSources sources(config / "evolution" / "sources");
    sources.Load();
    std::error_code error;
    // An error opening or stepping the folder ends the loop without throwing, so a missing sources
    // folder gives false.
    for (std::filesystem::directory_iterator entry(sources.Folder(), error), end;
         !error && entry != end; entry.increment(error)) {
        if (entry->path().extension() != ".source") continue;
        // A source is looked up by its file stem, e.g. system-proxy.source as "system-proxy",
        // which has no Mail Account group and so is passed over.
        const auto* source = sources.Find(entry->path().stem().string());
        if (source && source->HasGroup("Mail Account")) return true;
    }
    return false;
}
