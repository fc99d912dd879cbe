/*
 * Opens the file without following a final link and without blocking. It then checks, with fstat
 * on that same descriptor, that it is a regular file within the bound, and reads it in 64 KiB
 * blocks until end of file. A missing file gives the default kMissing result; every other failure
 * gives kRefused with a reason.
 */
#include "platform/files/regular_file_reader.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files/system_error_text.h"

namespace platform {
namespace {

// Whole mebibytes are named as such: 4194304 gives "4 MiB", while 1000 stays a byte count. A size
// of 0 also reads as 0 MiB.
std::string SizeText(std::size_t size) {
    if (size % (std::size_t{1} << 20) == 0) return std::to_string(size >> 20) + " MiB";
    return std::to_string(size) + " バイト";
}

RegularFileContent Refused(std::string why) {
    RegularFileContent content;
    content.outcome = RegularFileContent::Outcome::kRefused;
    content.why = std::move(why);
    return content;
}

}  // namespace

RegularFileContent ReadRegularFile(const std::filesystem::path& file, std::size_t maxSize) {
    // O_NONBLOCK keeps open from waiting on a FIFO that has no writer. O_NOFOLLOW makes a final
    // symbolic link fail with ELOOP.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW);
    if (fd < 0 && errno == ENOENT) return {};
    if (fd < 0 && errno == ELOOP) return Refused("シンボリックリンクのため読みません");
    if (fd < 0) return Refused("開けません: " + SystemErrorText(errno));
    const std::string tooLarge = SizeText(maxSize) + " を超える大きさです";
    struct stat facts {};
    RegularFileContent content;
    content.outcome = RegularFileContent::Outcome::kRead;
    // Checking the descriptor rather than the path judges exactly the file that was opened. Any
    // refusal here changes the outcome from kRead, so the loop below never reads from a device or
    // FIFO.
    if (::fstat(fd, &facts) != 0) {
        content = Refused("状態を調べられません: " + SystemErrorText(errno));
    } else if (!S_ISREG(facts.st_mode)) {
        content = Refused("通常のファイルではありません");
    } else if (static_cast<std::uintmax_t>(facts.st_size) > maxSize) {
        content = Refused(tooLarge);
    } else {
        content.text.reserve(facts.st_size);
    }
    char buffer[65536];
    while (content.outcome == RegularFileContent::Outcome::kRead) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            content = Refused("読み取れません: " + SystemErrorText(errno));
        } else if (content.text.size() + n > maxSize) {
            content = Refused(tooLarge);  // it grew while being read
        } else {
            content.text.append(buffer, n);
        }
    }
    ::close(fd);
    return content;
}

}  // namespace platform
