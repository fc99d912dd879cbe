#pragma once
// Evolution's default mail account, kept in GSettings (org.gnome.Evolution.DefaultSources),
// not in the source files.

#include <gio/gio.h>

#include <string>

namespace stores::evolution {

// Whether the schema is installed in `schemas` (the system's when null); without it the
// default cannot be set.
bool EvolutionDefaultsAvailable(GSettingsSchemaSource* schemas = nullptr);

// Makes the account and its identity the default ones. False when the schema is not
// installed or the values were not taken (the settings service could not be reached).
bool SetEvolutionDefaultMailAccount(const std::string& accountUid, const std::string& identityUid,
                                    GSettingsSchemaSource* schemas = nullptr);

}  // namespace stores::evolution
