#pragma once
// Runs one server check through the real window-message path: a window registered on this
// thread (the user-interface thread) receives the worker's WM_CHECK_RESULT while this
// thread turns the main loop.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "net/server_check_worker.h"
#include "platform/text/text.h"
#include "tests/support/pump_until.h"

struct CheckMessage {
    unsigned code;
    bool hasText;
    std::u16string text;
    bool secure = false;        // CHECK_OK over proven TLS
    bool startTls = false;      // CHECK_OK, the incoming server upgraded by STARTTLS
    bool smtpStartTls = false;  // CHECK_OK, the SMTP server upgraded by STARTTLS
    bool operator==(const CheckMessage&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const CheckMessage& m) {
    const std::string text = platform::ToUtf8(m.text);
    return out << "{code " << m.code << (m.secure ? ", secure" : "")
               << (m.startTls ? ", STARTTLS" : "") << (m.smtpStartTls ? ", SMTP STARTTLS" : "")
               << (m.hasText ? ", text \"" + text + "\"}" : ", no text}");
}

inline std::vector<CheckMessage> RunServerCheck(ServerCheckRequest request) {
    platform::MarkUserInterfaceThread();
    std::vector<CheckMessage> received;
    if (request.check == 0) request.check = 7;
    request.window = platform::RegisterMessageWindow(
        [&](unsigned message, platform::WPARAM code, platform::LPARAM lParam) {
            if (message == WM_CHECK_RESULT) {
                const auto* outcome = reinterpret_cast<const CheckOutcome*>(lParam);
                EXPECT_EQ(request.check, outcome->check) << "the outcome names its check";
                received.push_back({static_cast<unsigned>(code), outcome->text != nullptr,
                                    outcome->text ? outcome->text : u"", outcome->secure,
                                    outcome->incomingStartTls, outcome->outgoingStartTls});
            }
            return platform::LRESULT{0};
        });
    std::atomic<bool> done = false;
    std::thread worker([&] {
        ServerCheckWorker(request);
        done = true;
    });
    testing_support::PumpUntil([&] { return done.load(); }, std::chrono::seconds(40));
    worker.join();
    platform::UnregisterMessageWindow(request.window);
    return received;
}
