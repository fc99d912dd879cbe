#pragma once
// The tests' own Windows environment, never the user's: a temporary folder that
// KELMORA_WINDOWS_ENV names before the first test asks for the environment. Each test
// starts with it empty but for its standard folders.

#include <filesystem>
#include <set>
#include <string>

// Removes everything the earlier tests left and makes the standard folders again.
void EmptyTestWindowsEnvironment();

// Every file and folder in the environment, as paths relative to its root.
std::set<std::string> TestWindowsEnvironmentContent();
