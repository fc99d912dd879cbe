#include "app/kelmora_app.h"

#include <cstdio>
#include <memory>

#include "app/first_run_environment.h"
#include "app/kelmora_dlg.h"
#include "app/linux_mailer.h"
#include "app/mail_program_choice.h"
#include "app/no_mail_program_box.h"
#include "app/string_table.h"
#include "desktop/desktop_shortcut.h"
#include "platform/base/win32_errors.h"
#include "platform/files/windows_environment.h"
#include "platform/html/message_box_picture.h"
#include "platform/registry/registry_hive.h"
#include "platform/text/text.h"
#include "platform/windows/application.h"
#include "platform/windows/single_instance.h"

namespace {

// Where the class library would keep the program's settings; nothing is written there.
constexpr const char16_t* kRegistryKey = u"Tavelin Co., Ltd";

constexpr const char16_t* kInstanceMutex = u"TAVELIN_Kelmora";

// Sockets need no start-up here; the call keeps its place in the start-up sequence.
bool StartSockets() { return true; }

}  // namespace

bool CKelmoraApp::InitInstance() {
    platform::SetApplicationName(IDS_APP_TITLE);
    if (!StartSockets()) {
        platform::AppMessageBox(IDS_SOCKETS_INIT_FAILED, platform::MB_OK | platform::kForceNoIcon);
        return false;
    }
    platform::SetRegistryKey(kRegistryKey);
    const long error = platform::AcquireSingleInstance(kInstanceMutex);
    if (error == platform::ERROR_ALREADY_EXISTS) return false;
    holdsInstanceLock = error == platform::ERROR_SUCCESS;

    // The customer's own Linux mail program, where there is one.
    const platform::ProcessEnvironment variables = platform::CurrentProcessEnvironment();
    const MailProgramChoice choice = ChooseMailProgram(
        GatherChoiceFacts(argc_, argv_, variables, RealMailProgramCheck(variables)));
    if (!choice.error.empty()) {
        platform::AppMessageBox(choice.error, platform::MB_OK | platform::MB_ICONERROR);
        exitStatus_ = 1;
        return false;
    }
    std::fprintf(stderr, "kelmora: %s\n", choice.reason.c_str());
    if (choice.noneInstalled) {
        // Nothing is written: there is no program that would read it.
        platform::PictureNextMessageBox();
        ShowNoMailProgramBox();
        exitStatus_ = 1;
        return false;
    }
    if (std::unique_ptr<LinuxMailer> mailer = MakeLinuxMailer(choice.program)) {
        if (holdsInstanceLock) RemoveUnfinishedLinuxLauncher(*mailer);
        CKelmoraDlg dialog(std::move(mailer));
        dialog.DoModal();
        return false;
    }

    const platform::WindowsEnvironment& environment = platform::WindowsEnvironment::Current();
    if (environment.Unsafe()) {
        platform::AppMessageBox(
            FormatString1(IDS_UNSAFE_ENVIRONMENT, platform::FromUtf8(*environment.Unsafe())),
            platform::MB_OK | platform::MB_ICONERROR);
        exitStatus_ = 1;
        return false;
    }
    // A save that was stopped midway may have left a copy of the hive, passwords and all.
    platform::RegistryHive::Current()->RemoveUnfinishedSave();
    // So may one of the desktop shortcut. Only a wizard saves it, and no other can be doing
    // so while this one holds the lock.
    if (holdsInstanceLock) {
        for (const char16_t* name : {IDS_WINDOWS_MAIL, IDS_OUTLOOK_EXPRESS, IDS_OUTLOOK}) {
            RemoveUnfinishedDesktopShortcut(name);
        }
    }
    PrepareDefaultEnvironment();
    CKelmoraDlg dialog;
    dialog.DoModal();
    return false;
}
