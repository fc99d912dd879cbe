#pragma once
// What a login probe left in the local provider's Dovecot log: a login of the user by the
// service, over TLS or in clear as expected, or, for a probe that did not log in, the
// connection's end and no login of the user.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <string_view>

#include "tests/support/dovecot_log.h"
#include "tests/support/pump_until.h"

namespace testing_support {

inline void ExpectProbeLoginInLog(const DovecotLog& log, const std::string& user, bool loggedIn,
                                  std::string_view service, bool overTls, const std::string& name) {
    using namespace std::chrono_literals;
    if (loggedIn) {
        ASSERT_TRUE(WaitUntil([&] { return !log.LoginLine(user).empty(); }, 10s)) << name << "\n"
                                                                                  << log.NewText();
        EXPECT_NE(std::string::npos, log.LoginLine(user).find(std::string(service) + ":")) << name;
        EXPECT_EQ(overTls, DovecotLog::OverTls(log.LoginLine(user))) << name;
    } else {
        EXPECT_TRUE(
            WaitUntil([&] { return log.NewText().find("Disconnected") != std::string::npos; }, 10s))
            << name << "\n"
            << log.NewText();
        EXPECT_EQ("", log.LoginLine(user)) << name << "\n" << log.NewText();
    }
}

}  // namespace testing_support
