// The flows behind the wizard's later steps.
// FIXME: the test mail is still to come; until then its handler does nothing.

#include "app/kelmora_dlg.h"

void CKelmoraDlg::LaunchTestMail() {}
