/*
 * Saves, removes and looks up Evolution source passwords in the Secret Service. Each public call
 * opens its own service proxy under one cancellable, which a deadline cancels after kServiceLimit.
 * The proxy is of a subclass whose prompt hooks always fail with IS_LOCKED, so any step that would
 * need the user ends as an error instead of a dialog. Items are created under the data server's
 * schema and found by their e-source-uid attribute. After a save, every other unlocked item of
 * that UID is deleted, and FailureOf maps a GError to NoService, Locked or Failed.
 */
#include "stores/evolution/evolution_secrets.h"

#include <libsecret/secret.h>

#include <chrono>
#include <memory>

#include "platform/windows/cancellation_deadline.h"

namespace {

// How long the Secret Service may take for the whole save: a bus that accepts the connection
// but never answers must not hold the wizard.
constexpr auto kServiceLimit = std::chrono::seconds(5);

// The schema evolution-data-server stores and looks up a source's password by. Lookups match
// the attributes alone, not the schema's name.
const SecretSchema kEvolutionSourceSchema = {"org.gnome.Evolution.Data.Source",
                                             SECRET_SCHEMA_DONT_MATCH_NAME,
                                             {
                                                 {"e-source-uid", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                                 {"eds-origin", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                                 {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                             },
                                             0,
                                             nullptr,
                                             nullptr,
                                             nullptr,
                                             nullptr,
                                             nullptr,
                                             nullptr,
                                             nullptr};

// Stored as the eds-origin attribute of each saved item; the searches below match on e-source-uid
// alone and ignore it.
constexpr const char* kOrigin = "evolution-data-server";

// ---------------------------------------------------------------------------------------------
// A Secret Service proxy that never shows a prompt: where the service wants to ask the
// customer (a locked keyring, a keyring still to be made), the request fails instead.

struct NoPromptService {
    // GObject needs the parent instance as the first member, so a pointer to this struct can be
    // used as a SecretService.
    SecretService parent;
};
struct NoPromptServiceClass {
    SecretServiceClass parent_class;
};

// Defines no_prompt_service_get_type. OpenService passes that type to secret_service_open_sync, so
// the proxy it gets back uses the class hooks set below.
G_DEFINE_TYPE(NoPromptService, no_prompt_service, SECRET_TYPE_SERVICE)

constexpr const char* kPromptRefused = "the keyring would have to ask the user";

// Sends no D-Bus request: it completes the caller's callback with an IS_LOCKED error.
void RefusePromptAsync(SecretService* self, SecretPrompt*, const GVariantType*, GCancellable*,
                       GAsyncReadyCallback callback, gpointer userData) {
    g_task_report_new_error(self, callback, userData, nullptr, SECRET_ERROR, SECRET_ERROR_IS_LOCKED,
                            "%s", kPromptRefused);
}

// Only ever finishes tasks made by RefusePromptAsync, which hold an error, so this returns null
// and sets *error.
GVariant* RefusePromptFinish(SecretService*, GAsyncResult* result, GError** error) {
    return static_cast<GVariant*>(g_task_propagate_pointer(G_TASK(result), error));
}

// The blocking form of the same refusal: it fails at once with IS_LOCKED.
GVariant* RefusePromptSync(SecretService*, SecretPrompt*, GCancellable*, const GVariantType*,
                           GError** error) {
    g_set_error_literal(error, SECRET_ERROR, SECRET_ERROR_IS_LOCKED, kPromptRefused);
    return nullptr;
}

// Only the three prompt hooks are replaced; every other method is inherited from SecretService.
void no_prompt_service_class_init(NoPromptServiceClass* klass) {
    SecretServiceClass* service = SECRET_SERVICE_CLASS(klass);
    service->prompt_sync = RefusePromptSync;
    service->prompt_async = RefusePromptAsync;
    service->prompt_finish = RefusePromptFinish;
}

void no_prompt_service_init(NoPromptService*) {}

// ---------------------------------------------------------------------------------------------

template <typename T>
struct Unref {
    // Lets std::unique_ptr drop one GObject reference on scope exit.
    void operator()(T* object) const { g_object_unref(object); }
};
template <typename T>
using GPtr = std::unique_ptr<T, Unref<T>>;

// Owns one GError and frees it on scope exit. The overloaded operator& makes &error yield a
// GError**, so the holder passes straight to GLib calls.
struct ErrorHolder {
    GError* error = nullptr;
    ~ErrorHolder() { g_clear_error(&error); }
    GError** operator&() { return &error; }
    // For example, Text("no default keyring") with the message "x" gives "no default keyring: x";
    // with no error it gives just the prefix.
    std::string Text(const char* what) const {
        return std::string(what) + (error ? std::string(": ") + error->message : std::string());
    }
};

SecretSaveOutcome Outcome(SecretSaveResult result, std::string why) {
    return {result, std::move(why)};
}

// The result for a failed request: cancelled by the deadline means that nothing answers.
SecretSaveOutcome FailureOf(const GError* error, const std::string& text) {
    // In this file, only the deadline ever cancels these cancellables, so a cancellation means the
    // service did not answer in time.
    if (error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
        return Outcome(SecretSaveResult::NoService, text + " (no answer in time)");
    }
    // The prompt hooks above also fail with IS_LOCKED, so a request that would have prompted is
    // reported as Locked.
    if (error && g_error_matches(error, SECRET_ERROR, SECRET_ERROR_IS_LOCKED)) {
        return Outcome(SecretSaveResult::Locked, text);
    }
    return Outcome(SecretSaveResult::Failed, text);
}

// The service on the session bus. The bus connection is the process's shared one; a bus
// that closes later must not end the program, so it is told not to.
GPtr<SecretService> OpenService(GCancellable* cancellable, ErrorHolder& error) {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, cancellable, &error);
    if (!bus) return nullptr;
    g_dbus_connection_set_exit_on_close(bus, FALSE);
    // A bus that has already closed would make every later call fail; checking here lets the
    // failure be reported as a closed bus.
    const bool closed = g_dbus_connection_is_closed(bus);
    g_object_unref(bus);
    if (closed) {
        g_set_error_literal(&error, G_IO_ERROR, G_IO_ERROR_CLOSED, "the session bus has closed");
        return nullptr;
    }
    // SECRET_SERVICE_OPEN_SESSION sets up the transfer session at once, which is needed before
    // secrets can be sent or loaded.
    return GPtr<SecretService>(secret_service_open_sync(
        no_prompt_service_get_type(), nullptr, SECRET_SERVICE_OPEN_SESSION, cancellable, &error));
}

// The unlocked items that hold a password for the source, as the data server finds them: by
// the UID alone. `flags` may ask for their secrets too.
GList* ItemsOf(SecretService* service, const char* sourceUid, SecretSearchFlags flags,
               GCancellable* cancellable) {
    // The table borrows its keys and values without copying them, and it is freed before this
    // returns, so sourceUid need only live for the call.
    GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
    g_hash_table_insert(attributes, const_cast<char*>("e-source-uid"),
                        const_cast<char*>(sourceUid));
    // SECRET_SEARCH_ALL returns every match, not just the first. The error is discarded, so a
    // failed search looks like an empty list.
    GList* items = secret_service_search_sync(
        service, &kEvolutionSourceSchema, attributes,
        static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | flags), cancellable, nullptr);
    g_hash_table_unref(attributes);
    return items;
}

// Removes the items of the source but `kept` (none: all of them).
void RemoveItems(SecretService* service, const char* sourceUid, SecretItem* kept,
                 GCancellable* cancellable) {
    GList* items = ItemsOf(service, sourceUid, SECRET_SEARCH_NONE, cancellable);
    // Items are compared by object path rather than by pointer. With kept null, keptPath is null
    // and g_strcmp0 differs from every item's path, so every unlocked item is deleted.
    const char* keptPath = kept ? g_dbus_proxy_get_object_path(G_DBUS_PROXY(kept)) : nullptr;
    for (GList* link = items; link; link = link->next) {
        auto* item = static_cast<SecretItem*>(link->data);
        // Locked items are skipped, and deletion errors are ignored; the caller never learns
        // whether anything stayed.
        if (g_strcmp0(g_dbus_proxy_get_object_path(G_DBUS_PROXY(item)), keptPath) != 0 &&
            !secret_item_get_locked(item)) {
            secret_item_delete_sync(item, cancellable, nullptr);
        }
    }
    g_list_free_full(items, g_object_unref);
}

}  // namespace

SecretSaveOutcome SaveEvolutionPassword(const std::string& sourceUid, const std::string& label,
                                        const std::string& password) {
    // One cancellable covers the whole save: whichever step is waiting when kServiceLimit passes
    // is cancelled.
    GPtr<GCancellable> cancellable(g_cancellable_new());
    const platform::CancellationDeadline deadline(
        cancellable.get(), std::chrono::duration_cast<std::chrono::milliseconds>(kServiceLimit));

    ErrorHolder error;
    GPtr<SecretService> service = OpenService(cancellable.get(), error);
    if (!service) {
        // Both branches give NoService; they differ only in the reason text.
        return g_error_matches(error.error, G_IO_ERROR, G_IO_ERROR_CANCELLED)
                   ? Outcome(SecretSaveResult::NoService,
                             error.Text("the Secret Service does not answer in time"))
                   : Outcome(SecretSaveResult::NoService,
                             error.Text("no Secret Service on the session bus"));
    }

    // The collection behind the default alias is the one the item is saved into.
    GPtr<SecretCollection> collection(
        secret_collection_for_alias_sync(service.get(), SECRET_COLLECTION_DEFAULT,
                                         SECRET_COLLECTION_NONE, cancellable.get(), &error));
    if (!collection) {
        // A null collection with no error means the alias names no keyring yet.
        if (error.error) return FailureOf(error.error, error.Text("no default keyring"));
        // Making the default keyring would ask the user for its password.
        return Outcome(SecretSaveResult::Locked, "there is no default keyring yet");
    }
    // Checked before creating the item, because unlocking it would need a prompt.
    if (secret_collection_get_locked(collection.get())) {
        return Outcome(SecretSaveResult::Locked, "the default keyring is locked");
    }

    GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
    g_hash_table_insert(attributes, const_cast<char*>("e-source-uid"),
                        const_cast<char*>(sourceUid.c_str()));
    g_hash_table_insert(attributes, const_cast<char*>("eds-origin"), const_cast<char*>(kOrigin));
    // A length of -1 makes libsecret take the password up to its terminating NUL.
    SecretValue* value = secret_value_new(password.c_str(), -1, "text/plain");
    // SECRET_ITEM_CREATE_REPLACE replaces an item with exactly the same attributes. Items of this
    // UID with other attributes remain, which is why RemoveItems runs after it.
    GPtr<SecretItem> item(secret_item_create_sync(
        collection.get(), &kEvolutionSourceSchema, attributes, label.c_str(), value,
        SECRET_ITEM_CREATE_REPLACE, cancellable.get(), &error));
    secret_value_unref(value);
    g_hash_table_unref(attributes);
    if (!item) return FailureOf(error.error, error.Text("the password was not saved"));

    // The data server looks the password up by the UID alone: it must find only the new one.
    RemoveItems(service.get(), sourceUid.c_str(), item.get(), cancellable.get());
    // RemoveItems reports nothing, so items it could not delete do not change the Saved result.
    return Outcome(SecretSaveResult::Saved, "");
}

// An empty list returns before any bus connection is tried.
void RemoveEvolutionPasswords(const std::vector<std::string>& sourceUids) {
    if (sourceUids.empty()) return;
    GPtr<GCancellable> cancellable(g_cancellable_new());
    const platform::CancellationDeadline deadline(
        cancellable.get(), std::chrono::duration_cast<std::chrono::milliseconds>(kServiceLimit));
    ErrorHolder error;
    GPtr<SecretService> service = OpenService(cancellable.get(), error);
    // Any failure to reach the service is silent; the passwords simply stay.
    if (!service) return;
    for (const std::string& uid : sourceUids) {
        RemoveItems(service.get(), uid.c_str(), nullptr, cancellable.get());
    }
}

std::optional<std::string> LookUpEvolutionPassword(const std::string& sourceUid) {
    GPtr<GCancellable> cancellable(g_cancellable_new());
    const platform::CancellationDeadline deadline(
        cancellable.get(), std::chrono::duration_cast<std::chrono::milliseconds>(kServiceLimit));
    ErrorHolder error;
    GPtr<SecretService> service = OpenService(cancellable.get(), error);
    if (!service) return std::nullopt;
    // SECRET_SEARCH_LOAD_SECRETS fetches the secrets along with the search, so
    // secret_item_get_secret below can return them.
    GList* items =
        ItemsOf(service.get(), sourceUid.c_str(), SECRET_SEARCH_LOAD_SECRETS, cancellable.get());
    std::optional<std::string> password;
    // The first unlocked item whose secret is non-empty text wins. An empty text counts as no
    // password, so the search goes on.
    for (GList* link = items; link && !password; link = link->next) {
        auto* item = static_cast<SecretItem*>(link->data);
        if (secret_item_get_locked(item)) continue;
        if (SecretValue* value = secret_item_get_secret(item)) {
            if (const gchar* text = secret_value_get_text(value); text && *text) password = text;
            secret_value_unref(value);
        }
    }
    g_list_free_full(items, g_object_unref);
    return password;
}

// For example, ("Work", "Mail Transport", "smtp", "abc") gives: Evolution Data Source "Work" (Mail
// Transport - smtp)  of abc. There are two spaces before "of", because the trailing space after
// the parenthesis is kept.
std::string EvolutionSecretLabel(const std::string& displayName, const std::string& kind,
                                 const std::string& backendName, const std::string& parentUid) {
    std::string label = "Evolution Data Source \"" + displayName + "\"";
    if (!kind.empty() && !backendName.empty()) {
        label += " (" + kind + " - " + backendName + ") ";
    } else if (!kind.empty()) {
        label += " (" + kind + ")";
    }
    if (!parentUid.empty()) label += " of " + parentUid;
    return label;
}
