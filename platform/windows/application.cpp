/*
 * Keeps the application's name and the registry company in function-local statics, builds the
 * profile key from both, and wraps the message boxes so that each one is captioned with the
 * current name and gets a default icon. A box shown before SetApplicationName gets an empty
 * caption.
 */
#include "platform/windows/application.h"

#include "platform/windows/message_box.h"

namespace platform {
namespace {

std::u16string& Name() {
    static std::u16string name;
    return name;
}

std::u16string& Company() {
    static std::u16string company;
    return company;
}

}  // namespace

void SetApplicationName(std::u16string name) { Name() = std::move(name); }

const std::u16string& ApplicationName() { return Name(); }

void SetRegistryKey(std::u16string company) { Company() = std::move(company); }

// With company "Co" and name "App" this gives "Software\Co\App". While no company is set, the
// result is empty, whatever the name.
std::u16string ProfileRegistryKey() {
    if (Company().empty()) return {};
    return u"Software\\" + Company() + u"\\" + Name();
}

namespace {

// kForceNoIcon is only a marker and is cleared before the flags reach the box. Otherwise, when no
// icon bits are set, the low four bits choose the icon: MB_YESNO (4) gets MB_ICONQUESTION and
// anything else gets MB_ICONWARNING, so flags 0x04 become 0x24 and flags 0x00 become 0x30.
unsigned AppBoxFlags(unsigned flags) {
    if (flags & kForceNoIcon) {
        flags &= ~kForceNoIcon;
    } else if ((flags & MB_ICONMASK) == 0) {
        flags |= (flags & 0x0F) == MB_YESNO ? MB_ICONQUESTION : MB_ICONWARNING;
    }
    return flags;
}

}  // namespace

int AppMessageBox(const std::u16string& text, unsigned flags) {
    return MessageBox(text, ApplicationName(), AppBoxFlags(flags));
}

void ShowAppMessageBox(const std::u16string& text, unsigned flags,
                       std::function<void(int)> answered) {
    ShowMessageBox(text, ApplicationName(), AppBoxFlags(flags), std::move(answered));
}

}  // namespace platform
