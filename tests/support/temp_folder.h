/*
 * Makes a uniquely named folder under the system temporary directory at construction and deletes
 * it, with everything in it, on destruction. Copying is deleted so exactly one object owns the
 * removal. ReadFile and WriteFile move whole files in binary mode.
 */
#pragma once
// A new, empty folder for one test, removed with its content when the test ends.

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

class TempFolder {
  public:
    TempFolder() {
        // mkdtemp fills in the six X characters in place, so the pattern must be a writable
        // string.
        std::string pattern = (std::filesystem::temp_directory_path() / "kelmora-test-XXXXXX");
        path_ = ::mkdtemp(pattern.data());
    }
    ~TempFolder() {
        std::error_code ignored;
        // The error_code overload keeps the destructor from throwing when the removal fails.
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& name) const {
        return path_ / name;
    }

  private:
    std::filesystem::path path_;
};

inline std::string ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    // Reads bytes until end of stream into one string.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteFile(const std::filesystem::path& file, const std::string& content) {
    // The temporary stream replaces any earlier content and closes at the end of the statement.
    std::ofstream(file, std::ios::binary) << content;
}
