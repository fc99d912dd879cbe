#pragma once
// The program's name, as its string table gives it: the caption of every message box the
// program shows.

#include <functional>
#include <string>

namespace platform {

void SetApplicationName(std::u16string name);
const std::u16string& ApplicationName();

// Names the company under whose registry key the program's settings would live:
// "Software\<company>\<application name>" in the current user's hive.
void SetRegistryKey(std::u16string company);
std::u16string ProfileRegistryKey();  // empty until SetRegistryKey

// A message box captioned with the application's name. Boxes with an OK button and no
// icon of their own get the warning icon, boxes with Yes and No the question icon, as the
// class library's message boxes do; kForceNoIcon keeps a box without any icon.
inline constexpr unsigned kForceNoIcon = 0x80000000;
int AppMessageBox(const std::u16string& text, unsigned flags);
// The same box without waiting for it (see ShowMessageBox).
void ShowAppMessageBox(const std::u16string& text, unsigned flags,
                       std::function<void(int)> answered);

}  // namespace platform
