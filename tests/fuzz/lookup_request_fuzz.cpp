// Feeds bytes, as a request body, to the lookup server's request reader.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "standins/provider/lookup_request.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const provider::OwnDomainTable table = {
        {"taro@example.jp", {"taro@own.example", "info@own.example"}}};
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    provider::DecodeLookupRequest(body);
    provider::AnswerLookupRequest(table, body);
    return 0;
}
