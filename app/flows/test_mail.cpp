// The test mail: the configured mail program started with a new message to the address
// just set up.

#include "app/kelmora_dlg.h"
#include "app/linux_mailer.h"
#include "platform/shell/shell_execute.h"
#include "platform/shell/start_detached.h"

void CKelmoraDlg::LaunchTestMail() {
    if (mailerKind == MAILER_LINUX) {
        platform::StartDetached(linuxMailer->TestMailCommand(email));
        return;
    }
    std::u16string parameters;
    switch (mailerKind) {
        case MAILER_OUTLOOK_EXPRESS:
            parameters = u"/mailurl:mailto:" + email;
            break;
        case MAILER_WINDOWS_MAIL:
            // Windows Mail takes the address with an opening quote and none at the end.
            parameters =
                u"/mailurl:\"mailto:" + email + u"?subject=メールスタート・テスト&body=テストです";
            break;
        case MAILER_OUTLOOK:
            parameters = u"/c ipm.note /m " + email;
            break;
        case MAILER_LINUX:
            break;
    }
    platform::ShellExecuteW(nullptr, u"open", mailerPath.c_str(), parameters.c_str(), nullptr,
                            platform::SW_SHOW);
}
