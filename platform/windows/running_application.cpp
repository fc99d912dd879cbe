#include "platform/windows/running_application.h"

#include <gio/gio.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace platform {

namespace {

// A bus that accepts the connection but never answers must not hold the wizard: the whole
// question, connection included, gets this long.
constexpr auto kAnswerLimit = std::chrono::seconds(1);

// Cancels `cancellable` when the limit passes before the object goes.
class Deadline {
  public:
    Deadline(GCancellable* cancellable, std::chrono::milliseconds limit)
        : thread_([this, cancellable, limit] {
              std::unique_lock lock(mutex_);
              if (!stopped_.wait_for(lock, limit, [this] { return stop_; })) {
                  g_cancellable_cancel(cancellable);
              }
          }) {}
    ~Deadline() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        stopped_.notify_one();
        thread_.join();
    }

  private:
    std::mutex mutex_;
    std::condition_variable stopped_;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace

bool ApplicationRuns(const std::string& applicationId) {
    GError* error = nullptr;
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    g_clear_error(&error);
    if (!address) return false;
    GCancellable* cancellable = g_cancellable_new();
    gboolean owned = FALSE;
    {
        const Deadline deadline(cancellable, kAnswerLimit);
        // A connection of its own, so that a bus that goes away never touches the shared one.
        GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
            address,
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, cancellable, &error);
        g_clear_error(&error);
        if (bus) {
            g_dbus_connection_set_exit_on_close(bus, FALSE);
            GVariant* reply = g_dbus_connection_call_sync(
                bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                "NameHasOwner", g_variant_new("(s)", applicationId.c_str()), G_VARIANT_TYPE("(b)"),
                G_DBUS_CALL_FLAGS_NONE, -1, cancellable, nullptr);
            if (reply) {
                g_variant_get(reply, "(b)", &owned);
                g_variant_unref(reply);
            }
            g_dbus_connection_close_sync(bus, nullptr, nullptr);
            g_object_unref(bus);
        }
    }
    g_object_unref(cancellable);
    g_free(address);
    return owned;
}

}  // namespace platform
