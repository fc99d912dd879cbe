#pragma once

#include <string>

namespace platform {

// The full path of the running program's file, like GetModuleFileName.
const std::string& ProgramPath();

}  // namespace platform
