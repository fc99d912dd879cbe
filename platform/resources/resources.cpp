/*
 * Keeps the registered tables in one list and searches them in registration order, returning the
 * first entry whose type and name both match under std::toupper.
 */
#include "platform/resources/resources.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace platform {
namespace {

struct Table {
    const Resource* entries;
    std::size_t count;
};

std::vector<Table>& Tables() {
    // This is a function-local static, so a registration made by another file's static initializer
    // finds the list already built.
    static std::vector<Table> tables;
    return tables;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
    return std::ranges::equal(
        a, b, [](unsigned char x, unsigned char y) { return std::toupper(x) == std::toupper(y); });
}

}  // namespace

ResourceRegistration::ResourceRegistration(const Resource* table, std::size_t count) {
    Tables().push_back({table, count});
}

const Resource* FindResource(std::string_view type, std::string_view name) {
    for (const Table& table : Tables()) {
        for (std::size_t i = 0; i < table.count; ++i) {
            const Resource& r = table.entries[i];
            if (SameIgnoringCase(r.type, type) && SameIgnoringCase(r.name, name)) return &r;
        }
    }
    return nullptr;
}

}  // namespace platform
