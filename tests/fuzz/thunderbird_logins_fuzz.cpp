// Feeds bytes, as the text of a logins.json, to the reader of Thunderbird's saved passwords.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "stores/thunderbird/thunderbird_logins.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    LoginsTextProblem({reinterpret_cast<const char*>(data), size});
    return 0;
}
