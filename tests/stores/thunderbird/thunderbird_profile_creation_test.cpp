// The profile made for a user whose Thunderbird has none yet: the files as Thunderbird's
// first start writes them, what they held kept, their modes; nothing made when a file
// cannot be read. That the real Thunderbird then opens it: thunderbird_real_program_test.

#include "stores/thunderbird/thunderbird_profile_creation.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <regex>
#include <set>
#include <string>

#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// Uses lstat, so a symbolic link would report its own mode rather than its target's.
unsigned ModeOf(const fs::path& path) {
    struct stat facts {};
    ::lstat(path.c_str(), &facts);
    return facts.st_mode & 07777;
}

// A set, so the comparisons ignore the order in which the directory lists its entries.
std::set<std::string> Names(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename());
    }
    return names;
}

std::string WithProfile(std::string text, const std::string& profile) {
    // Replaces each "{profile}", 9 characters long, with the generated folder name, searching
    // again from the start after each replacement.
    for (std::size_t at; (at = text.find("{profile}")) != std::string::npos;) {
        text.replace(at, 9, profile);
    }
    return text;
}

TEST(ThunderbirdProfileCreation, OnAnEmptyHome) {
    TempFolder home;
    const fs::path folder = home / ".thunderbird";
    // Under umask 022, default modes would come out as 0755 and 0644. The 0700 and 0600 checked
    // below therefore show the modes are set explicitly.
    const mode_t oldMask = ::umask(022);
    const thunderbird::ProfileLookup made =
        thunderbird::CreateDefaultProfile(folder, "FDC34C9F024745EB");
    ::umask(oldMask);
    ASSERT_EQ("", made.error);
    ASSERT_TRUE(made.profile);
    const std::string profile = made.profile->folder.filename();
    // The generated folder name is eight lowercase letters or digits followed by
    // ".default-release".
    EXPECT_TRUE(std::regex_match(profile, std::regex("[a-z0-9]{8}\\.default-release"))) << profile;
    EXPECT_EQ(folder, made.profile->thunderbirdFolder);
    EXPECT_EQ("default-release", made.profile->name);

    // On an empty home, the new profile is Profile0 with Default=1, and an Install section for the
    // given hash points to it and is locked.
    EXPECT_EQ(WithProfile("[General]\n"
                          "StartWithLastProfile=1\n"
                          "Version=2\n"
                          "\n"
                          "[Profile0]\n"
                          "Name=default-release\n"
                          "IsRelative=1\n"
                          "Path={profile}\n"
                          "Default=1\n"
                          "\n"
                          "[InstallFDC34C9F024745EB]\n"
                          "Default={profile}\n"
                          "Locked=1\n",
                          profile),
              ReadFile(folder / "profiles.ini"));
    EXPECT_EQ(WithProfile("[FDC34C9F024745EB]\n"
                          "Default={profile}\n"
                          "Locked=1\n",
                          profile),
              ReadFile(folder / "installs.ini"));
    // The folder holds exactly the two ini files and the profile folder, and the profile folder is
    // empty.
    EXPECT_EQ((std::set<std::string>{"profiles.ini", "installs.ini", profile}), Names(folder));
    EXPECT_EQ(0700u, ModeOf(folder));
    EXPECT_EQ(0700u, ModeOf(folder / profile));
    EXPECT_EQ(0600u, ModeOf(folder / "profiles.ini"));
    EXPECT_EQ(0600u, ModeOf(folder / "installs.ini"));
    EXPECT_TRUE(fs::is_empty(folder / profile));

    // Thunderbird's choice and ours agree on it.
    const thunderbird::ProfileLookup found =
        thunderbird::FindDefaultProfile(home.Path(), "FDC34C9F024745EB");
    ASSERT_TRUE(found.profile);
    EXPECT_EQ(folder / profile, found.profile->folder);
}

// Existing sections, a comment and an escaped value must survive the rewrite. The new profile is
// appended as Profile1 without Default=1, because Profile0 already carries it.
TEST(ThunderbirdProfileCreation, KeepsWhatTheFilesHeld) {
    TempFolder home;
    const fs::path folder = home / ".thunderbird";
    fs::create_directories(folder);
    WriteFile(folder / "profiles.ini",
              "# written by hand\n"
              "[General]\n"
              "StartWithLastProfile=0\n"
              "Version=2\n"
              "\n"
              "[Profile0]\n"
              "Name=other\n"
              "IsRelative=0\n"
              "Path=/srv/other profile\n"
              "Default=1\n"
              "\n"
              "[Install9238613B8C3D2579]\n"
              "Default=/srv/other profile\n"
              "Locked=1\n"
              "\n"
              "[BackgroundTasksProfiles]\n"
              "MozillaBackgroundTask-1=x\\sy\n");
    WriteFile(folder / "installs.ini",
              "[9238613B8C3D2579]\n"
              "Default=/srv/other profile\n"
              "Locked=1\n");

    const thunderbird::ProfileLookup made =
        thunderbird::CreateDefaultProfile(folder, "FDC34C9F024745EB");
    ASSERT_EQ("", made.error);
    ASSERT_TRUE(made.profile);
    const std::string profile = made.profile->folder.filename();
    // GLib sets a comment above the first section off by an empty line.
    EXPECT_EQ(WithProfile("# written by hand\n"
                          "\n"
                          "[General]\n"
                          "StartWithLastProfile=0\n"
                          "Version=2\n"
                          "\n"
                          "[Profile0]\n"
                          "Name=other\n"
                          "IsRelative=0\n"
                          "Path=/srv/other profile\n"
                          "Default=1\n"
                          "\n"
                          "[Install9238613B8C3D2579]\n"
                          "Default=/srv/other profile\n"
                          "Locked=1\n"
                          "\n"
                          "[BackgroundTasksProfiles]\n"
                          "MozillaBackgroundTask-1=x\\sy\n"
                          "\n"
                          "[Profile1]\n"
                          "Name=default-release\n"
                          "IsRelative=1\n"
                          "Path={profile}\n"
                          "\n"
                          "[InstallFDC34C9F024745EB]\n"
                          "Default={profile}\n"
                          "Locked=1\n",
                          profile),
              ReadFile(folder / "profiles.ini"));
    // installs.ini keeps its existing section and gains one for the new hash, naming the new
    // profile.
    EXPECT_EQ(WithProfile("[9238613B8C3D2579]\n"
                          "Default=/srv/other profile\n"
                          "Locked=1\n"
                          "\n"
                          "[FDC34C9F024745EB]\n"
                          "Default={profile}\n"
                          "Locked=1\n",
                          profile),
              ReadFile(folder / "installs.ini"));
}

TEST(ThunderbirdProfileCreation, MakesNothingWhenAFileCannotBeRead) {
    // Each round makes one file unreadable with an unclosed section header, while profiles.ini is
    // otherwise valid. The error is the broken file's path followed by the parser's message.
    for (const char* broken : {"profiles.ini", "installs.ini"}) {
        TempFolder home;
        const fs::path folder = home / ".thunderbird";
        fs::create_directories(folder);
        WriteFile(folder / "profiles.ini", "[General]\nVersion=2\n");
        WriteFile(folder / broken, "[General\n");
        const std::string profilesBefore = ReadFile(folder / "profiles.ini");

        const thunderbird::ProfileLookup made =
            thunderbird::CreateDefaultProfile(folder, "FDC34C9F024745EB");
        EXPECT_FALSE(made.profile);
        EXPECT_EQ((folder / broken).string() +
                      ": 1 行目の「[General」は設定ファイルの書式に合っていません",
                  made.error);
        // No profile folder or other file was added, and profiles.ini is left unchanged.
        std::set<std::string> expected{"profiles.ini"};
        expected.insert(broken);
        EXPECT_EQ(expected, Names(folder));
        EXPECT_EQ(profilesBefore, ReadFile(folder / "profiles.ini"));
    }
}

}  // namespace
