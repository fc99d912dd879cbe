// The flows behind the wizard's later steps.
// FIXME: the server check and the check-result handling are still to come;
// until then their handlers do nothing.

#include "app/kelmora_dlg.h"

void CKelmoraDlg::StartServerCheck() {}

platform::LRESULT CKelmoraDlg::OnCheckResult(platform::WPARAM, platform::LPARAM) { return 0; }
