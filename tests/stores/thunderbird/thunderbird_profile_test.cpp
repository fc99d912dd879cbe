// Which profile is the default one, for a table of home folders written as Thunderbird
// writes them; and the errors for files that cannot be read.

#include "stores/thunderbird/thunderbird_profile.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// The installation hash passed to the lookup in nearly every case. A profiles.ini group named
// "Install" followed by this hash, or an installs.ini group named by the hash alone, supplies that
// installation's default profile. The cases below show that this default is preferred over a
// profile marked Default=1.
constexpr const char* kDebianHash = "FDC34C9F024745EB";

// One case of the suite: the files to lay out in a new home, the hash to look up with, and the
// outcome the lookup must give. The error text is compared in every case. The profile folder and
// name are compared only when the case expects a profile.
struct HomeCase {
    // PrintTo prints this label, and the name generator at the end of the suite turns it into the
    // test's name. It must therefore keep at least one letter or digit, and it must differ from
    // every other case once the other characters are dropped.
    const char* what;
    // Files below the home folder; "{home}" in a content stands for the home folder.
    std::vector<std::pair<const char*, const char*>> files;
    // Passed unchanged as the second argument of FindDefaultProfile.
    const char* installHash;
    // The chosen profile folder below the home; empty when none.
    const char* profile;
    // The profile name the lookup must report. It is compared only when `profile` is non-empty.
    const char* name;
    // The error, "{home}" again for the home folder; empty when none.
    const char* error;
};

// gtest finds this overload by argument-dependent lookup in this namespace when it prints a
// parameter. Failure messages then show the case's label rather than the struct's raw bytes.
void PrintTo(const HomeCase& c, std::ostream* out) { *out << c.what; }

// Takes the text by value and returns it with every "{home}" replaced by the home path. This lets
// expected errors and absolute Path= lines name a temporary folder whose path is known only at run
// time.
std::string WithHome(std::string text, const fs::path& home) {
    // Searches from the start again after each replacement until no "{home}" is left. For example,
    // "{home}/etc" with a home of /tmp/x becomes "/tmp/x/etc".
    for (std::size_t at; (at = text.find("{home}")) != std::string::npos;) {
        // The 6 is the length of "{home}", so exactly the marker is replaced.
        text.replace(at, 6, home.string());
    }
    return text;
}

// The fixture has no state of its own; each instantiated HomeCase runs IsChosen once.
class ThunderbirdDefaultProfile : public testing::TestWithParam<HomeCase> {};

// Builds the case's files in a new home and runs the lookup once. It then checks the error text
// exactly, and checks either the folder and name of the found profile or that none was found.
TEST_P(ThunderbirdDefaultProfile, IsChosen) {
    const HomeCase& c = GetParam();
    // Each case gets its own TempFolder, so files laid out for one case are not seen by another.
    TempFolder home;
    // Entries are laid out in the order listed. A content of "<folder>" makes a folder, and
    // "<link>" followed by a target makes a folder symlink to that target. Any other content is
    // written as a file after "{home}" is replaced.
    for (const auto& [name, content] : c.files) {
        const fs::path file = home / name;
        // Parent folders are made first, so a case need list only the file itself. For example,
        // ".thunderbird/profiles.ini" also creates ".thunderbird".
        fs::create_directories(file.parent_path());
        // Lets a case put a folder where profiles.ini belongs, which must give the error for a
        // file that is not a regular file.
        if (std::string_view(content) == "<folder>") {
            fs::create_directories(file);
        } else if (std::string_view(content).starts_with("<link>")) {
            // substr(6) drops the six characters of "<link>". The rest, such as "../etc", is
            // stored as the link's target exactly as written, so it resolves from the link's own
            // folder: ".thunderbird/linked" pointing at "../etc" reaches home/etc.
            fs::create_directory_symlink(std::string_view(content).substr(6), file);
        } else {
            // Only file contents go through WithHome; paths and link targets are used as written.
            WriteFile(file, WithHome(content, home.Path()));
        }
    }
    // The profile that is found exists, as Thunderbird's own do.
    if (*c.profile) fs::create_directories(home / c.profile);
    // The lookup receives the home, not a Thunderbird folder, and chooses among the folders below
    // it itself. The cases show the order: .thunderbird, then the Flatpak folder, then the Snap
    // folder. A malformed profiles.ini in .thunderbird ends the search with an error instead of
    // moving on.
    const thunderbird::ProfileLookup lookup =
        thunderbird::FindDefaultProfile(home.Path(), c.installHash);
    // Because this comparison runs in every case, a lookup that finds a profile must leave `error`
    // empty. An expected error must match byte for byte once its "{home}" markers are replaced.
    EXPECT_EQ(WithHome(c.error, home.Path()), lookup.error);
    if (*c.profile) {
        // This is an ASSERT rather than an EXPECT because the next two lines dereference the
        // profile.
        ASSERT_TRUE(lookup.profile);
        // The expected folder is the home joined with the case's relative path, so the lookup must
        // return it in that form. For Flatpak that is
        // home/.var/app/org.mozilla.Thunderbird/.thunderbird/f1.default-release.
        EXPECT_EQ(home / c.profile, lookup.profile->folder);
        EXPECT_EQ(c.name, lookup.profile->name);
    } else {
        // Cases that expect no profile include both a plain "nothing found" with an empty error
        // and every error case; no case expects a profile together with an error.
        EXPECT_FALSE(lookup.profile);
    }
}

// Two profiles, with Default=1 only on the second and no Install group. On its own it checks that
// Default=1 decides. Together with installs.ini it checks that the installation's default there,
// aaaaaaaa.work, wins over Default=1.
constexpr const char* kTwoProfilesSecondDefault =
    "[Profile0]\nName=work\nIsRelative=1\nPath=aaaaaaaa.work\n\n"
    "[Profile1]\nName=default\nIsRelative=1\nPath=bbbbbbbb.default\nDefault=1\n\n"
    "[General]\nStartWithLastProfile=1\nVersion=2\n";

// Traced example, "the installation's default before Default=1": Profile1 has Default=1, but the
// Install group for kDebianHash names aaaaaaaa.default-default, so Profile0 is chosen even though
// it is listed after the Install group. Traced example, "profiles after a gap": only Profile0 is
// read because Profile1 is absent, so one profile is left and it is chosen without Default=1. The
// lambda at the end names each test.
INSTANTIATE_TEST_SUITE_P(
    Homes, ThunderbirdDefaultProfile,
    testing::Values(
        HomeCase{"no Thunderbird folder", {}, kDebianHash, "", "", ""},
        HomeCase{"folder without profiles.ini",
                 {{".thunderbird/Crash Reports", "<folder>"}},
                 kDebianHash,
                 "",
                 "",
                 ""},
        HomeCase{"profiles.ini without profiles",
                 {{".thunderbird/profiles.ini", "[General]\nStartWithLastProfile=1\n"}},
                 kDebianHash,
                 "",
                 "",
                 ""},
        HomeCase{"one profile, Debian's folder",
                 {{".thunderbird/profiles.ini",
                   "[Profile0]\nName=default\nIsRelative=1\nPath=k2j4x9qa.default\n"}},
                 kDebianHash,
                 ".thunderbird/k2j4x9qa.default",
                 "default",
                 ""},
        HomeCase{"Flatpak",
                 {{".var/app/org.mozilla.Thunderbird/.thunderbird/profiles.ini",
                   "[Profile0]\nName=default-release\nIsRelative=1\nPath=f1.default-release\n"
                   "Default=1\n"}},
                 kDebianHash,
                 ".var/app/org.mozilla.Thunderbird/.thunderbird/f1.default-release",
                 "default-release",
                 ""},
        HomeCase{"Snap",
                 {{"snap/thunderbird/common/.thunderbird/profiles.ini",
                   "[Profile0]\nName=default\nIsRelative=1\nPath=s1.default\n"}},
                 kDebianHash,
                 "snap/thunderbird/common/.thunderbird/s1.default",
                 "default",
                 ""},
        HomeCase{
            "Debian's folder before Flatpak's",
            {{".var/app/org.mozilla.Thunderbird/.thunderbird/profiles.ini",
              "[Profile0]\nName=flat\nIsRelative=1\nPath=f1.flat\n"},
             {".thunderbird/profiles.ini", "[Profile0]\nName=deb\nIsRelative=1\nPath=d1.deb\n"}},
            kDebianHash,
            ".thunderbird/d1.deb",
            "deb",
            ""},
        HomeCase{"an empty Debian folder passes on to Snap's",
                 {{".thunderbird/profiles.ini", "[General]\nVersion=2\n"},
                  {"snap/thunderbird/common/.thunderbird/profiles.ini",
                   "[Profile0]\nName=snap\nIsRelative=1\nPath=s1.snap\n"}},
                 kDebianHash,
                 "snap/thunderbird/common/.thunderbird/s1.snap",
                 "snap",
                 ""},
        HomeCase{"several profiles: Default=1",
                 {{".thunderbird/profiles.ini", kTwoProfilesSecondDefault}},
                 kDebianHash,
                 ".thunderbird/bbbbbbbb.default",
                 "default",
                 ""},
        HomeCase{"the installation's default before Default=1",
                 {{".thunderbird/profiles.ini",
                   "[Profile1]\nName=default\nIsRelative=1\nPath=bbbbbbbb.default\nDefault=1\n\n"
                   "[InstallFDC34C9F024745EB]\nDefault=aaaaaaaa.default-default\nLocked=1\n\n"
                   "[Profile0]\nName=default-default\nIsRelative=1\n"
                   "Path=aaaaaaaa.default-default\n\n"
                   "[General]\nStartWithLastProfile=1\nVersion=2\n"}},
                 kDebianHash,
                 ".thunderbird/aaaaaaaa.default-default",
                 "default-default",
                 ""},
        HomeCase{"several installations: the installed one's",
                 {{".thunderbird/profiles.ini",
                   "[Install9238613B8C3D2579]\nDefault=aaaaaaaa.work\nLocked=1\n\n"
                   "[InstallFDC34C9F024745EB]\nDefault=bbbbbbbb.default\nLocked=1\n\n"
                   "[Profile0]\nName=work\nIsRelative=1\nPath=aaaaaaaa.work\nDefault=1\n\n"
                   "[Profile1]\nName=default\nIsRelative=1\nPath=bbbbbbbb.default\n"}},
                 kDebianHash,
                 ".thunderbird/bbbbbbbb.default",
                 "default",
                 ""},
        HomeCase{"several installations, none the installed one: Default=1",
                 {{".thunderbird/profiles.ini",
                   "[Install9238613B8C3D2579]\nDefault=aaaaaaaa.work\n\n"
                   "[Install5585C215202ACA6B]\nDefault=bbbbbbbb.default\n\n"
                   "[Profile0]\nName=work\nIsRelative=1\nPath=aaaaaaaa.work\n\n"
                   "[Profile1]\nName=default\nIsRelative=1\nPath=bbbbbbbb.default\nDefault=1\n"}},
                 kDebianHash,
                 ".thunderbird/bbbbbbbb.default",
                 "default",
                 ""},
        HomeCase{"one other installation: its default",
                 {{".thunderbird/profiles.ini",
                   "[Install9238613B8C3D2579]\nDefault=aaaaaaaa.work\n\n"
                   "[Profile0]\nName=work\nIsRelative=1\nPath=aaaaaaaa.work\n\n"
                   "[Profile1]\nName=default\nIsRelative=1\nPath=bbbbbbbb.default\nDefault=1\n"}},
                 "",
                 ".thunderbird/aaaaaaaa.work",
                 "work",
                 ""},
        HomeCase{"the installation's default from installs.ini",
                 {{".thunderbird/profiles.ini", kTwoProfilesSecondDefault},
                  {".thunderbird/installs.ini",
                   "[FDC34C9F024745EB]\nDefault=aaaaaaaa.work\nLocked=1\n"}},
                 kDebianHash,
                 ".thunderbird/aaaaaaaa.work",
                 "work",
                 ""},
        HomeCase{"an installation's default that is no listed profile is passed over",
                 {{".thunderbird/profiles.ini",
                   "[InstallFDC34C9F024745EB]\nDefault=gone.default\n\n"
                   "[Profile0]\nName=work\nIsRelative=1\nPath=aaaaaaaa.work\n\n"
                   "[Profile1]\nName=default\nIsRelative=1\nPath=bbbbbbbb.default\nDefault=1\n"}},
                 kDebianHash,
                 ".thunderbird/bbbbbbbb.default",
                 "default",
                 ""},
        HomeCase{"an absolute path",
                 {{".thunderbird/profiles.ini",
                   "[Profile0]\nName=elsewhere\nIsRelative=0\nPath={home}/Mail/tb-profile\n"
                   "Default=1\n\n"
                   "[InstallFDC34C9F024745EB]\nDefault={home}/Mail/tb-profile\nLocked=1\n"},
                  {"Mail/tb-profile/times.json", "{\"created\":1765600000000}"}},
                 kDebianHash,
                 "Mail/tb-profile",
                 "elsewhere",
                 ""},
        HomeCase{"a relative path with a backslash and a space stays as written",
                 {{".thunderbird/profiles.ini",
                   "[Profile0]\nName=odd\nIsRelative=1\nPath=my\\sprofile 1\n"}},
                 kDebianHash,
                 ".thunderbird/my\\sprofile 1",
                 "odd",
                 ""},
        HomeCase{"profiles after a gap in the numbers are not read, as by Thunderbird",
                 {{".thunderbird/profiles.ini",
                   "[Profile0]\nName=first\nIsRelative=1\nPath=p0\n\n"
                   "[Profile2]\nName=third\nIsRelative=1\nPath=p2\nDefault=1\n"}},
                 kDebianHash,
                 ".thunderbird/p0",
                 "first",
                 ""},
        HomeCase{"several profiles and no default",
                 {{".thunderbird/profiles.ini",
                   "[Profile0]\nName=a\nIsRelative=1\nPath=pa\n\n"
                   "[Profile1]\nName=b\nIsRelative=1\nPath=pb\n"}},
                 kDebianHash,
                 "",
                 "",
                 "{home}/.thunderbird/profiles.ini: プロファイルが 2 "
                 "つあり、どれが既定か決められません。"
                 "Thunderbird のプロファイルマネージャー（thunderbird -P）で使うプロファイルを選び"
                 "直してから、もう一度お試しください。"},
        HomeCase{
            "a line that is no key, group or comment",
            {{".thunderbird/profiles.ini", "[Profile0]\nName=a\nIsRelative=1\nPath=pa\ngarbage\n"}},
            kDebianHash,
            "",
            "",
            "{home}/.thunderbird/profiles.ini: 5 "
            "行目の「garbage」は設定ファイルの書式に合っていません"},
        HomeCase{"a broken installs.ini",
                 {{".thunderbird/profiles.ini", "[Profile0]\nName=a\nIsRelative=1\nPath=pa\n"},
                  {".thunderbird/installs.ini", "[FDC34C9F024745EB\nDefault=pa\n"}},
                 kDebianHash,
                 "",
                 "",
                 "{home}/.thunderbird/installs.ini: 1 "
                 "行目の「[FDC34C9F024745EB」は設定ファイルの書式に合って"
                 "いません"},
        HomeCase{"a broken Debian folder stops the search",
                 {{".thunderbird/profiles.ini", "[Profile0\n"},
                  {"snap/thunderbird/common/.thunderbird/profiles.ini",
                   "[Profile0]\nName=snap\nIsRelative=1\nPath=s1.snap\n"}},
                 kDebianHash,
                 "",
                 "",
                 "{home}/.thunderbird/profiles.ini: 1 "
                 "行目の「[Profile0」は設定ファイルの書式に合っていません"},
        HomeCase{"a path in another encoding is taken byte for byte",
                 {{".thunderbird/profiles.ini",
                   "[Profile0]\nName=caf\xe9\nIsRelative=1\nPath=caf\xe9\n"}},
                 kDebianHash,
                 ".thunderbird/caf\xe9",
                 "caf\xe9",
                 ""},
        HomeCase{"a folder in the file's place",
                 {{".thunderbird/profiles.ini", "<folder>"}},
                 kDebianHash,
                 "",
                 "",
                 "{home}/.thunderbird/profiles.ini: 通常のファイルではありません"},
        // Only a folder that is Thunderbird's is written into: profiles.ini may name any.
        HomeCase{"an absolute path to a folder that is no profile",
                 {{".thunderbird/profiles.ini",
                   "[Profile0]\nName=etc\nIsRelative=0\nPath={home}/etc\nDefault=1\n"},
                  {"etc/passwd", "root:x:0:0::/root:/bin/sh\n"}},
                 kDebianHash,
                 "",
                 "",
                 "{home}/.thunderbird/profiles.ini: 既定のプロファイルとして書かれているフォルダー "
                 "{home}/etc は Thunderbird のプロファイルではないため、書き込みません。"
                 "Thunderbird のプロファイルマネージャー（thunderbird -P）で使うプロファイルを選び"
                 "直してから、もう一度お試しください。"},
        HomeCase{"a relative path that climbs out of Thunderbird's folder",
                 {{".thunderbird/profiles.ini",
                   "[Profile0]\nName=up\nIsRelative=1\nPath=../etc\nDefault=1\n"},
                  {"etc/hosts", "127.0.0.1 localhost\n"}},
                 kDebianHash,
                 "",
                 "",
                 "{home}/.thunderbird/profiles.ini: 既定のプロファイルとして書かれているフォルダー "
                 "{home}/etc は Thunderbird のプロファイルではないため、書き込みません。"
                 "Thunderbird のプロファイルマネージャー（thunderbird -P）で使うプロファイルを選び"
                 "直してから、もう一度お試しください。"},
        HomeCase{
            "a folder inside that is a link to a folder outside",
            {{".thunderbird/profiles.ini",
              "[Profile0]\nName=linked\nIsRelative=1\nPath=linked\nDefault=1\n"},
             {".thunderbird/linked", "<link>../etc"},
             {"etc/hosts", "127.0.0.1 localhost\n"}},
            kDebianHash,
            "",
            "",
            "{home}/.thunderbird/profiles.ini: 既定のプロファイルとして書かれているフォルダー "
            "{home}/.thunderbird/linked は Thunderbird のプロファイルではないため、書き込みません。"
            "Thunderbird のプロファイルマネージャー（thunderbird -P）で使うプロファイルを選び"
            "直してから、もう一度お試しください。"},
        HomeCase{"a profile outside that Thunderbird started on",
                 {{".thunderbird/profiles.ini",
                   "[Profile0]\nName=usb\nIsRelative=0\nPath={home}/usb/tb\nDefault=1\n"},
                  {"usb/tb/compatibility.ini", "[Compatibility]\nLastVersion=153.0\n"}},
                 kDebianHash,
                 "usb/tb",
                 "usb",
                 ""},
        HomeCase{
            "a relative path that is not marked relative",
            {{".thunderbird/profiles.ini",
              "[Profile0]\nName=rel\nIsRelative=0\nPath=k2j4x9qa.default\nDefault=1\n"},
             {".thunderbird/k2j4x9qa.default/times.json", "{}"}},
            kDebianHash,
            "",
            "",
            "{home}/.thunderbird/profiles.ini: [Profile0] の Path「k2j4x9qa.default」は絶対パス"
            "ではないため（IsRelative=0）、プロファイルの場所が決まりません。Thunderbird の"
            "プロファイルマネージャー（thunderbird -P）で使うプロファイルを選び直してから、"
            "もう一度お試しください。"},
        HomeCase{"the default profile's folder is missing",
                 {{".thunderbird/profiles.ini",
                   "[Profile0]\nName=gone\nIsRelative=1\nPath=gone.default\nDefault=1\n"}},
                 kDebianHash,
                 "",
                 "",
                 "{home}/.thunderbird/profiles.ini: 既定のプロファイルのフォルダー "
                 "{home}/.thunderbird/gone.default がありません。Thunderbird のプロファイル"
                 "マネージャー（thunderbird -P）で使うプロファイルを選び直してから、もう一度お試し"
                 "ください。"}),
    [](const testing::TestParamInfo<HomeCase>& info) {
        // Builds the test name from the label's letters and digits only. For example, "several
        // profiles: Default=1" becomes "severalprofilesDefault1".
        std::string name;
        for (const char c : std::string(info.param.what)) {
            // The cast to unsigned char keeps bytes above 127 from reaching std::isalnum as
            // negative values, which the function does not accept.
            if (std::isalnum(static_cast<unsigned char>(c))) name.push_back(c);
        }
        // gtest rejects an empty or repeated test name, so two labels that differ only in spaces
        // or punctuation would clash here.
        return name;
    });

}  // namespace
