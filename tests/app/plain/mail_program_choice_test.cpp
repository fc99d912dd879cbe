// Which mail program the wizard takes: a table of facts and the choice each gives, the
// option read from the command line, and the default mailto handler read by the real
// xdg-mime from a home folder of the test's own.

#include "app/mail_program_choice.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/no_mail_program_box.h"
#include "platform/text/text.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using enum LinuxMailProgram;

// What a program is on the machine: not installed, installed without a store (never
// started), installed with a store; and a store left behind by a program no longer installed.
constexpr MailProgramFacts kAbsent{false, false};
constexpr MailProgramFacts kNeverRun{true, false};
constexpr MailProgramFacts kUsed{true, true};
constexpr MailProgramFacts kLeftBehind{false, true};

// Builds the facts positionally: the option, whether the Windows variable is set, the default
// mailto handler, then a map keyed by program with exactly the two entries. The last table row
// skips this helper and passes an empty map, which must also end with nothing installed.
ChoiceFacts Facts(std::optional<std::string> option, bool windows, std::string handler,
                  MailProgramFacts thunderbird, MailProgramFacts evolution) {
    return {std::move(option),
            windows,
            std::move(handler),
            {{kThunderbird, thunderbird}, {kEvolution, evolution}}};
}

// One row of the table: a label that SCOPED_TRACE prints when the row fails, the facts fed in, and
// the program, reason text and none-installed flag the choice must give. The flag defaults to
// false, so only the rows that end with nothing installed spell it out.
struct ChoiceCase {
    const char* what;
    ChoiceFacts facts;
    LinuxMailProgram program;
    const char* reason;
    bool noneInstalled = false;
};

// The rows fix the order. An option wins over all else, then a set Windows variable, then the
// default mailto handler if that program is installed, with or without a store. A default that is
// unknown or not installed falls through to a program with a store, then to any installed one,
// Thunderbird first in both cases. With nothing installed the choice is the Windows environment
// and noneInstalled is set.
TEST(MailProgramChoice, FollowsTheRulesInOrder) {
    const std::vector<ChoiceCase> cases = {
        {"option thunderbird over everything",
         Facts("thunderbird", true, "org.gnome.Evolution.desktop", kAbsent, kUsed), kThunderbird,
         "--mail-program names Thunderbird"},
        {"option evolution over the Windows variable",
         Facts("evolution", true, "thunderbird.desktop", kUsed, kAbsent), kEvolution,
         "--mail-program names Evolution"},
        {"option windows over a default that is used",
         Facts("windows", false, "thunderbird.desktop", kUsed, kUsed), kWindowsEnvironment,
         "--mail-program names the Windows environment"},
        {"option windows with nothing installed", Facts("windows", false, "", kAbsent, kAbsent),
         kWindowsEnvironment, "--mail-program names the Windows environment"},
        {"the Windows variable over a default that is used",
         Facts(std::nullopt, true, "thunderbird.desktop", kUsed, kUsed), kWindowsEnvironment,
         "KELMORA_WINDOWS_ENV is set"},
        {"the Windows variable with nothing installed",
         Facts(std::nullopt, true, "", kAbsent, kAbsent), kWindowsEnvironment,
         "KELMORA_WINDOWS_ENV is set"},
        {"default Evolution never run, though Thunderbird has a store",
         Facts(std::nullopt, false, "org.gnome.Evolution.desktop", kUsed, kNeverRun), kEvolution,
         "Evolution is the default mail program (org.gnome.Evolution.desktop) and is "
         "installed"},
        {"default Evolution with a store",
         Facts(std::nullopt, false, "org.gnome.Evolution.desktop", kUsed, kUsed), kEvolution,
         "Evolution is the default mail program (org.gnome.Evolution.desktop) and is "
         "installed, with an account store"},
        {"default Evolution by its older name",
         Facts(std::nullopt, false, "evolution.desktop", kNeverRun, kNeverRun), kEvolution,
         "Evolution is the default mail program (evolution.desktop) and is installed"},
        {"default Thunderbird never run, though Evolution has a store",
         Facts(std::nullopt, false, "thunderbird.desktop", kNeverRun, kUsed), kThunderbird,
         "Thunderbird is the default mail program (thunderbird.desktop) and is installed"},
        {"default Thunderbird of Flatpak",
         Facts(std::nullopt, false, "org.mozilla.Thunderbird.desktop", kUsed, kAbsent),
         kThunderbird,
         "Thunderbird is the default mail program (org.mozilla.Thunderbird.desktop) and is "
         "installed, with an account store"},
        {"default Thunderbird of Snap",
         Facts(std::nullopt, false, "thunderbird_thunderbird.desktop", kUsed, kUsed), kThunderbird,
         "Thunderbird is the default mail program (thunderbird_thunderbird.desktop) and is "
         "installed, with an account store"},
        {"default Thunderbird not installed: the installed one",
         Facts(std::nullopt, false, "thunderbird.desktop", kLeftBehind, kNeverRun), kEvolution,
         "Evolution is installed (no account store yet)"},
        {"default Evolution not installed: the one with a store",
         Facts(std::nullopt, false, "org.gnome.Evolution.desktop", kUsed, kAbsent), kThunderbird,
         "Thunderbird is installed and has an account store"},
        {"another default, both with stores: Thunderbird first",
         Facts(std::nullopt, false, "claws-mail.desktop", kUsed, kUsed), kThunderbird,
         "Thunderbird is installed and has an account store"},
        {"another default, only Evolution has a store",
         Facts(std::nullopt, false, "claws-mail.desktop", kNeverRun, kUsed), kEvolution,
         "Evolution is installed and has an account store"},
        {"no default, only Thunderbird has a store",
         Facts(std::nullopt, false, "", kUsed, kNeverRun), kThunderbird,
         "Thunderbird is installed and has an account store"},
        {"a store left behind counts for nothing",
         Facts(std::nullopt, false, "", kNeverRun, kLeftBehind), kThunderbird,
         "Thunderbird is installed (no account store yet)"},
        {"no default, both never run: Thunderbird first",
         Facts(std::nullopt, false, "", kNeverRun, kNeverRun), kThunderbird,
         "Thunderbird is installed (no account store yet)"},
        {"another default, both never run: Thunderbird first",
         Facts(std::nullopt, false, "claws-mail.desktop", kNeverRun, kNeverRun), kThunderbird,
         "Thunderbird is installed (no account store yet)"},
        {"only Thunderbird installed, never run",
         Facts(std::nullopt, false, "", kNeverRun, kAbsent), kThunderbird,
         "Thunderbird is installed (no account store yet)"},
        {"only Evolution installed, never run", Facts(std::nullopt, false, "", kAbsent, kNeverRun),
         kEvolution, "Evolution is installed (no account store yet)"},
        {"nothing installed, a default named",
         Facts(std::nullopt, false, "thunderbird.desktop", kAbsent, kAbsent), kWindowsEnvironment,
         "no supported mail program is installed", true},
        {"nothing installed, stores left behind",
         Facts(std::nullopt, false, "", kLeftBehind, kLeftBehind), kWindowsEnvironment,
         "no supported mail program is installed", true},
        {"nothing known of the programs",
         {std::nullopt, false, "", {}},
         kWindowsEnvironment,
         "no supported mail program is installed",
         true},
    };
    // The reason is compared as exact text. For a default-handler choice it quotes the handler's
    // file name, as in "(thunderbird.desktop)", and adds ", with an account store" only when that
    // program has one.
    for (const ChoiceCase& c : cases) {
        SCOPED_TRACE(c.what);
        const MailProgramChoice choice = ChooseMailProgram(c.facts);
        EXPECT_EQ(choice.program, c.program);
        EXPECT_EQ(choice.reason, c.reason);
        EXPECT_EQ(choice.noneInstalled, c.noneInstalled);
        // error is a UTF-16 string, compared with u"" here and converted with ToUtf8 where its
        // text matters; none of the valid inputs above may produce one.
        EXPECT_EQ(choice.error, u"");
    }
}

// Matching is exact and case-sensitive: "Thunderbird" with a capital, an unknown name and an empty
// value all fail. The error quotes the value given and lists thunderbird, evolution and windows,
// while reason stays empty and noneInstalled false.
TEST(MailProgramChoice, AnUnknownOptionIsAnErrorNamingTheValues) {
    for (const char* value : {"Thunderbird", "outlook", ""}) {
        SCOPED_TRACE(value);
        const MailProgramChoice choice =
            ChooseMailProgram(Facts(value, false, "thunderbird.desktop", kUsed, kAbsent));
        EXPECT_EQ(platform::ToUtf8(choice.error),
                  std::string("--mail-program に指定されたメールソフト「") + value +
                      "」には対応していません。thunderbird、evolution、windows のいずれかを"
                      "指定してください。");
        EXPECT_EQ(choice.reason, "");
        EXPECT_FALSE(choice.noneInstalled);
    }
}

// No flag gives nullopt, and both "--mail-program value" and "--mail-program=value" give the
// value. A bare "=" or the flag as the last argument give an empty string, which ChooseMailProgram
// then rejects as unknown. A later flag overrides an earlier one. "--mail-programs=" is a
// different flag, and the stray word after it is not taken as a value.
TEST(MailProgramChoice, ReadsTheOptionFromTheCommandLine) {
    struct ArgvCase {
        std::vector<const char*> argv;
        std::optional<std::string> option;
    };
    const std::vector<ArgvCase> cases = {
        {{"kelmora"}, std::nullopt},
        {{"kelmora", "--mail-program", "evolution"}, "evolution"},
        {{"kelmora", "--mail-program=thunderbird"}, "thunderbird"},
        {{"kelmora", "--mail-program="}, ""},
        {{"kelmora", "--other", "--mail-program"}, ""},
        {{"kelmora", "--mail-program", "windows", "--mail-program=evolution"}, "evolution"},
        {{"kelmora", "--mail-programs=thunderbird", "thunderbird"}, std::nullopt},
    };
    for (const ArgvCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.argv));
        // argc is counted from the vector and cast to int; argv.data() gives the const char* array
        // that the function scans.
        EXPECT_EQ(MailProgramOption(static_cast<int>(c.argv.size()), c.argv.data()), c.option);
    }
}

// A home of its own, with nothing of a desktop session, as xdg-mime sees it.
platform::ProcessEnvironment HomeEnvironment(const TempFolder& home) {
    // Only these variables are passed, so xdg-mime sees no desktop session. The system data and
    // config folders named here are never created, which leaves the files a test writes under this
    // home as the only association it can find.
    return {{"PATH", "/usr/bin:/bin"},
            {"HOME", home.Path()},
            {"XDG_CONFIG_HOME", home / ".config"},
            {"XDG_DATA_HOME", home / ".local/share"},
            {"XDG_DATA_DIRS", home / "no-system-data"},
            {"XDG_CONFIG_DIRS", home / "no-system-config"}};
}

// An association needs both files: mimeapps.list in the config home names the mailto handler, and
// a .desktop file of that name must exist in the data home's applications folder.
// NoAssociationReadsAsNone removes the second and expects an empty handler. The entry's Exec is
// the do-nothing true command.
void AssociateMailto(const TempFolder& home, const std::string& desktopFile) {
    fs::create_directories(home / ".config");
    fs::create_directories(home / ".local/share/applications");
    WriteFile(home / ".config/mimeapps.list",
              "[Default Applications]\nx-scheme-handler/mailto=" + desktopFile + "\n");
    WriteFile(home / ".local/share/applications" / desktopFile,
              "[Desktop Entry]\nType=Application\nName=Mail\nExec=true %u\n"
              "MimeType=x-scheme-handler/mailto;\n");
}

// The facts of every supported program, as the check gives them.
MailProgramCheck Check(MailProgramFacts thunderbird, MailProgramFacts evolution) {
    // GatherChoiceFacts asks this check about each supported program, which gives the two map
    // entries checked below. The lambda copies both facts, and any row that is not Thunderbird
    // gets Evolution's.
    return [=](const SupportedMailProgram& row) {
        return row.program == kThunderbird ? thunderbird : evolution;
    };
}

// The handler comes from the real xdg-mime run in the test home and the option from argv. The
// Windows flag comes from the environment map passed in, not from the process's own variables.
TEST(MailProgramChoice, GathersTheFactsWithTheRealXdgMime) {
    TempFolder home;
    AssociateMailto(home, "thunderbird.desktop");
    platform::ProcessEnvironment environment = HomeEnvironment(home);
    const char* argv[] = {"kelmora", "--mail-program=evolution"};
    const ChoiceFacts facts = GatherChoiceFacts(2, argv, environment, Check(kUsed, kNeverRun));
    EXPECT_EQ(facts.defaultMailtoHandler, "thunderbird.desktop");
    EXPECT_EQ(facts.option, "evolution");
    EXPECT_FALSE(facts.windowsEnvironmentSet);
    EXPECT_EQ(facts.programs.size(), 2u);
    EXPECT_TRUE(facts.programs.at(kThunderbird).hasStore);
    EXPECT_TRUE(facts.programs.at(kEvolution).installed);
    EXPECT_FALSE(facts.programs.at(kEvolution).hasStore);

    // Only presence counts: the flag turns true although the folder it names is never created.
    environment["KELMORA_WINDOWS_ENV"] = home / "windows";
    const char* bare[] = {"kelmora"};
    // programs.at throws on a missing key, so these checks also require both entries even when
    // Thunderbird is reported as absent.
    const ChoiceFacts windows = GatherChoiceFacts(1, bare, environment, Check(kAbsent, kUsed));
    EXPECT_EQ(windows.option, std::nullopt);
    EXPECT_TRUE(windows.windowsEnvironmentSet);
    EXPECT_FALSE(windows.programs.at(kThunderbird).installed);
    EXPECT_TRUE(windows.programs.at(kEvolution).hasStore);
}

// The real checks on this machine, where both programs are installed (Thunderbird as Debian
// packages it, Evolution's data server), in a home where neither has ever run.
TEST(MailProgramChoice, TheRealChecksFindTheInstalledProgramsWithoutStores) {
    // A fresh temp home has no association and no store, so the choice must come from the
    // installed-without-store rule.
    TempFolder home;
    const platform::ProcessEnvironment environment = HomeEnvironment(home);
    const char* bare[] = {"kelmora"};
    const ChoiceFacts facts =
        GatherChoiceFacts(1, bare, environment, RealMailProgramCheck(environment));
    EXPECT_TRUE(facts.programs.at(kThunderbird).installed);
    EXPECT_FALSE(facts.programs.at(kThunderbird).hasStore);
    EXPECT_TRUE(facts.programs.at(kEvolution).installed);
    EXPECT_FALSE(facts.programs.at(kEvolution).hasStore);
    // With no default handler and neither program holding a store, Thunderbird is taken ahead of
    // Evolution.
    const MailProgramChoice choice = ChooseMailProgram(facts);
    EXPECT_EQ(choice.program, kThunderbird);
    EXPECT_EQ(choice.reason, "Thunderbird is installed (no account store yet)");
}

TEST(MailProgramChoice, NoAssociationReadsAsNone) {
    TempFolder home;
    const platform::ProcessEnvironment environment = HomeEnvironment(home);
    // A fresh home has no mimeapps.list, so the handler reads as empty; the duration is the
    // longest the call may wait for xdg-mime.
    EXPECT_EQ(platform::DefaultMailtoHandler(environment, std::chrono::seconds(3)), "");
    // An association whose .desktop file is not installed names no program either.
    AssociateMailto(home, "thunderbird.desktop");
    // With the mimeapps.list entry left in place but its .desktop file removed, the result must
    // still be empty.
    fs::remove(home / ".local/share/applications/thunderbird.desktop");
    EXPECT_EQ(platform::DefaultMailtoHandler(environment, std::chrono::seconds(3)), "");
}

// Only a .source file with a [Mail Account] group counts. A missing sources folder, an empty file
// that is not a .source, and a source lacking that group all leave the answer false.
TEST(MailProgramChoice, EvolutionHasAStoreWithAMailAccountSource) {
    TempFolder home;
    const platform::ProcessEnvironment environment = HomeEnvironment(home);
    EXPECT_FALSE(EvolutionHasStore(environment));
    fs::create_directories(home / ".config/evolution/sources");
    WriteFile(home / ".config/evolution/sources/notes.txt", "");
    EXPECT_FALSE(EvolutionHasStore(environment));
    // What the data server writes at its first start is no mail account.
    WriteFile(home / ".config/evolution/sources/system-proxy.source",
              "[Data Source]\nDisplayName=Default Proxy Settings\n\n[Proxy]\nMethod=default\n");
    EXPECT_FALSE(EvolutionHasStore(environment));
    WriteFile(home / ".config/evolution/sources/account-1.source",
              "[Data Source]\nDisplayName=taro@tk.kelnet.test\n\n[Mail Account]\n"
              "BackendName=pop\n");
    EXPECT_TRUE(EvolutionHasStore(environment));
}

}  // namespace

namespace {

// A profile folder, even with a profiles.ini holding only its [General] group, is no store; a
// [Profile0] entry whose Path names that folder makes one.
TEST(MailProgramChoice, ThunderbirdHasAStoreWithAProfile) {
    TempFolder home;
    const platform::ProcessEnvironment environment = HomeEnvironment(home);
    EXPECT_FALSE(ThunderbirdHasStore(environment));
    fs::create_directories(home / ".thunderbird/abc.default");
    WriteFile(home / ".thunderbird/profiles.ini", "[General]\nStartWithLastProfile=1\n");
    EXPECT_FALSE(ThunderbirdHasStore(environment));
    WriteFile(home / ".thunderbird/profiles.ini",
              "[General]\nStartWithLastProfile=1\n\n[Profile0]\nName=default\nIsRelative=1\n"
              "Path=abc.default\nDefault=1\n");
    EXPECT_TRUE(ThunderbirdHasStore(environment));
}

}  // namespace

namespace {

// xdg-mime is looked up on this process's PATH; the test puts its own folder there.
class PathOf {
  public:
    // PATH is saved on construction and put back by the destructor, so the swap lasts only as long
    // as the object's scope; setenv with 1 overwrites the current value.
    explicit PathOf(const fs::path& folder) : old_(std::getenv("PATH")) {
        ::setenv("PATH", folder.c_str(), 1);
    }
    ~PathOf() { ::setenv("PATH", old_.c_str(), 1); }

  private:
    std::string old_;
};

// Two ways xdg-mime can fail, both read as an empty handler: an empty bin folder on PATH, so the
// program is not found, and a script that sleeps far past the timeout.
TEST(MailProgramChoice, AMissingOrHangingXdgMimeReadsAsNone) {
    TempFolder home;
    AssociateMailto(home, "thunderbird.desktop");
    fs::create_directories(home / "bin");
    const platform::ProcessEnvironment environment = HomeEnvironment(home);
    {
        // The inner scope restores PATH before the script is written, so this first call finds no
        // xdg-mime at all.
        PathOf path(home / "bin");
        EXPECT_EQ(platform::DefaultMailtoHandler(environment, std::chrono::seconds(3)), "");
    }
    // The script prints a valid handler only after 30 seconds, so any non-empty answer would mean
    // the timeout was ignored.
    WriteFile(home / "bin/xdg-mime", "#!/bin/sh\nsleep 30\necho thunderbird.desktop\n");
    // owner_all gives the owner read, write and execute and clears all other bits, which makes the
    // script runnable.
    fs::permissions(home / "bin/xdg-mime", fs::perms::owner_all);
    PathOf path(home / "bin");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(platform::DefaultMailtoHandler(environment, std::chrono::milliseconds(500)), "");
    // Five seconds is well above the 500 ms timeout yet far below the 30-second sleep, so passing
    // proves the call stopped waiting instead of letting the script finish.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

}  // namespace

namespace {

TEST(MailProgramChoice, TheBoxWithoutAnyProgramNamesThemAndTheInstallCommand) {
    // The whole box text is compared after conversion to UTF-8, so any change of wording must be
    // made here too. It names both supported programs and ends with the apt command that installs
    // Thunderbird on Debian.
    EXPECT_EQ(platform::ToUtf8(NoMailProgramText()),
              "このコンピューターには、ケルモラがアカウントを設定できるメールソフト"
              "（Thunderbird、Evolution）がインストールされていません。\n"
              "メールソフトをインストールしてから、もう一度ケルモラを起動してください。\n\n"
              "Debian では、端末で次のコマンドを実行すると Thunderbird をインストールできます。"
              "\n\nsudo apt install thunderbird");
}

}  // namespace
