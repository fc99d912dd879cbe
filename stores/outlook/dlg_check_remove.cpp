/*
 * Builds the delete confirmation from a template kept in code and fills it in OnInitDialog. The
 * warning control gets its own font and colour through warning_, and the list box gets one entry
 * from AccountText. The dialog keeps only a reference to the caller's account list, so that list
 * must outlive the dialog.
 */
#include "stores/outlook/dlg_check_remove.h"

using namespace platform;

namespace {

constexpr const char16_t* kWarning =
    u"今まで受信したメールは削除されます。\n登録しているアドレス帳は削除されます。\n"
    u"複数ユーザー（プロファイル）が存在する場合もすべて削除されます。 ";

// Dialog template 134.
DialogTemplate CheckRemoveTemplate() {
    using Kind = DialogControlKind;
    return {u"アカウント削除の確認",
            268,
            172,
            u"MS Shell Dlg",
            8,
            {
                {IDCANCEL, Kind::DefaultPushButton, u"いいえ", 210, 142, 50, 14},
                {IDOK, Kind::PushButton, u"はい、削除されることを了解します", 59, 142, 135, 14},
                {-1, Kind::StaticText, u"既に以下のアカウントが設定されています。", 17, 16, 133, 8},
                {CDlgCheckRemove::IDC_ACCOUNT_LIST, Kind::ListBox, u"", 17, 35, 228, 31},
                {CDlgCheckRemove::IDC_WARNING, Kind::StaticText, u"", 18, 78, 228, 40},
                {-1, Kind::StaticText, u"よろしいですか？", 21, 125, 54, 8},
            }};
}

}  // namespace

CDlgCheckRemove::CDlgCheckRemove(const CSmtpAccountList& accounts, std::u16string profile)
    : TemplateDialog(CheckRemoveTemplate()), accounts_(accounts), profile_(std::move(profile)) {}

std::u16string CDlgCheckRemove::AccountText(const CSmtpAccountList& accounts,
                                            const std::u16string& profile) {
    // Without accounts, the single line names the profile instead.
    if (accounts.empty()) {
        return u"・プロファイル「" + profile + u"」（メール アカウントの設定はありません）\n";
    }
    std::u16string text;
    for (const auto& account : accounts) {
        text += u"・" + account->name + u" ( e-mail：" + account->email + u" )\n";
    }
    return text;
}

bool CDlgCheckRemove::OnInitDialog() {
    // The handler is installed before the font changes, so each redraw already draws with
    // warning_'s font and colour.
    SetColourHandler(IDC_WARNING, [this](DrawingContext& context, int controlKind) {
        return warning_.OnCtlColor(context, controlKind);
    });
    // Larger, then bold: the default GUI font's face at 14 pixels and weight 700.
    warning_.logFont.lfHeight = -14;
    warning_.font = warning_.logFont;
    RedrawControl(IDC_WARNING);
    warning_.logFont.lfWeight = FW_BOLD;
    warning_.font = warning_.logFont;
    RedrawControl(IDC_WARNING);
    SetDlgItemText(IDC_WARNING, kWarning);
    // All accounts go into one list box entry at index 0, one line per account.
    ListBoxInsertString(IDC_ACCOUNT_LIST, 0, AccountText(accounts_, profile_));
    return true;
}
