#pragma once
// Which mail program the wizard sets the account up in, on Linux. It takes the customer's
// own mail program without asking where it can tell:
// 1. the command-line option names it outright:
//    --mail-program thunderbird|evolution|sylpheed|claws-mail|windows (also
//    --mail-program=<name>);
// 2. else KELMORA_WINDOWS_ENV set keeps the stand-in Windows environment;
// 3. else the desktop's default mail program (the x-scheme-handler/mailto association, as
//    `xdg-mime query default` reads it), when that program has an account store for this
//    user;
// 4. else the one that has an account store (in the order Thunderbird, Evolution, Sylpheed,
//    Claws Mail);
// 5. else the stand-in Windows environment, as on a fresh machine.
// The facts are gathered once at start; the choice itself is made from them alone.

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "platform/shell/mailto_handler.h"

enum class LinuxMailProgram {
    kWindowsEnvironment,
    kThunderbird,
    kEvolution,
    kSylpheed,
    kClawsMail
};

struct ChoiceFacts {
    // The value given with --mail-program, as given; nothing without the option.
    std::optional<std::string> option;
    bool windowsEnvironmentSet = false;  // KELMORA_WINDOWS_ENV is set
    // The .desktop file name of the default mailto handler, e.g. "thunderbird.desktop";
    // empty when there is none or it could not be read.
    std::string defaultMailtoHandler;
    bool thunderbirdHasStore = false;
    bool evolutionHasStore = false;
    bool sylpheedHasStore = false;
    bool clawsMailHasStore = false;
};

struct MailProgramChoice {
    LinuxMailProgram program = LinuxMailProgram::kWindowsEnvironment;
    std::string reason;  // one line, for the log
    std::string error;   // not empty: the option names no mail program; nothing is chosen
};

MailProgramChoice ChooseMailProgram(const ChoiceFacts& facts);

// The program that a default mailto handler's .desktop file name stands for (Debian's,
// Flatpak's and Snap's names of Thunderbird, GNOME's and the older name of Evolution);
// nothing for any other program.
std::optional<LinuxMailProgram> MailProgramOfDesktopFile(const std::string& desktopFile);

// Whether the mail program has an account store for this user, looked up when asked.
using StoreCheck = std::function<bool()>;

// The facts of this start: the option from the command line, KELMORA_WINDOWS_ENV from
// `environment`, the default mailto handler by xdg-mime run with `environment` (waiting at
// most `limit`), Thunderbird's and Evolution's stores by the two checks, Sylpheed's and Claws
// Mail's from `environment`.
ChoiceFacts GatherChoiceFacts(int argc, const char* const* argv,
                              const platform::ProcessEnvironment& environment,
                              const StoreCheck& thunderbirdHasStore,
                              const StoreCheck& evolutionHasStore,
                              std::chrono::milliseconds limit = std::chrono::seconds(3));

// The value of --mail-program in argv (the last one given, as options go); an empty value
// when the option ends the command line.
std::optional<std::string> MailProgramOption(int argc, const char* const* argv);

// Thunderbird's store: its default profile for this user is found (any of its installs).
bool ThunderbirdHasStore(const platform::ProcessEnvironment& environment);

// Evolution's store: $XDG_CONFIG_HOME/evolution/sources (~/.config when unset) holds any
// *.source file.
bool EvolutionHasStore(const platform::ProcessEnvironment& environment);

// Sylpheed's and Claws Mail's stores: ~/.sylpheed-2.0/accountrc, ~/.claws-mail/accountrc.
bool SylpheedHasStore(const platform::ProcessEnvironment& environment);
bool ClawsMailHasStore(const platform::ProcessEnvironment& environment);
