#pragma once
// What Windows would tell about a file or folder of this machine: its attributes, size and
// times in Windows' own forms, as shell links and shell items record them.

#include <cstdint>
#include <filesystem>

namespace platform {

inline constexpr std::uint32_t FILE_ATTRIBUTE_READONLY = 0x01;
inline constexpr std::uint32_t FILE_ATTRIBUTE_DIRECTORY = 0x10;
inline constexpr std::uint32_t FILE_ATTRIBUTE_ARCHIVE = 0x20;

struct FileFacts {
    bool exists = false;
    bool folder = false;
    std::uint32_t attributes = 0;  // FILE_ATTRIBUTE_*; 0 when the file does not exist
    std::uint64_t size = 0;
    // FILETIME values: 100-nanosecond intervals since 1601-01-01 UTC; 0 when unknown.
    std::uint64_t creationTime = 0;
    std::uint64_t accessTime = 0;
    std::uint64_t writeTime = 0;
};

// Follows symbolic links. A file system without birth times gives the last change of the
// content as the creation time.
FileFacts ReadFileFacts(const std::filesystem::path& hostPath);

// The FILETIME of a moment given in seconds and nanoseconds since 1970-01-01 UTC.
std::uint64_t FileTimeFromUnix(std::int64_t seconds, std::uint32_t nanoseconds);

// A FILETIME as an MS-DOS date (low word) and time (high word, in 2-second steps), both
// UTC; 0 for moments outside the years 1980 to 2107 that the form can hold.
std::uint32_t FatDateTime(std::uint64_t fileTime);

}  // namespace platform
