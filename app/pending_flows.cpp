// The flows behind the wizard's later steps.
// FIXME: the mailer selection, the server check, the check-result handling, the account
// creation and the test mail are still to come; until then their handlers do nothing.

#include "app/kelmora_dlg.h"

void CKelmoraDlg::SelectMailerAndListAccounts() {}

void CKelmoraDlg::StartServerCheck() {}

platform::LRESULT CKelmoraDlg::OnCheckResult(platform::WPARAM, platform::LPARAM) { return 0; }

void CKelmoraDlg::CreateAccount() {}

void CKelmoraDlg::LaunchTestMail() {}
