#pragma once
// Which mail program the wizard sets the account up in, on Linux. It takes the customer's
// own mail program without asking where it can tell:
// 1. the command-line option names it outright:
//    --mail-program thunderbird|evolution|windows (also --mail-program=<name>);
// 2. else KELMORA_WINDOWS_ENV set keeps the stand-in Windows environment;
// 3. else the desktop's default mail program (the x-scheme-handler/mailto association, as
//    `xdg-mime query default` reads it), when it is a supported program and installed;
// 4. else the installed program that has an account store for this user (the first of
//    SupportedMailPrograms() when several have);
// 5. else the installed program (the first of SupportedMailPrograms() when several are),
//    whose store is then made as the program's own first start makes it;
// 6. else none: no supported program is installed, and the wizard says so and ends.
// The stand-in Windows environment, a demonstration and a test bed, is never taken unless
// asked for (1 or 2). The facts are gathered once at start; the choice itself is made from
// them alone.

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "app/supported_mail_programs.h"
#include "platform/shell/mailto_handler.h"

// What the wizard found of one supported program at start.
struct MailProgramFacts {
    bool installed = false;
    bool hasStore = false;
};

struct ChoiceFacts {
    // The value given with --mail-program, as given; nothing without the option.
    std::optional<std::string> option;
    bool windowsEnvironmentSet = false;  // KELMORA_WINDOWS_ENV is set
    // The .desktop file name of the default mailto handler, e.g. "thunderbird.desktop";
    // empty when there is none or it could not be read.
    std::string defaultMailtoHandler;
    // Of every supported program; one missing here is neither installed nor has a store.
    std::map<LinuxMailProgram, MailProgramFacts> programs;
};

struct MailProgramChoice {
    LinuxMailProgram program = LinuxMailProgram::kWindowsEnvironment;
    std::string reason;  // one line, for the log
    // Not empty: the option names no mail program; nothing is chosen. In Japanese, for the
    // customer.
    std::u16string error;
    // No supported program is installed: nothing is chosen, and the wizard ends.
    bool noneInstalled = false;
};

MailProgramChoice ChooseMailProgram(const ChoiceFacts& facts);

// The program that a default mailto handler's .desktop file name stands for; nothing for
// any other program.
std::optional<LinuxMailProgram> MailProgramOfDesktopFile(const std::string& desktopFile);

// Looks up the facts of one supported program.
using MailProgramCheck = std::function<MailProgramFacts(const SupportedMailProgram&)>;

// The row's own checks, run on `environment`.
MailProgramCheck RealMailProgramCheck(const platform::ProcessEnvironment& environment);

// The facts of this start: the option from the command line, KELMORA_WINDOWS_ENV from
// `environment`, the default mailto handler by xdg-mime run with `environment` (waiting at
// most `limit`), and each supported program's by `check`.
ChoiceFacts GatherChoiceFacts(int argc, const char* const* argv,
                              const platform::ProcessEnvironment& environment,
                              const MailProgramCheck& check,
                              std::chrono::milliseconds limit = std::chrono::seconds(3));

// The value of --mail-program in argv (the last one given, as options go); an empty value
// when the option ends the command line.
std::optional<std::string> MailProgramOption(int argc, const char* const* argv);
