// Writes bytes as a source file of evolution-data-server and reads it back.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "stores/evolution/evolution_source_file.h"

namespace {

// Makes one directory per process on the first call, through the static local, and each later call
// returns the same path inside it. mkdtemp fills in the XXXXXX, and a failure aborts because no
// input could be written.
std::filesystem::path SourcePath() {
    static const std::filesystem::path path = [] {
        char folder[] = "/tmp/kelmora-fuzz-XXXXXX";
        if (!::mkdtemp(folder)) std::abort();
        return std::filesystem::path(folder) / "account.source";
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    {
        // The inner scope closes the stream before Read opens the file, so all the bytes are on
        // disk. trunc removes whatever the previous input left.
        std::ofstream out(SourcePath(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    std::string error;
    // Get, Set and Data run only on a file that Read returned, and their results are dropped.
    if (auto file = stores::evolution::EvolutionSourceFile::Read(SourcePath(), error)) {
        file->Get("Data Source", "DisplayName");
        file->Set("Mail Account", "Identity", "kelmora-identity");
        file->Data();
    }
    return 0;
}
