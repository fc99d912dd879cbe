// The name Thunderbird gives an installation, against the names that Debian's Thunderbird
// wrote into profiles.ini when started from copies of its program folder at these places,
// one per length class of the hash (6, 14, 32, 40 and 138 bytes of UTF-16), one beyond
// ASCII and one whose hash begins with zeros; and where the installed program is found.

#include "stores/thunderbird/thunderbird_install.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/support/temp_folder.h"

namespace {

struct InstallCase {
    const char* folder;
    const char* hash;
};

class ThunderbirdInstallHash : public testing::TestWithParam<InstallCase> {};

TEST_P(ThunderbirdInstallHash, IsTheNameThunderbirdWrote) {
    EXPECT_EQ(GetParam().hash, thunderbird::InstallHash(GetParam().folder));
}

INSTANTIATE_TEST_SUITE_P(
    Folders, ThunderbirdInstallHash,
    testing::Values(InstallCase{"/usr/lib/thunderbird", "FDC34C9F024745EB"},
                    InstallCase{"/usr/lib/thunderbird/", "FDC34C9F024745EB"},
                    InstallCase{"/tb", "9EE1A3F9BFE790A5"},
                    InstallCase{"/opt/tb", "5585C215202ACA6B"},
                    InstallCase{"/opt/thunderbird", "9238613B8C3D2579"},
                    InstallCase{"/opt/tb39", "D031AD0BD8F3EE"},  // no leading zeros
                    InstallCase{"/opt/kelmora-hash-check/a-long-folder-name-for-thunderbird/"
                                "thunderbird",
                                "1E9B2657E977D921"},
                    InstallCase{"/opt/サンダーバード", "28D9F4D39F2AE093"}));

TEST(ThunderbirdInstallation, IsTheFirstFolderWithTheProgram) {
    TempFolder temp;
    std::filesystem::create_directories(temp / "empty");
    std::filesystem::create_directories(temp / "notexecutable");
    WriteFile(temp / "notexecutable" / "thunderbird", "");
    ::chmod((temp / "notexecutable" / "thunderbird").c_str(), 0644);
    std::filesystem::create_directories(temp / "lib");
    WriteFile(temp / "lib" / "thunderbird", "");
    ::chmod((temp / "lib" / "thunderbird").c_str(), 0755);

    EXPECT_FALSE(thunderbird::FindInstalledThunderbird({temp / "missing", temp / "empty"}));
    const auto found = thunderbird::FindInstalledThunderbird(
        {temp / "missing", temp / "empty", temp / "notexecutable", temp / "lib"});
    ASSERT_TRUE(found);
    EXPECT_EQ(temp / "lib", found->programFolder);
    EXPECT_EQ(thunderbird::InstallHash(temp / "lib"), found->hash);
}

}  // namespace
