// Whether an application runs, asked of the session bus: a name owned there, one that is not,
// and buses that are not there or never answer, which must not hold the wizard.

#include "platform/windows/running_application.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>

#include "tests/support/private_eds_session.h"
#include "tests/support/pump_until.h"
#include "tests/support/silent_bus.h"
#include "tests/support/temp_folder.h"

namespace {

using namespace std::chrono_literals;
using testing_support::PrivateEdsSession;

// Runs the callable once and returns how long it took, measured on the steady clock so that a
// change of the system clock during the call cannot distort the result; any fraction of a
// millisecond is dropped by the cast.
std::chrono::milliseconds Took(const std::function<void()>& what) {
    const auto start = std::chrono::steady_clock::now();
    what();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start);
}

TEST(RunningApplication, IsTheOwnerOfItsIdOnTheSessionBus) {
    // The private session has to be up before anything else is asked of the bus, and an empty
    // Failure() is the sign that it started.
    PrivateEdsSession session(PrivateEdsSession::Keyring::kNone);
    ASSERT_EQ(session.Failure(), "");
    // Asking before the name is owned and again after it gives false then true, so the answer
    // follows ownership on the bus.
    EXPECT_FALSE(platform::ApplicationRuns("org.example.Kelmora.Mailer"));
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    ASSERT_NE(bus, nullptr);
    const guint owner =
        g_bus_own_name_on_connection(bus, "org.example.Kelmora.Mailer", G_BUS_NAME_OWNER_FLAGS_NONE,
                                     nullptr, nullptr, nullptr, nullptr);
    // Owning a name completes asynchronously, so the loop is pumped until the bus itself reports
    // an owner, for up to 10 seconds, before ApplicationRuns is asked; asking at once could race
    // the grant.
    ASSERT_TRUE(testing_support::PumpUntil(
        [&] { return session.NameHasOwner("org.example.Kelmora.Mailer"); }, 10s));
    EXPECT_TRUE(platform::ApplicationRuns("org.example.Kelmora.Mailer"));
    g_bus_unown_name(owner);
    g_object_unref(bus);
}

TEST(RunningApplication, ABusThatIsNotThereOrNeverAnswersMeansNotRunning) {
    const TempFolder folder;
    // The value is copied into saved because setenv below may invalidate the pointer getenv
    // returned; a null before means the variable is unset again at the end rather than set to an
    // empty string.
    const char* before = getenv("DBUS_SESSION_BUS_ADDRESS");
    const std::string saved = before ? before : "";
    {
        SCOPED_TRACE("no bus");
        // The address names a socket in the temporary folder where nothing listens, so connecting
        // fails and the 2 second limit checks that the failure comes quickly.
        setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (folder / "no-bus").string()).c_str(),
               1);
        bool runs = true;
        EXPECT_LT(Took([&] { runs = platform::ApplicationRuns("org.gnome.Evolution"); }), 2s);
        EXPECT_FALSE(runs);
    }
    {
        SCOPED_TRACE("a bus that never answers");
        // The silent bus accepts the connection but never replies, so the 3 second limit shows
        // that ApplicationRuns gives up on its own instead of waiting.
        const testing_support::SilentBus bus(folder / "silent-bus");
        ASSERT_TRUE(bus.Ready());
        bool runs = true;
        EXPECT_LT(Took([&] { runs = platform::ApplicationRuns("org.gnome.Evolution"); }), 3s);
        EXPECT_FALSE(runs);
    }
    if (before) {
        setenv("DBUS_SESSION_BUS_ADDRESS", saved.c_str(), 1);
    } else {
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
}

}  // namespace
