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
    // What was read must be writable again.
    if (tree) platform::WriteRegistryFile(*tree);
    return 0;
}
