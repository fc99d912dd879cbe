#pragma once
// Reads a whole file that another program keeps, refusing anything that is not an ordinary
// file of bounded size: a FIFO or a device in its place is refused without waiting on it or
// reading it, a symbolic link is refused (a save replaces the file and would put a file of its
// own in the link's place), and a file larger than the bound is refused before its content is
// read.

#include <cstddef>
#include <filesystem>
#include <string>

namespace platform {

struct RegularFileContent {
    enum class Outcome { kRead, kMissing, kRefused };
    Outcome outcome = Outcome::kMissing;
    std::string text;  // the whole content when read
    std::string why;   // why it was refused, as in "通常のファイルではありません"
};

RegularFileContent ReadRegularFile(const std::filesystem::path& file, std::size_t maxSize);

}  // namespace platform
