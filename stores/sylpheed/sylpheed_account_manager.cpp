/*
 * Builds Sylpheed's account store on the shared Sylpheed-family manager with the Sylpheed dialect,
 * and works out where its files and its per-user socket are.
 */
#include "stores/sylpheed/sylpheed_account_manager.h"

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <utility>

CSylpheedAccountManager::CSylpheedAccountManager(SylpheedStoreLocation location)
    : SylpheedFamilyAccountManager(std::move(location), stores::sylpheed::kSylpheed, u"Sylpheed") {}

SylpheedStoreLocation SylpheedLocation(const std::filesystem::path& home) {
    const char* temporary = std::getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp.
    const std::filesystem::path folder = temporary && *temporary ? temporary : "/tmp";
    return {home, home / ".sylpheed-2.0", folder / ("sylpheed-" + std::to_string(::getuid()))};
}
