// Feeds bytes to the reader of a registry hive's text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/registry/registry_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string error;
    const auto tree =
        platform::ReadRegistryFile({reinterpret_cast<const char*>(data), size}, error);
    if (!tree) return 0;
    // What was read is written again, and that text reads back as the same keys and values.
    const std::string written = platform::WriteRegistryFile(*tree);
    const auto again = platform::ReadRegistryFile(written, error);
    if (!again || platform::WriteRegistryFile(*again) != written) __builtin_trap();
    return 0;
}
