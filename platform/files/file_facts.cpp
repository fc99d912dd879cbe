/*
 * Converts POSIX file metadata into Windows forms. statx supplies the existence, kind,
 * permissions, size and times. FileTimeFromUnix turns times into FILETIME ticks, and FatDateTime
 * packs a FILETIME into an MS-DOS date and time.
 */
#include "platform/files/file_facts.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>

namespace platform {
namespace {

// Seconds from 1601-01-01 to 1970-01-01.
constexpr std::int64_t kUnixEpochInFileTimeSeconds = 11644473600;
// FILETIME counts 100-nanosecond ticks, so one second is 10,000,000 ticks.
constexpr std::uint64_t kTicksPerSecond = 10'000'000;

std::uint64_t FileTime(const statx_timestamp& time) {
    return FileTimeFromUnix(time.tv_sec, time.tv_nsec);
}

}  // namespace

std::uint64_t FileTimeFromUnix(std::int64_t seconds, std::uint32_t nanoseconds) {
    // Moments before 1601 cannot be represented and give 0.
    if (seconds < -kUnixEpochInFileTimeSeconds) return 0;
    // For example, 1970-01-01 00:00:00 gives 11644473600 × 10,000,000 = 116444736000000000.
    // Sub-tick nanoseconds are dropped.
    return static_cast<std::uint64_t>(seconds + kUnixEpochInFileTimeSeconds) * kTicksPerSecond +
           nanoseconds / 100;
}

std::uint32_t FatDateTime(std::uint64_t fileTime) {
    // The integer division drops fractions of a second before the conversion back to Unix seconds.
    const std::int64_t unix =
        static_cast<std::int64_t>(fileTime / kTicksPerSecond) - kUnixEpochInFileTimeSeconds;
    const std::time_t seconds = static_cast<std::time_t>(unix);
    std::tm utc{};
    if (!gmtime_r(&seconds, &utc)) return 0;
    const int year = utc.tm_year + 1900;
    if (year < 1980 || year > 2107) return 0;
    // Year offset in bits 9 to 15, month in bits 5 to 8 and day in bits 0 to 4. For example,
    // 1980-01-01 gives (1 << 5) | 1 = 33.
    const std::uint32_t date = ((year - 1980) << 9) | ((utc.tm_mon + 1) << 5) | utc.tm_mday;
    // The time holds the hour in bits 11 to 15, minutes in bits 5 to 10 and seconds halved in bits
    // 0 to 4, so odd seconds round down.
    const std::uint32_t time = (utc.tm_hour << 11) | (utc.tm_min << 5) | (utc.tm_sec / 2);
    return date | (time << 16);
}

FileFacts ReadFileFacts(const std::filesystem::path& hostPath) {
    FileFacts facts;
    struct statx info {};
    // An empty path or a failed statx returns the default facts: not existing, with attributes 0.
    // Flag 0 follows symbolic links.
    if (hostPath.empty() ||
        ::statx(AT_FDCWD, hostPath.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &info) != 0) {
        return facts;
    }
    facts.exists = true;
    facts.folder = S_ISDIR(info.stx_mode);
    facts.attributes = facts.folder ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
    // The read-only attribute reflects only the owner's write bit.
    if (!(info.stx_mode & S_IWUSR)) facts.attributes |= FILE_ATTRIBUTE_READONLY;
    facts.size = facts.folder ? 0 : info.stx_size;
    facts.writeTime = FileTime(info.stx_mtime);
    facts.accessTime = FileTime(info.stx_atime);
    // The birth time is used only when statx reports that it filled it in.
    facts.creationTime = (info.stx_mask & STATX_BTIME) ? FileTime(info.stx_btime) : facts.writeTime;
    return facts;
}

}  // namespace platform
