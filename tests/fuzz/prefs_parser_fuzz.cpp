// Feeds bytes, as the text of a prefs.js, to Thunderbird's preference parser.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "stores/thunderbird/prefs_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace stores::thunderbird;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    CheckPrefsText(text);
    const ParsedPrefs parsed = ParsePrefs(text);
    for (const PrefStatement& statement : parsed.statements) {
        // Where a statement stands must lie inside the text.
        if (statement.end > text.size() || statement.valueEnd > text.size() ||
            statement.linesEnd > text.size()) {
            __builtin_trap();
        }
        PrefLiteral(statement.value);
    }
    return 0;
}
