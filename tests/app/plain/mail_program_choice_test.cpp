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

#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using enum LinuxMailProgram;

struct ChoiceCase {
    const char* what;
    ChoiceFacts facts;
    LinuxMailProgram program;
    const char* reason;
};

TEST(MailProgramChoice, FollowsTheRulesInOrder) {
    const std::vector<ChoiceCase> cases = {
        {"option thunderbird over everything",
         {"thunderbird", true, "org.gnome.Evolution.desktop", false, true},
         kThunderbird,
         "--mail-program names Thunderbird"},
        {"option evolution over the Windows variable",
         {"evolution", true, "thunderbird.desktop", true, false},
         kEvolution,
         "--mail-program names Evolution"},
        {"option windows over a configured default",
         {"windows", false, "thunderbird.desktop", true, true},
         kWindowsEnvironment,
         "--mail-program names the Windows environment"},
        {"the Windows variable over a configured default",
         {std::nullopt, true, "thunderbird.desktop", true, true},
         kWindowsEnvironment,
         "KELMORA_WINDOWS_ENV is set"},
        {"default Evolution with a store, though Thunderbird has one too",
         {std::nullopt, false, "org.gnome.Evolution.desktop", true, true},
         kEvolution,
         "Evolution is the default mail program (org.gnome.Evolution.desktop) and has an "
         "account store"},
        {"default Evolution by its older name",
         {std::nullopt, false, "evolution.desktop", true, true},
         kEvolution,
         "Evolution is the default mail program (evolution.desktop) and has an account store"},
        {"default Thunderbird",
         {std::nullopt, false, "thunderbird.desktop", true, true},
         kThunderbird,
         "Thunderbird is the default mail program (thunderbird.desktop) and has an account "
         "store"},
        {"default Thunderbird of Flatpak",
         {std::nullopt, false, "org.mozilla.Thunderbird.desktop", true, false},
         kThunderbird,
         "Thunderbird is the default mail program (org.mozilla.Thunderbird.desktop) and has "
         "an account store"},
        {"default Thunderbird of Snap",
         {std::nullopt, false, "thunderbird_thunderbird.desktop", true, true},
         kThunderbird,
         "Thunderbird is the default mail program (thunderbird_thunderbird.desktop) and has "
         "an account store"},
        {"default Thunderbird without a store: the one that has",
         {std::nullopt, false, "thunderbird.desktop", false, true},
         kEvolution,
         "Evolution has an account store"},
        {"default Evolution without a store: the one that has",
         {std::nullopt, false, "org.gnome.Evolution.desktop", true, false},
         kThunderbird,
         "Thunderbird has an account store"},
        {"another default program, both have stores: Thunderbird first",
         {std::nullopt, false, "claws-mail.desktop", true, true},
         kThunderbird,
         "Thunderbird has an account store"},
        {"no default, only Evolution has a store",
         {std::nullopt, false, "", false, true},
         kEvolution,
         "Evolution has an account store"},
        {"option sylpheed",
         {"sylpheed", true, "thunderbird.desktop", true, false},
         kSylpheed,
         "--mail-program names Sylpheed"},
        {"option claws-mail",
         {"claws-mail", false, "", false, false},
         kClawsMail,
         "--mail-program names Claws Mail"},
        {"default Sylpheed with a store, though Thunderbird has one too",
         {std::nullopt, false, "sylpheed.desktop", true, true, true, true},
         kSylpheed,
         "Sylpheed is the default mail program (sylpheed.desktop) and has an account store"},
        {"default Claws Mail with a store",
         {std::nullopt, false, "claws-mail.desktop", false, false, true, true},
         kClawsMail,
         "Claws Mail is the default mail program (claws-mail.desktop) and has an account "
         "store"},
        {"no default, Sylpheed and Claws Mail have stores: Sylpheed first",
         {std::nullopt, false, "", false, false, true, true},
         kSylpheed,
         "Sylpheed has an account store"},
        {"no default, only Claws Mail has a store",
         {std::nullopt, false, "sylpheed.desktop", false, false, false, true},
         kClawsMail,
         "Claws Mail has an account store"},
        {"no store at all",
         {std::nullopt, false, "thunderbird.desktop", false, false},
         kWindowsEnvironment,
         "no Linux mail program has an account store for this user"},
    };
    for (const ChoiceCase& c : cases) {
        SCOPED_TRACE(c.what);
        const MailProgramChoice choice = ChooseMailProgram(c.facts);
        EXPECT_EQ(choice.program, c.program);
        EXPECT_EQ(choice.reason, c.reason);
        EXPECT_EQ(choice.error, "");
    }
}

TEST(MailProgramChoice, AnUnknownOptionIsAnErrorNamingTheThree) {
    for (const char* value : {"Thunderbird", "outlook", ""}) {
        SCOPED_TRACE(value);
        const MailProgramChoice choice =
            ChooseMailProgram({value, false, "thunderbird.desktop", true, false});
        EXPECT_EQ(choice.error, std::string("Unknown mail program \"") + value +
                                    "\" for --mail-program: use thunderbird, evolution, "
                                    "sylpheed, claws-mail or windows.");
        EXPECT_EQ(choice.reason, "");
    }
}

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
        EXPECT_EQ(MailProgramOption(static_cast<int>(c.argv.size()), c.argv.data()), c.option);
    }
}

// A home of its own, with nothing of a desktop session, as xdg-mime sees it.
platform::ProcessEnvironment HomeEnvironment(const TempFolder& home) {
    return {{"PATH", "/usr/bin:/bin"},
            {"HOME", home.Path()},
            {"XDG_CONFIG_HOME", home / ".config"},
            {"XDG_DATA_HOME", home / ".local/share"},
            {"XDG_DATA_DIRS", home / "no-system-data"},
            {"XDG_CONFIG_DIRS", home / "no-system-config"}};
}

void AssociateMailto(const TempFolder& home, const std::string& desktopFile) {
    fs::create_directories(home / ".config");
    fs::create_directories(home / ".local/share/applications");
    WriteFile(home / ".config/mimeapps.list",
              "[Default Applications]\nx-scheme-handler/mailto=" + desktopFile + "\n");
    WriteFile(home / ".local/share/applications" / desktopFile,
              "[Desktop Entry]\nType=Application\nName=Mail\nExec=true %u\n"
              "MimeType=x-scheme-handler/mailto;\n");
}

TEST(MailProgramChoice, GathersTheFactsWithTheRealXdgMime) {
    TempFolder home;
    AssociateMailto(home, "thunderbird.desktop");
    platform::ProcessEnvironment environment = HomeEnvironment(home);
    const char* argv[] = {"kelmora", "--mail-program=evolution"};
    const ChoiceFacts facts = GatherChoiceFacts(
        2, argv, environment, [] { return true; }, [] { return false; });
    EXPECT_EQ(facts.defaultMailtoHandler, "thunderbird.desktop");
    EXPECT_EQ(facts.option, "evolution");
    EXPECT_FALSE(facts.windowsEnvironmentSet);
    EXPECT_TRUE(facts.thunderbirdHasStore);
    EXPECT_FALSE(facts.evolutionHasStore);

    environment["KELMORA_WINDOWS_ENV"] = home / "windows";
    const char* bare[] = {"kelmora"};
    const ChoiceFacts windows = GatherChoiceFacts(
        1, bare, environment, [] { return false; }, [] { return true; });
    EXPECT_EQ(windows.option, std::nullopt);
    EXPECT_TRUE(windows.windowsEnvironmentSet);
    EXPECT_FALSE(windows.thunderbirdHasStore);
    EXPECT_TRUE(windows.evolutionHasStore);
}

TEST(MailProgramChoice, NoAssociationReadsAsNone) {
    TempFolder home;
    const platform::ProcessEnvironment environment = HomeEnvironment(home);
    EXPECT_EQ(platform::DefaultMailtoHandler(environment, std::chrono::seconds(3)), "");
    // An association whose .desktop file is not installed names no program either.
    AssociateMailto(home, "thunderbird.desktop");
    fs::remove(home / ".local/share/applications/thunderbird.desktop");
    EXPECT_EQ(platform::DefaultMailtoHandler(environment, std::chrono::seconds(3)), "");
}

TEST(MailProgramChoice, SylpheedAndClawsMailHaveAStoreWithAnAccountrc) {
    TempFolder home;
    const platform::ProcessEnvironment environment = HomeEnvironment(home);
    EXPECT_FALSE(SylpheedHasStore(environment));
    EXPECT_FALSE(ClawsMailHasStore(environment));
    fs::create_directories(home / ".sylpheed-2.0");
    fs::create_directories(home / ".claws-mail/accountrc");  // no file
    EXPECT_FALSE(SylpheedHasStore(environment));
    EXPECT_FALSE(ClawsMailHasStore(environment));
    WriteFile(home / ".sylpheed-2.0/accountrc", "");
    EXPECT_TRUE(SylpheedHasStore(environment));
    EXPECT_FALSE(ClawsMailHasStore(environment));
}

TEST(MailProgramChoice, EvolutionHasAStoreWithASourceFile) {
    TempFolder home;
    const platform::ProcessEnvironment environment = HomeEnvironment(home);
    EXPECT_FALSE(EvolutionHasStore(environment));
    fs::create_directories(home / ".config/evolution/sources");
    WriteFile(home / ".config/evolution/sources/notes.txt", "");
    EXPECT_FALSE(EvolutionHasStore(environment));
    WriteFile(home / ".config/evolution/sources/account-1.source", "[Data Source]\n");
    EXPECT_TRUE(EvolutionHasStore(environment));
}

}  // namespace

namespace {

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
    explicit PathOf(const fs::path& folder) : old_(std::getenv("PATH")) {
        ::setenv("PATH", folder.c_str(), 1);
    }
    ~PathOf() { ::setenv("PATH", old_.c_str(), 1); }

  private:
    std::string old_;
};

TEST(MailProgramChoice, AMissingOrHangingXdgMimeReadsAsNone) {
    TempFolder home;
    AssociateMailto(home, "thunderbird.desktop");
    fs::create_directories(home / "bin");
    const platform::ProcessEnvironment environment = HomeEnvironment(home);
    {
        PathOf path(home / "bin");
        EXPECT_EQ(platform::DefaultMailtoHandler(environment, std::chrono::seconds(3)), "");
    }
    WriteFile(home / "bin/xdg-mime", "#!/bin/sh\nsleep 30\necho thunderbird.desktop\n");
    fs::permissions(home / "bin/xdg-mime", fs::perms::owner_all);
    PathOf path(home / "bin");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(platform::DefaultMailtoHandler(environment, std::chrono::milliseconds(500)), "");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

}  // namespace
