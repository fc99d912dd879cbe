#pragma once
// The two large hives that the memory measurements use: sample accounts
// (sample_account_store.h) filling about 50 MB, and just under the hive's 64 MiB limit.

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <utility>

#include "platform/registry/registry_hive.h"
#include "standins/windows_mail/accounts/sample_account_store.h"

namespace bench {

// Writes each of the two hives in turn into the current hive's file and calls `measure`
// with its name and its number of accounts; ends the program when a hive cannot be written.
inline void ForEachLargeSampleHive(
    const std::function<void(const char* what, std::size_t accounts)>& measure) {
    const std::filesystem::path hive = platform::RegistryHive::Current()->File();
    platform::WriteSampleAccounts(10000);
    double bytesPerAccount = std::filesystem::file_size(hive) / 10000.0;
    for (const auto& [what, bytes] : {std::pair{"about 50 MB", 50.0 * 1048576},
                                      std::pair{"just under 64 MiB", 63.5 * 1048576}}) {
        const auto accounts = static_cast<std::size_t>(bytes / bytesPerAccount);
        if (platform::WriteSampleAccounts(accounts) != 0) {
            std::fprintf(stderr, "cannot write the store of %s\n", what);
            std::exit(1);
        }
        // Longer numbers make later accounts a little larger.
        bytesPerAccount = std::filesystem::file_size(hive) / static_cast<double>(accounts) * 1.005;
        measure(what, accounts);
    }
}

}  // namespace bench
