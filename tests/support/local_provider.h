#pragma once
// The local provider that scripts/provider starts (Dovecot, the lookup server, the provider's
// host names on loopback, a test CA that only its namespace trusts). Tests that need it skip
// themselves when they run outside it.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

// The provider's state folder (ca.pem, server.pem, expired.pem, untrusted.pem and their
// keys, customers.tsv, lookup.log, dovecot/), or an empty path outside the provider.
inline std::filesystem::path LocalProviderDir() {
    const char* dir = std::getenv("KELMORA_PROVIDER_DIR");
    return dir ? std::filesystem::path(dir) : std::filesystem::path();
}

#define SKIP_WITHOUT_LOCAL_PROVIDER()                                                             \
    do {                                                                                          \
        if (LocalProviderDir().empty())                                                           \
            GTEST_SKIP() << "needs the local provider: run the tests as root (scripts/provider)"; \
    } while (false)
