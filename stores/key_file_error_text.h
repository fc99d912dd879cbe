#pragma once
// Why GLib could not read a key file (an ini file: Thunderbird's profiles.ini, Evolution's
// sources), in Japanese for the customer. GLib's own messages are English; where one quotes
// the line it stumbled on, the line and its number are kept, for the provider's support.

#include <glib.h>

#include <string>
#include <string_view>

// `content` is the text GLib was given.
std::string KeyFileErrorText(const GError* error, std::string_view content);
