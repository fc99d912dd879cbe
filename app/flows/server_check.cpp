// "次へ" on the input screen, once the page's own check has passed: the server check runs
// on a thread of its own with a copy of what the page holds now. One check runs at a time.

#include "app/kelmora_dlg.h"
#include "net/server_check_worker.h"
#include "stores/new_account_settings.h"

unsigned CKelmoraDlg::BeginServerCheck() {
    if (runningCheck_ != 0) return 0;
    runningCheck_ = ++lastCheck_;
    // Until this check proves otherwise, the account would be created plain.
    useSsl = 0;
    incomingStartTls = 0;
    outgoingStartTls = 0;
    return runningCheck_;
}

void CKelmoraDlg::StartServerCheck() {
    // A "次へ" that reaches the dialog while a check runs starts nothing: the running check's
    // outcome is the one the customer waits for.
    const unsigned check = BeginServerCheck();
    if (check == 0) return;
    ServerCheckRequest request;
    request.check = check;
    // The check logs in with the protocol the account will use.
    request.imap = popimap == INCOMING_IMAP;
    request.popserver = request.imap ? imapserver : popserver;
    request.smtpserver = smtpserver;
    request.popserverSecure = request.imap ? imapserver_s : popserver_s;
    request.smtpserverSecure = smtpserver_s;
    request.popaccount = popaccount;
    request.password = password;
    request.ignoreLoginOutcome = mailerKind == MAILER_OUTLOOK;
    request.window = Window();
    StartServerCheckWorker(std::move(request));
}
