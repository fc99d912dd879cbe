#pragma once
// The confirmation that Outlook's existing accounts will be deleted: lists the accounts,
// warns in red bold text what goes with them, and lets the customer agree (IDOK) or refuse
// (IDCANCEL: "いいえ", Esc or the close box).

#include "platform/dialogs/template_dialog.h"
#include "stores/outlook/color_static.h"
#include "stores/smtp_account.h"

class CDlgCheckRemove : public platform::TemplateDialog {
  public:
    static constexpr int IDD = 134;
    static constexpr int IDC_ACCOUNT_LIST = 1003;
    static constexpr int IDC_WARNING = 1004;

    // The dialog reads each account's name and address and owns none of them.
    explicit CDlgCheckRemove(const CSmtpAccountList& accounts);

    // The list box's one entry: a line per account.
    static std::u16string AccountText(const CSmtpAccountList& accounts);

  protected:
    bool OnInitDialog() override;

  private:
    const CSmtpAccountList& accounts_;
    CColorStatic warning_;
};
