#pragma once
// What this machine tells of a process by its id.

#include <sys/types.h>

#include <string>

namespace platform {

// Whether a process of that id lives (also one this user may not signal).
bool ProcessLives(pid_t pid);

// The process's program name as the kernel keeps it (at most 15 characters); empty where
// there is no such process.
std::string ProcessProgramName(pid_t pid);

}  // namespace platform
