/*
 * Checks how Unix time converts to Windows file time and to packed FAT date and time. It also
 * checks what ReadFileFacts reports for a file, a folder, a missing path and an empty path.
 */
#include "platform/files/file_facts.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/temp_folder.h"

namespace platform {
namespace {

TEST(FileFacts, FileTimesCountFrom1601) {
    // File time counts 100-nanosecond ticks from 1601, so the Unix epoch lands at
    // 116444736000000000. 1299 nanoseconds add 12 ticks with the remainder dropped, and a time
    // before 1601 gives 0.
    EXPECT_EQ(116444736000000000u, FileTimeFromUnix(0, 0));
    EXPECT_EQ(128790414900000000u + 12, FileTimeFromUnix(1234567890, 1299));
    EXPECT_EQ(0u, FileTimeFromUnix(-11644473601, 0));
}

TEST(FileFacts, FatDateTimeHoldsTheYears1980To2107) {
    // The date sits in the low 16 bits and the time in the high. For 2009-02-13, year 29 from
    // 1980, month 2 and day 13 pack to 0x3A4D. For 23:31:30, the hour, minute and 30/2 = 15 pack
    // to 0xBBEF. Times outside 1980 to 2107 give 0.
    const struct {
        std::int64_t unixSeconds;
        std::uint32_t fat;
    } cases[] = {
        {1234567890, 0xBBEF3A4D},  // 2009-02-13 23:31:30
        {1234567891, 0xBBEF3A4D},  // the odd second is dropped
        {315532800, 0x00000021},   // 1980-01-01 00:00:00
        {315532799, 0},            // 1979-12-31 23:59:59
        {4354819199, 0xBF7DFF9F},  // 2107-12-31 23:59:58
        {4354819200, 0},           // 2108-01-01 00:00:00
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.fat, FatDateTime(FileTimeFromUnix(c.unixSeconds, 0))) << c.unixSeconds;
    }
    EXPECT_EQ(0u, FatDateTime(0));
}

TEST(FileFacts, TellFilesFromFoldersAndMissingOnes) {
    const TempFolder folder;
    WriteFile(folder / "file", "12345");
    std::filesystem::last_write_time(
        folder / "file", std::filesystem::file_time_type::clock::from_sys(
                             std::chrono::sys_seconds(std::chrono::seconds(1234567890))));

    const FileFacts file = ReadFileFacts(folder / "file");
    EXPECT_TRUE(file.exists);
    EXPECT_FALSE(file.folder);
    // The fresh file carries only the archive attribute. Its write time is the Unix time set
    // above, converted as in the first test.
    EXPECT_EQ(FILE_ATTRIBUTE_ARCHIVE, file.attributes);
    EXPECT_EQ(5u, file.size);
    EXPECT_EQ(128790414900000000u, file.writeTime);
    EXPECT_NE(0u, file.creationTime);
    EXPECT_NE(0u, file.accessTime);

    const FileFacts dir = ReadFileFacts(folder.Path());
    EXPECT_TRUE(dir.exists);
    EXPECT_TRUE(dir.folder);
    EXPECT_EQ(FILE_ATTRIBUTE_DIRECTORY, dir.attributes);
    EXPECT_EQ(0u, dir.size);

    // Both a missing file and an empty path report nothing exists, with zero attributes and zero
    // write time.
    for (const std::filesystem::path& missing : {folder / "missing", std::filesystem::path()}) {
        const FileFacts none = ReadFileFacts(missing);
        EXPECT_FALSE(none.exists);
        EXPECT_EQ(0u, none.attributes);
        EXPECT_EQ(0u, none.writeTime);
    }
}

}  // namespace
}  // namespace platform
