#pragma once
// NSS's own tools on a Thunderbird profile's key database: what pwdecrypt (libnss3-tools)
// makes of an encrypted value, and a primary password set as Thunderbird's settings set it.

#include <gtest/gtest.h>
#include <nss.h>
#include <pk11pub.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace testing_support {

// The standard output of a shell command.
inline std::string RunCommand(const std::string& command) {
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return output;
    char buffer[4096];
    while (std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, got);
    ::pclose(pipe);
    return output;
}

// The clear text NSS's pwdecrypt gets from one encrypted value (base64) with the folder's key
// database, or its whole output when it cannot decrypt it.
inline std::string Pwdecrypt(const std::filesystem::path& folder, const std::string& base64) {
    const std::string output =
        RunCommand("printf %s '" + base64 + "' | pwdecrypt -d 'sql:" + folder.string() + "' 2>&1");
    const std::string prefix = "Decrypted: \"";
    const std::size_t end = output.rfind('"');
    if (output.rfind(prefix, 0) != 0 || end < prefix.size()) return "pwdecrypt: " + output;
    return output.substr(prefix.size(), end - prefix.size());
}

// Sets a primary password on the folder's key database, which has the empty one, as
// Thunderbird's settings do.
inline void SetPrimaryPassword(const std::filesystem::path& folder, const std::string& password) {
    const std::string configuration = "sql:" + folder.string();
    NSSInitContext* context = NSS_InitContext(configuration.c_str(), "", "", "", nullptr,
                                              NSS_INIT_NOMODDB | NSS_INIT_NOROOTINIT);
    ASSERT_NE(context, nullptr);
    PK11SlotInfo* slot = PK11_GetInternalKeySlot();
    EXPECT_EQ(PK11_ChangePW(slot, "", password.c_str()), SECSuccess);
    EXPECT_TRUE(PK11_NeedLogin(slot));
    PK11_FreeSlot(slot);
    NSS_ShutdownContext(context);
}

}  // namespace testing_support
