#pragma once
// The desktop's default mail program: the program that the freedesktop association of
// x-scheme-handler/mailto names, as `xdg-mime query default` reads it.

#include <chrono>
#include <map>
#include <string>

namespace platform {

// Variables by name, as a process receives them.
using ProcessEnvironment = std::map<std::string, std::string>;

// This process's own variables.
ProcessEnvironment CurrentProcessEnvironment();

// The .desktop file name that `xdg-mime query default x-scheme-handler/mailto` prints when
// run with `environment` (for example "thunderbird.desktop"), without the line's end. Empty
// when there is no association, when xdg-mime is not installed or fails, or when it has not
// answered within `limit` (it is then ended).
std::string DefaultMailtoHandler(const ProcessEnvironment& environment,
                                 std::chrono::milliseconds limit);

}  // namespace platform
