// Thunderbird as the Linux mail program: its names, its launcher and the compose command
// line of the test mail, whose address no character may turn into more than one recipient
// or break out of; and its running check on a profile whose lock a process holds.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/evolution_mailer.h"
#include "app/mail_program_choice.h"
#include "app/sylpheed_family_mailer.h"
#include "app/thunderbird_mailer.h"
#include "desktop/desktop_launcher.h"
#include "platform/text/text.h"
#include "tests/support/lock_holding_child.h"
#include "tests/support/process_wait.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Checks how each Linux mail program names itself, the launcher it writes and the command that
// opens its test mail, plus Thunderbird's running check. Thunderbird's compose argument is checked
// twice: against the exact expected text, and by reading it back through ReadAsThunderbirdDoes, so
// each accepted address must come back as exactly the one recipient it was. kDebians supplies a
// found installation whose folder the expected launcher and command paths are built from. The
// launcher test writes each launcher into a temporary folder and runs desktop-file-validate on it,
// skipping when that tool is absent.
const thunderbird::ThunderbirdInstallation kDebians{"/usr/lib/thunderbird", "FDC34C9F024745EB"};

// How Thunderbird's compose window reads the -compose value: pairs split at commas outside
// a value quoted right after "=", such a quote ending at the same quote before a comma or
// the end; a value in single quotes taken as it is, any other percent-decoded.
std::map<std::string, std::string> ReadAsThunderbirdDoes(const std::string& value) {
    // Starts with one empty pair so the first characters have somewhere to go; an empty value
    // leaves that single pair, which the second pass drops for lacking "=".
    std::vector<std::string> pairs(1);
    char quote = 0, previous = 0;
    // previous is updated in the loop step, so it always holds the character before i, quotes
    // included.
    for (std::size_t i = 0; i < value.size(); previous = value[i], ++i) {
        const char c = value[i];
        const char next = i + 1 < value.size() ? value[i + 1] : 0;
        // A quote closes only before a comma or the end, so a quote inside a quoted value, as in
        // "o'brien", stays part of it.
        if (quote && c == quote && (next == ',' || next == 0)) {
            quote = 0;
        } else if ((c == '\'' || c == '"') && previous == '=') {
            // A second quote kind inside an open quote is just kept as text.
            if (!quote) quote = c;
        } else if (c == ',' && !quote) {
            pairs.emplace_back();
            continue;
        }
        // Quote marks stay in the pair text so the second pass can tell a single-quoted value.
        pairs.back() += c;
    }
    std::map<std::string, std::string> fields;
    for (const std::string& pair : pairs) {
        const std::size_t equals = pair.find('=');
        // Text without "=" yields no field.
        if (equals == std::string::npos) continue;
        const std::string field = pair.substr(equals + 1);
        std::string read;
        // Only single quotes are stripped; a double-quoted value falls through and is
        // percent-decoded with its quotes kept.
        if (field.size() >= 2 && field.front() == '\'' && field.back() == '\'') {
            read = field.substr(1, field.size() - 2);
        } else {
            for (std::size_t i = 0; i < field.size(); ++i) {
                // A "%" without two characters after it is kept as it is; "%252C" decodes once to
                // the text "%2C", not to a comma.
                if (field[i] == '%' && i + 2 < field.size()) {
                    read += static_cast<char>(std::stoi(field.substr(i + 1, 2), nullptr, 16));
                    i += 2;
                } else {
                    read += field[i];
                }
            }
        }
        // emplace keeps the first value when a field name repeats.
        fields.emplace(pair.substr(0, equals), read);
    }
    return fields;
}

TEST(ThunderbirdMailerCompose, TakesOnePlainAddressEncodedAndRefusesTheRest) {
    // subject and body are single-quoted, so the reader takes them unchanged, Japanese bytes
    // included.
    const std::string rest = ",subject='メールスタート・テスト',body='テストです'";
    const struct {
        const char* address;   // UTF-8
        // The empty string marks an address that must produce no argument at all.
        const char* argument;  // before `rest`; empty: refused
    } cases[] = {
        {"taro@example.jp", "to=taro@example.jp"},
        {"taro.yamada+mail@mx-1.example.jp", "to=taro.yamada+mail@mx-1.example.jp"},
        {"o'brien@example.jp", "to=o%27brien@example.jp"},
        {"x='y@example.jp", "to=x%3D%27y@example.jp"},
        {"taro%2C@example.jp", "to=taro%252C@example.jp"},
        {"a&b!#$*/?^`{|}~@example.jp", "to=a%26b%21%23%24%2A%2F%3F%5E%60%7B%7C%7D%7E@example.jp"},
        {"太郎@例え.jp", "to=%E5%A4%AA%E9%83%8E@%E4%BE%8B%E3%81%88.jp"},
        {"", ""},
        {"taro", ""},
        {"@example.jp", ""},
        {"taro@", ""},
        {"taro@example.jp@example.com", ""},
        {"taro@example.jp,evil@example.com", ""},
        {"a',b@example.jp", ""},
        {"taro@example.jp;evil@example.com", ""},
        {"Taro <taro@example.jp>", ""},
        {"\"taro\"@example.jp", ""},
        {"taro(note)@example.jp", ""},
        {"group:taro@example.jp", ""},
        {"taro@[192.0.2.1]", ""},
        {"taro\\@example.jp", ""},
        {"taro @example.jp", ""},
        {"taro@example.jp\n", ""},
        {"taro\t@example.jp", ""},
        {"taro\u3000@example.jp", ""},
        {"taro\u00A0@example.jp", ""},
        {"taro\u2028@example.jp", ""},
        {"taro\u200B@example.jp", ""},
        {"\U00020BB7@example.jp", "to=%F0%A0%AE%B7@example.jp"},
    };
    for (const auto& c : cases) {
        // An accepted case expects its to= part followed by the fixed subject and body; a refused
        // one expects an empty argument.
        const std::string expected = *c.argument ? c.argument + rest : "";
        const std::string argument = ThunderbirdComposeArgument(platform::FromUtf8(c.address));
        EXPECT_EQ(argument, expected) << "address " << c.address;
        // A refused address has nothing to read back.
        if (argument.empty()) continue;
        // Reading the argument back must give exactly three fields, with to equal to the original
        // UTF-8 address, so no character split it, ended a quote or added a field.
        const std::map<std::string, std::string> read = ReadAsThunderbirdDoes(argument);
        const std::map<std::string, std::string> meant = {
            {"to", c.address}, {"subject", "メールスタート・テスト"}, {"body", "テストです"}};
        EXPECT_EQ(read, meant) << "address " << c.address;
    }
}

// An unpaired high or low half, or two halves in the wrong order, must be refused rather than
// encoded.
TEST(ThunderbirdMailerCompose, RefusesHalfASurrogatePair) {
    for (const char16_t* address : {u"taro\xD842@example.jp", u"taro\xDFB7@example.jp",
                                    u"taro@example.jp\xD842", u"\xDFB7\xD842@example.jp"}) {
        EXPECT_EQ(ThunderbirdComposeArgument(address), "");
    }
}

// The launcher and command are built from the installation folder in kDebians.
TEST(ThunderbirdMailer, NamesItselfAndStartsTheInstalledProgram) {
    const ThunderbirdMailer installed("/home/taro", kDebians);
    EXPECT_EQ(installed.Name(), u"Thunderbird");
    EXPECT_EQ(installed.PictureId(), u"tb");

    const LauncherEntry launcher = installed.Launcher();
    EXPECT_EQ(launcher.fileName, "kelmora-thunderbird.desktop");
    EXPECT_EQ(launcher.name, "Thunderbird");
    // Exec is the installation folder plus the program's file name.
    EXPECT_EQ(launcher.exec, std::vector<std::string>{"/usr/lib/thunderbird/thunderbird"});
    EXPECT_EQ(launcher.icon, "thunderbird");
    EXPECT_EQ(launcher.comment, "Thunderbird でメールを読み書きします");

    EXPECT_EQ(installed.TestMailCommand(u"taro@example.jp"),
              (std::vector<std::string>{
                  "/usr/lib/thunderbird/thunderbird", "-compose",
                  "to=taro@example.jp,subject='メールスタート・テスト',body='テストです'"}));
    // A second address after a comma makes the whole command empty, not a command for the first
    // address alone.
    EXPECT_EQ(installed.TestMailCommand(u"taro@example.jp,evil@example.com"),
              std::vector<std::string>{});

    // Without an installation found, the program is looked up on the PATH.
    const ThunderbirdMailer unknown("/home/taro", std::nullopt);
    EXPECT_EQ(unknown.Launcher().exec, std::vector<std::string>{"thunderbird"});
    // The compose command also starts with the bare program name.
    EXPECT_EQ(unknown.TestMailCommand(u"taro@example.jp").front(), "thunderbird");
}

// Each Linux mail program's launcher, written as the wizard writes it, passes the desktop's
// validator.
TEST(LinuxMailerLauncher, IsAValidDesktopEntry) {
    // Without the validator there is nothing to check against, so the test is skipped rather than
    // failed.
    if (access("/usr/bin/desktop-file-validate", X_OK) != 0)
        GTEST_SKIP() << "desktop-file-validate is not installed";
    // Each case pairs a mailer's launcher with the file name, Exec and Comment expected in the
    // written file.
    struct Case {
        LauncherEntry launcher;
        const char* fileName;
        const char* exec;
        const char* comment;
    };
    const Case cases[] = {
        {ThunderbirdMailer("/home/taro", kDebians).Launcher(), "kelmora-thunderbird.desktop",
         "/usr/lib/thunderbird/thunderbird", "Thunderbird でメールを読み書きします"},
        {EvolutionMailer("/home/taro/.config").Launcher(), "kelmora-evolution.desktop", "evolution",
         "Evolution でメールを読み書きします"},
        {SylpheedFamilyMailer(SylpheedProgram(), "/home/taro").Launcher(),
         "kelmora-sylpheed.desktop", "sylpheed", "Sylpheed でメールを読み書きします"},
        {SylpheedFamilyMailer(ClawsMailProgram(), "/home/taro").Launcher(),
         "kelmora-claws-mail.desktop", "claws-mail", "Claws Mail でメールを読み書きします"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileName);
        TempFolder desktop;
        std::string error;
        // Writes the launcher into a fresh temporary folder so every case starts empty.
        ASSERT_TRUE(WriteDesktopLauncher(desktop.Path(), c.launcher.fileName, c.launcher.name,
                                         c.launcher.exec, c.launcher.icon, c.launcher.comment,
                                         error))
            << error;
        const fs::path file = desktop / c.fileName;
        const std::string content = ReadFile(file);
        // Matching with a newline on both sides requires a whole Exec line, not just a prefix of a
        // longer one.
        EXPECT_NE(content.find("\nExec=" + std::string(c.exec) + "\n"), std::string::npos)
            << content;
        EXPECT_NE(content.find("\nComment=" + std::string(c.comment) + "\n"), std::string::npos)
            << content;

        // The path is single-quoted for the shell, and stderr is merged so every message the
        // validator prints is captured.
        FILE* validate = popen(("desktop-file-validate '" + file.string() + "' 2>&1").c_str(), "r");
        ASSERT_NE(validate, nullptr);
        std::string said;
        // Collects all output, one buffer of at most 255 characters at a time.
        for (char buffer[256]; fgets(buffer, sizeof buffer, validate);) said += buffer;
        // Both a zero exit and empty output are required, so a warning that still exits zero fails
        // the test too.
        EXPECT_EQ(pclose(validate), 0) << said;
        EXPECT_EQ(said, "");
    }
}

// The factory makes one mailer per Linux program and none for the Windows environment choice.
TEST(LinuxMailer, OnePerLinuxMailProgramNoneForTheWindowsEnvironment) {
    const std::unique_ptr<LinuxMailer> thunderbird =
        MakeLinuxMailer(LinuxMailProgram::kThunderbird);
    ASSERT_NE(thunderbird, nullptr);
    EXPECT_EQ(thunderbird->Name(), u"Thunderbird");
    const std::unique_ptr<LinuxMailer> evolution = MakeLinuxMailer(LinuxMailProgram::kEvolution);
    ASSERT_NE(evolution, nullptr);
    EXPECT_EQ(evolution->Name(), u"Evolution");
    EXPECT_EQ(evolution->PictureId(), u"ev");
    const std::unique_ptr<LinuxMailer> sylpheed = MakeLinuxMailer(LinuxMailProgram::kSylpheed);
    ASSERT_NE(sylpheed, nullptr);
    EXPECT_EQ(sylpheed->Name(), u"Sylpheed");
    EXPECT_EQ(sylpheed->PictureId(), u"sy");
    const std::unique_ptr<LinuxMailer> claws = MakeLinuxMailer(LinuxMailProgram::kClawsMail);
    ASSERT_NE(claws, nullptr);
    EXPECT_EQ(claws->Name(), u"Claws Mail");
    EXPECT_EQ(claws->PictureId(), u"cm");
    EXPECT_EQ(MakeLinuxMailer(LinuxMailProgram::kWindowsEnvironment), nullptr);
}

TEST(SylpheedFamilyMailer, TestMailIsACompositionOfOnePlainAddress) {
    // The address is percent-encoded into the mailto path with "+" kept and the apostrophe
    // encoded, and the subject and body go into the query, joined by "&".
    const std::string mailto =
        "mailto:%E5%B1%B1%E7%94%B0+taro%27@example.jp"
        "?subject=%E3%83%A1%E3%83%BC%E3%83%AB%E3%82%B9%E3%82%BF%E3%83%BC%E3%83%88%E3%83%BB"
        "%E3%83%86%E3%82%B9%E3%83%88&body=%E3%83%86%E3%82%B9%E3%83%88%E3%81%A7%E3%81%99";
    const std::pair<SylpheedFamilyProgram, const char*> programs[] = {
        {SylpheedProgram(), "sylpheed"}, {ClawsMailProgram(), "claws-mail"}};
    for (const auto& [program, command] : programs) {
        SCOPED_TRACE(command);
        const SylpheedFamilyMailer mailer(program, "/home/taro");
        EXPECT_EQ(mailer.TestMailCommand(u"山田+taro'@example.jp"),
                  (std::vector<std::string>{command, "--compose", mailto}));
        // Refused inputs cover a second address, an extra query field, empty input, a missing "@",
        // and a leading dash with a space.
        for (const char16_t* refused :
             {u"a@b,c@d", u"taro@example.jp?cc=x@y", u"", u"taro", u"-x@y z"}) {
            EXPECT_EQ(mailer.TestMailCommand(refused), std::vector<std::string>{})
                << platform::ToUtf8(refused);
        }
    }
}

// Evolution gets the same mailto text as the Sylpheed family, but as the only argument, with no
// compose option.
TEST(EvolutionMailer, TestMailIsAMailtoUriOfOnePlainAddress) {
    const EvolutionMailer evolution("/home/taro/.config");
    EXPECT_EQ(
        evolution.TestMailCommand(u"山田+taro'@example.jp"),
        (std::vector<std::string>{
            "evolution",
            "mailto:%E5%B1%B1%E7%94%B0+taro%27@example.jp"
            "?subject=%E3%83%A1%E3%83%BC%E3%83%AB%E3%82%B9%E3%82%BF%E3%83%BC%E3%83%88%E3%83%BB"
            "%E3%83%86%E3%82%B9%E3%83%88&body=%E3%83%86%E3%82%B9%E3%83%88%E3%81%A7%E3%81%99"}));
    for (const char16_t* refused : {u"a@b,c@d", u"taro@example.jp?cc=x@y", u"", u"taro"}) {
        EXPECT_EQ(evolution.TestMailCommand(refused), std::vector<std::string>{})
            << platform::ToUtf8(refused);
    }
}

TEST(ThunderbirdMailer, RunsWhileAProcessHoldsTheProfileLock) {
    TempFolder profile;
    // An empty path and a profile with no lock both count as not running.
    EXPECT_FALSE(ThunderbirdRunsOn(""));
    EXPECT_FALSE(ThunderbirdRunsOn(profile.Path()));

    {
        // The holder takes the lock on the profile's .parentlock, which ThunderbirdRunsOn must see
        // as a running program.
        testing_support::LockHolder holder(profile / ".parentlock");
        ASSERT_TRUE(holder.Locked());
        EXPECT_TRUE(ThunderbirdRunsOn(profile.Path()));
    }
    // Leaving the block destroys the holder and releases the lock, so the same profile reads as
    // not running again.
    EXPECT_FALSE(ThunderbirdRunsOn(profile.Path()));
}

}  // namespace
