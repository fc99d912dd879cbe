#pragma once
// The picture of a message box that the program shows where no one can see it before any
// page: with KELMORA_SCREENSHOT set, the next message box is pictured once it shows what it
// says, saved beside the dialog's first picture as "<name>-box.png", and answered with OK (or
// No), as a person reading it would. Without KELMORA_SCREENSHOT nothing changes.

namespace platform {

// Pictures and answers the next message box when the environment asks for pictures; later
// boxes are left to the user.
void PictureNextMessageBox();

}  // namespace platform
