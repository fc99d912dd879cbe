#pragma once
// Whether a desktop application runs in this session: an application of the desktop owns its
// application id as a name on the session bus while it runs (GApplication does so).

#include <string>

namespace platform {

// True when `applicationId` ("org.gnome.Evolution") has an owner on the session bus; false
// when it has none, or no session bus answers within a second.
bool ApplicationRuns(const std::string& applicationId);

}  // namespace platform
