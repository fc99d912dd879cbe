#include "platform/windows/running_application.h"

#include <gio/gio.h>

#include <chrono>

#include "platform/windows/cancellation_deadline.h"

namespace platform {

namespace {

// A bus that accepts the connection but never answers must not hold the wizard: the whole
// question, connection included, gets this long.
constexpr auto kAnswerLimit = std::chrono::seconds(1);

}  // namespace

bool ApplicationRuns(const std::string& applicationId) {
    GError* error = nullptr;
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    g_clear_error(&error);
    if (!address) return false;
    GCancellable* cancellable = g_cancellable_new();
    gboolean owned = FALSE;
    {
        const CancellationDeadline deadline(cancellable, kAnswerLimit);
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
