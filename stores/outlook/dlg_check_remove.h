#pragma once
// The confirmation that Outlook's existing accounts will be deleted: lists the accounts (or,
// for a profile without mail accounts, the profile), warns in red bold text what goes with
// them, and lets the customer agree (IDOK) or refuse (IDCANCEL: "いいえ", Esc or the close
// box).

#include "platform/dialogs/template_dialog.h"
#include "stores/outlook/color_static.h"
#include "stores/smtp_account.h"

class CDlgCheckRemove : public platform::TemplateDialog {
  public:
    static constexpr int IDD = 134;
    static constexpr int IDC_ACCOUNT_LIST = 1003;
    static constexpr int IDC_WARNING = 1004;

    // The dialog reads each account's name and address and owns none of them; `profile`
    // names the profile that goes, listed when there are no accounts.
    CDlgCheckRemove(const CSmtpAccountList& accounts, std::u16string profile);

    // The list box's one entry: a line per account; without accounts, a line naming the
    // profile.
    static std::u16string AccountText(const CSmtpAccountList& accounts,
                                      const std::u16string& profile);

  protected:
    bool OnInitDialog() override;

  private:
    const CSmtpAccountList& accounts_;
    std::u16string profile_;
    CColorStatic warning_;
};
