#include "app/flows/outlook_selection.h"

#include "app/kelmora_dlg.h"
#include "app/string_table.h"
#include "platform/files/windows_paths.h"
#include "platform/windows/application.h"
#include "stores/outlook/dlg_check_remove.h"
#include "stores/outlook/ol_account_manager.h"
#include "stores/store_results.h"

namespace {

// Why the profile was not replaced, by the step that failed.
std::u16string ReplacementFailure(ProfileReplacement::Step step) {
    switch (step) {
        case ProfileReplacement::ValuesUnstorable:
            return u"Outlook のプロファイルに書き込めない文字（改行などの制御文字や、日本語の "
                   u"Windows の文字コードにない文字）が、今のプロファイル名または入力された値に"
                   u"含まれています。";
        case ProfileReplacement::NoOutlook:
            return u"Outlook のプロファイルを作成できませんでした。Outlook（Outlook.exe）が"
                   u"見つかりません。";
        case ProfileReplacement::FileNotSaved:
            return u"Outlook のプロファイルを作成できませんでした。一時フォルダーにプロファイルの"
                   u"ファイルを保存できません。";
        case ProfileReplacement::OldNotRemoved:
            return u"Outlook のプロファイルを作成できませんでした。今までのプロファイルを"
                   u"レジストリから削除できません。";
        case ProfileReplacement::ImportNotStarted:
            return u"Outlook のプロファイルを作成できませんでした。Outlook を起動できません。";
        case ProfileReplacement::ImportNotDone:
        case ProfileReplacement::Done:
            break;
    }
    return u"Outlook がプロファイルを作成しませんでした。Outlook でプロファイルの読み込みが"
           u"失敗したか、時間内に終わりませんでした。";
}

// What became of the old profile; nothing to say when there was none.
std::u16string OldProfileFate(ProfileReplacement::Old old) {
    switch (old) {
        case ProfileReplacement::Kept:
            return u"\n今までのプロファイルはそのまま残っています。";
        case ProfileReplacement::Restored:
            return u"\n今までのプロファイルは元に戻しました。";
        case ProfileReplacement::Lost:
            return u"\n今までのプロファイルを元に戻せませんでした。";
        case ProfileReplacement::NoOldProfile:
            break;
    }
    return u"";
}

}  // namespace

bool FindOutlookExecutable(std::u16string& path, int& version) {
    std::u16string programFiles;
    platform::SHGetSpecialFolderPathW(platform::CSIDL_PROGRAM_FILES, &programFiles);
    for (const int n : {12, 11, 10}) {
        const std::string number = std::to_string(n);
        const std::u16string candidate = programFiles + u"\\Microsoft Office\\Office" +
                                         std::u16string(number.begin(), number.end()) +
                                         u"\\Outlook.exe";
        if (platform::PathFileExistsW(candidate)) {
            path = candidate;
            version = n;
            return true;
        }
    }
    version = 9;
    return false;
}

bool FindOutlookWindowProc(platform::TopLevelWindow window, platform::TopLevelWindow* found) {
    const std::u16string title = platform::GetWindowTextW(window).substr(0, 1023);
    if (!title.empty() && title.find(u"- Microsoft Outlook") != std::u16string::npos) {
        *found = window;
    }
    return true;
}

void ListOutlookAccounts(CKelmoraDlg& dialog) {
    auto* outlook = dynamic_cast<COLAccountManager*>(dialog.store.get());
    CSmtpAccountList accounts;
    if (!outlook || dialog.store->EnumAccounts(accounts) == STORE_FAILED) {
        // Nothing may be replaced in a registry that could not be read.
        dialog.ShowUnreadableAccounts(outlook ? outlook->OpenFailure() : u"");
        return;
    }
    // The import replaces the profile of that name even where it lists no mail accounts:
    // its mail and its address book go with it all the same.
    if (!accounts.empty() || outlook->ProfileToReplaceExists()) {
        CDlgCheckRemove confirmation(accounts, outlook->ProfileName());
        // Only the customer's yes is consent; a dialog that did not open is none.
        if (confirmation.DoModal() != platform::IDOK) {
            platform::AppMessageBox(IDS_NO_ADDITIONAL_OUTLOOK_ACCOUNT, platform::MB_OK);
            // The wizard closes once the click that led here has been handled.
            dialog.EndDialog(platform::IDOK);
        }
    }
    accounts.clear();
    dialog.store->Close();
    dialog.CallScript(u"changePage", {u"input"});
}

int ReplaceOutlookProfile(CAccountManager& store, const NewAccountSettings& settings,
                          std::u16string& why) {
    auto* outlook = dynamic_cast<COLAccountManager*>(&store);
    if (!outlook) {
        why = ReplacementFailure(ProfileReplacement::NoOutlook);
        return STORE_FAILED;
    }
    const int result = outlook->ReplaceProfile(settings);
    const ProfileReplacement& replacement = outlook->LastReplacement();
    why = ReplacementFailure(replacement.step) + OldProfileFate(replacement.old);
    return result;
}
