// "次へ" on the input screen, once the page's own check has passed: the server check runs
// on a thread of its own with a copy of what the page holds now.

#include "app/kelmora_dlg.h"
#include "net/server_check_worker.h"

void CKelmoraDlg::StartServerCheck() {
    ServerCheckRequest request;
    request.popserver = popserver;
    request.smtpserver = smtpserver;
    request.popaccount = popaccount;
    request.password = password;
    request.ignoreLoginOutcome = mailerKind == MAILER_OUTLOOK;
    request.window = Window();
    StartServerCheckWorker(std::move(request));
}
