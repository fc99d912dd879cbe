/*
 * Decides which mail program the wizard sets up. GatherChoiceFacts collects the facts once: the
 * command line option, an environment variable, the default mailto handler, and whether each
 * supported program is installed and has an account store. ChooseMailProgram then depends on
 * nothing but those facts, so the per-program check can be swapped for another function. The
 * precedence is the option, then the variable, then the default handler if installed. After those
 * come the first installed program with a store, then the first installed one, both in table
 * order. Every outcome carries a reason for the log.
 */
#include "app/mail_program_choice.h"

#include <string_view>
#include <utility>

#include "platform/text/text.h"

namespace {

constexpr std::string_view kOption = "--mail-program";
constexpr const char* kWindowsOption = "windows";

MailProgramChoice Chosen(LinuxMailProgram program, std::string reason) {
    MailProgramChoice choice;
    choice.program = program;
    choice.reason = std::move(reason);
    return choice;
}

MailProgramFacts FactsOf(const ChoiceFacts& facts, LinuxMailProgram program) {
    const auto found = facts.programs.find(program);
    // A program missing from the facts gets default-constructed facts.
    return found == facts.programs.end() ? MailProgramFacts{} : found->second;
}

// "thunderbird、evolution、windows": the values the option takes.
std::string OptionValues() {
    std::string values;
    for (const SupportedMailProgram& row : SupportedMailPrograms()) {
        // With rows "thunderbird" and "evolution", the result is "thunderbird、evolution、windows".
        values += row.option + "、";
    }
    return values + kWindowsOption;
}

MailProgramChoice ChooseByOption(const std::string& value) {
    for (const SupportedMailProgram& row : SupportedMailPrograms()) {
        // The value must match a row's option exactly, case included.
        if (value == row.option) return Chosen(row.program, "--mail-program names " + row.name);
    }
    if (value == kWindowsOption) {
        return Chosen(LinuxMailProgram::kWindowsEnvironment,
                      "--mail-program names the Windows environment");
    }
    // An unknown value sets only the error, so the caller shows it and stops without using
    // program.
    MailProgramChoice choice;
    choice.error = platform::FromUtf8("--mail-program に指定されたメールソフト「" + value +
                                      "」には対応していません。" + OptionValues() +
                                      " のいずれかを指定してください。");
    return choice;
}

}  // namespace

std::optional<LinuxMailProgram> MailProgramOfDesktopFile(const std::string& desktopFile) {
    for (const SupportedMailProgram& row : SupportedMailPrograms()) {
        for (const std::string& name : row.desktopFiles) {
            if (desktopFile == name) return row.program;
        }
    }
    return std::nullopt;
}

MailProgramChoice ChooseMailProgram(const ChoiceFacts& facts) {
    // A given option decides alone, even when empty; an empty value matches no row and gives the
    // error.
    if (facts.option) return ChooseByOption(*facts.option);
    if (facts.windowsEnvironmentSet) {
        return Chosen(LinuxMailProgram::kWindowsEnvironment, "KELMORA_WINDOWS_ENV is set");
    }
    if (const std::optional<LinuxMailProgram> preferred =
            MailProgramOfDesktopFile(facts.defaultMailtoHandler)) {
        const MailProgramFacts found = FactsOf(facts, *preferred);
        // The default handler wins only when it is installed; otherwise it falls through to the
        // scans below with no preference.
        if (found.installed) {
            return Chosen(*preferred, FindSupportedMailProgram(*preferred)->name +
                                          " is the default mail program (" +
                                          facts.defaultMailtoHandler + ") and is installed" +
                                          (found.hasStore ? ", with an account store" : ""));
        }
    }
    // A store whose program is not installed counts for nothing: no program would read it.
    for (const SupportedMailProgram& row : SupportedMailPrograms()) {
        const MailProgramFacts found = FactsOf(facts, row.program);
        if (found.installed && found.hasStore) {
            return Chosen(row.program, row.name + " is installed and has an account store");
        }
    }
    // The same table order as the loop above, so with two installed programs and no stores the
    // first row wins.
    for (const SupportedMailProgram& row : SupportedMailPrograms()) {
        if (FactsOf(facts, row.program).installed) {
            return Chosen(row.program, row.name + " is installed (no account store yet)");
        }
    }
    MailProgramChoice none;
    none.reason = "no supported mail program is installed";
    none.noneInstalled = true;
    return none;
}

std::optional<std::string> MailProgramOption(int argc, const char* const* argv) {
    std::optional<std::string> value;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == kOption) {
            // The last occurrence wins. "--mail-program" as the final argument gives an empty
            // value. In the separated form, the next argument is taken as the value even when it
            // starts with "--".
            value = i + 1 < argc ? std::string(argv[++i]) : std::string();
        } else if (argument.starts_with(kOption) && argument.size() > kOption.size() &&
                   argument[kOption.size()] == '=') {
            // "--mail-program=" gives an empty value, and "--mail-programs" matches neither form.
            value = std::string(argument.substr(kOption.size() + 1));
        }
    }
    return value;
}

MailProgramCheck RealMailProgramCheck(const platform::ProcessEnvironment& environment) {
    // The environment is captured by reference, so the function may be called only while that
    // environment still exists.
    return [&environment](const SupportedMailProgram& row) {
        return MailProgramFacts{row.installed(environment), row.hasStore(environment)};
    };
}

ChoiceFacts GatherChoiceFacts(int argc, const char* const* argv,
                              const platform::ProcessEnvironment& environment,
                              const MailProgramCheck& check, std::chrono::milliseconds limit) {
    ChoiceFacts facts;
    facts.option = MailProgramOption(argc, argv);
    facts.windowsEnvironmentSet = environment.contains("KELMORA_WINDOWS_ENV");
    facts.defaultMailtoHandler = platform::DefaultMailtoHandler(environment, limit);
    for (const SupportedMailProgram& row : SupportedMailPrograms()) {
        // Every supported row is checked, so programs has an entry for each of them.
        facts.programs[row.program] = check(row);
    }
    return facts;
}
