#pragma once
// Starting a program that lives on by itself: the wizard neither waits for it nor ends it,
// and it outlives the wizard.

#include <string>
#include <vector>

namespace platform {

// Starts `argv` (program first; a program name without a slash is looked up on the PATH)
// with this process's environment, in a process group of its own, with standard input,
// output and error on /dev/null. The program is not this process's child, so no zombie of it
// is ever left to collect. False when it could not be started (no such program, not
// executable, an empty argv).
bool StartDetached(const std::vector<std::string>& argv);

}  // namespace platform
