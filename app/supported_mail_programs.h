#pragma once
// The Linux mail programs the wizard can set an account up in, one row each, in the order
// the wizard prefers them when nothing else decides: what --mail-program calls each, the
// names of its .desktop file as a default mailto handler, the Debian package that installs
// it, and how to tell whether it is installed and whether it has an account store for this
// user. A program is added by adding its row (and its LinuxMailer, linux_mailer.h).

#include <string>
#include <vector>

#include "platform/shell/mailto_handler.h"

enum class LinuxMailProgram { kWindowsEnvironment, kThunderbird, kEvolution };

struct SupportedMailProgram {
    LinuxMailProgram program;
    std::string option;  // the value of --mail-program that names it: "thunderbird"
    std::string name;    // as the log and the boxes name it: "Thunderbird"
    // The .desktop file names under which it can be the default mailto handler (its
    // distribution's, Flatpak's, Snap's).
    std::vector<std::string> desktopFiles;
    std::string package;  // the Debian package that installs it
    bool (*installed)(const platform::ProcessEnvironment& environment);
    bool (*hasStore)(const platform::ProcessEnvironment& environment);
};

// Every supported program, the preferred first.
const std::vector<SupportedMailProgram>& SupportedMailPrograms();

// The row of `program`; nothing for the Windows environment.
const SupportedMailProgram* FindSupportedMailProgram(LinuxMailProgram program);

// Thunderbird is installed: the program file is in one of the folders its packages use.
bool ThunderbirdInstalled(const platform::ProcessEnvironment& environment);

// Thunderbird's store: its default profile for this user is found (any of its installs).
bool ThunderbirdHasStore(const platform::ProcessEnvironment& environment);

// Evolution is installed, or at least evolution-data-server's source registry, which takes
// the sources the wizard writes while it runs and at the next start of Evolution.
bool EvolutionInstalled(const platform::ProcessEnvironment& environment);

// Evolution's store: $XDG_CONFIG_HOME/evolution/sources (~/.config when unset) holds a
// mail account's source. The data server's own first start writes other sources there
// (system-proxy.source), which make no store.
bool EvolutionHasStore(const platform::ProcessEnvironment& environment);
