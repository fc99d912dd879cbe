#pragma once
// The box the wizard shows at start when none of the mail programs it supports is installed
// (mail_program_choice.h): it names them and says how to install the preferred one on Debian.

#include <string>

// The box's text.
std::u16string NoMailProgramText();

// Shows the box (an error box captioned with the application's name) and waits for OK.
void ShowNoMailProgramBox();
