// What evolution-data-server's own source registry makes of the files the store writes: the
// registry runs on a private session bus in a home of the test's own
// (eds_registry_list.py), and its view of each account is compared line by line.

#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>

#include <string>

#include "stores/account_replacement.h"
#include "stores/evolution/evolution_account_manager.h"
#include "stores/store_results.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// Fixed install path of the registry daemon; the test skips, rather than fails, when this file is
// absent.
constexpr const char* kRegistry = "/usr/libexec/evolution-source-registry";

// The registry's listing of the mail accounts under `home`.
std::string RegistryListing(const fs::path& home) {
    // The runtime folder lives inside `home`, so it goes when the temporary home goes, and it is
    // made private to its owner (0700), the mode expected of an XDG runtime folder.
    const fs::path runtime = home / "run";
    fs::create_directories(runtime);
    ::chmod(runtime.c_str(), 0700);
    // Every XDG variable points into `home`, so the registry sees only the files the store wrote
    // there. Unsetting DBUS_SESSION_BUS_ADDRESS and DISPLAY keeps dbus-run-session from reaching
    // the caller's session. GSETTINGS_BACKEND=memory keeps settings off dconf, and dropping stderr
    // leaves only the listing to compare.
    const std::string h = home.string();
    const std::string command =
        "env -u DBUS_SESSION_BUS_ADDRESS -u DISPLAY HOME='" + h + "' XDG_CONFIG_HOME='" + h +
        "/.config' XDG_DATA_HOME='" + h + "/.local/share' XDG_CACHE_HOME='" + h +
        "/.cache' XDG_RUNTIME_DIR='" + runtime.string() +
        "' GSETTINGS_BACKEND=memory dbus-run-session -- /usr/bin/python3 '" KELMORA_TESTS_DIR
        "/stores/evolution/eds_registry_list.py' 2>/dev/null";
    std::string output;
    // If popen fails, `output` stays empty and the comparison below fails on an empty listing.
    // Otherwise the pipe is read in 4096-byte chunks until fread returns 0, at end of output or on
    // an error.
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
        ::pclose(pipe);
    }
    return output;
}

// The baseline account. The secure hosts are the ones the expected listing shows once useSsl is
// set: pops on 995 and smtps on 465, in place of pop on 110 and smtp on 587.
NewAccountSettings Settings() {
    NewAccountSettings s;
    s.accountName = u"taro@example.jp";
    s.email = u"taro@example.jp";
    s.displayName = u"山田 太郎";
    s.popServer = u"pop.example.jp";
    s.popServerSecure = u"pops.example.jp";
    s.smtpServer = u"smtp.example.jp";
    s.smtpServerSecure = u"smtps.example.jp";
    s.userName = u"taro";
    s.password = u"secret";
    return s;
}

// Two separate store sessions: the first writes two accounts, and the second reopens the same
// files and overwrites the first account. The registry is started only after both sessions, so it
// reads the final files.
TEST(EvolutionRealRegistry, LoadsTheAccountsTheStoreWroteAndOverwrote) {
    if (!fs::exists(kRegistry)) GTEST_SKIP() << kRegistry << " is not installed";
    const TempFolder home;
    {
        // The store gets `home/.config`, the same folder RegistryListing passes as
        // XDG_CONFIG_HOME, so the store and the registry share one set of files.
        CEvolutionAccountManager store(home / ".config");
        ASSERT_EQ(store.Open(), STORE_OK);
        AccountReplacement replacement;
        replacement.settings = Settings();
        replacement.makeDefault = false;
        ASSERT_EQ(ReplaceAccounts(store, replacement), STORE_OK);
        // Over SSL as well, to a second account.
        replacement.settings.accountName = u"hanako@example.jp";
        replacement.settings.email = u"hanako@example.jp";
        replacement.settings.useSsl = 1;
        ASSERT_EQ(ReplaceAccounts(store, replacement), STORE_OK);
    }
    {
        // The first overwritten, with its companion.
        CEvolutionAccountManager store(home / ".config");
        // A fresh store, made after the first has gone out of scope, has to find the two accounts
        // by reading them back from disk.
        ASSERT_EQ(store.Open(), STORE_OK);
        AccountReplacement replacement;
        // The expected listing shows the result of withOldAccount. A companion is left whose
        // account name and POP host carry an "old" prefix. It keeps port 110, and its identity
        // holds the overwritten address with the new display name.
        replacement.deleteNames = {u"taro@example.jp"};
        replacement.settings = Settings();
        replacement.settings.popServer = u"pop.new.example.jp";
        replacement.settings.displayName = u"山田 花子";
        replacement.withOldAccount = true;
        replacement.makeDefault = false;
        ASSERT_EQ(ReplaceAccounts(store, replacement), STORE_OK);
    }
    // Accounts come out in name order. The SSL account uses the secure hosts with
    // security=ssl-on-alternate-port, and the other two use 110/587 with security=none. Every
    // transport logs in with PLAIN, while every POP side has method=none.
    EXPECT_EQ(RegistryListing(home.Path()),
              "account hanako@example.jp: enabled=True backend=pop pops.example.jp:995 "
              "user=taro method=none security=ssl-on-alternate-port\n"
              "  identity: enabled=True parent=True address=hanako@example.jp name=山田 太郎\n"
              "  transport: enabled=True parent=True backend=smtp smtps.example.jp:465 "
              "user=taro method=PLAIN security=ssl-on-alternate-port\n"
              "account oldtaro@example.jp: enabled=True backend=pop oldpop.new.example.jp:110 "
              "user=taro method=none security=none\n"
              "  identity: enabled=True parent=True address=taro@example.jp name=山田 花子\n"
              "  transport: enabled=True parent=True backend=smtp smtp.example.jp:587 "
              "user=taro method=PLAIN security=none\n"
              "account taro@example.jp: enabled=True backend=pop pop.new.example.jp:110 "
              "user=taro method=none security=none\n"
              "  identity: enabled=True parent=True address=taro@example.jp name=山田 花子\n"
              "  transport: enabled=True parent=True backend=smtp smtp.example.jp:587 "
              "user=taro method=PLAIN security=none\n");
}

}  // namespace
