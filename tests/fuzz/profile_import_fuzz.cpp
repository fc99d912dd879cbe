// Writes bytes as a profile file and has the stand-in Outlook import it into a private
// registry.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "standins/outlook/profile_import.h"

namespace {

// Set once by LLVMFuzzerInitialize and shared by every input.
std::filesystem::path folder;

}  // namespace

// Makes the temporary folder with a windows subfolder and sets KELMORA_WINDOWS_ENV to that
// subfolder before any input runs.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char name[] = "/tmp/kelmora-fuzz-XXXXXX";
    if (!::mkdtemp(name)) return 1;
    folder = name;
    std::filesystem::create_directories(folder / "windows");
    ::setenv("KELMORA_WINDOWS_ENV", (folder / "windows").c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Every input reuses this one name. trunc drops the previous bytes, and the scope closes the
    // stream before the import reads the file.
    const std::filesystem::path file = folder / "Kelmoratool.prf";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    std::string error;
    // The outcome and the error text are ignored.
    platform::ImportProfileFile(file, error);
    return 0;
}
