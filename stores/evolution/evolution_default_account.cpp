#include "stores/evolution/evolution_default_account.h"

namespace stores::evolution {

namespace {

constexpr const char* kSchema = "org.gnome.Evolution.DefaultSources";

GSettingsSchema* LookUp(GSettingsSchemaSource* schemas) {
    if (!schemas) schemas = g_settings_schema_source_get_default();
    if (!schemas) return nullptr;
    return g_settings_schema_source_lookup(schemas, kSchema, TRUE);
}

std::string ValueOf(GSettings* settings, const char* key) {
    gchar* value = g_settings_get_string(settings, key);
    std::string text = value ? value : "";
    g_free(value);
    return text;
}

}  // namespace

bool EvolutionDefaultsAvailable(GSettingsSchemaSource* schemas) {
    GSettingsSchema* schema = LookUp(schemas);
    if (!schema) return false;
    g_settings_schema_unref(schema);
    return true;
}

bool SetEvolutionDefaultMailAccount(const std::string& accountUid, const std::string& identityUid,
                                    GSettingsSchemaSource* schemas) {
    GSettingsSchema* schema = LookUp(schemas);
    if (!schema) return false;
    GSettings* settings = g_settings_new_full(schema, nullptr, nullptr);
    g_settings_schema_unref(schema);
    const bool set = g_settings_set_string(settings, "default-mail-account", accountUid.c_str()) &&
                     g_settings_set_string(settings, "default-mail-identity", identityUid.c_str());
    // Written through to dconf before the wizard goes on. Where the settings service cannot
    // be reached (no session bus, or one that starts no services), the write fails only
    // then, and the values read go back to what they were.
    g_settings_sync();
    const bool kept = set && ValueOf(settings, "default-mail-account") == accountUid &&
                      ValueOf(settings, "default-mail-identity") == identityUid;
    g_object_unref(settings);
    return kept;
}

}  // namespace stores::evolution
