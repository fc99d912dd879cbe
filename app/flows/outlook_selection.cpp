#include "app/flows/outlook_selection.h"

#include "app/kelmora_dlg.h"
#include "app/string_table.h"
#include "platform/files/windows_paths.h"
#include "platform/windows/application.h"
#include "stores/outlook/dlg_check_remove.h"
#include "stores/outlook/ol_account_manager.h"
#include "stores/store_results.h"

namespace {

constexpr const char16_t* kProfileUnstorable =
    u"Outlook のプロファイルに書き込めない文字（改行などの制御文字や、日本語の Windows "
    u"の文字コードにない文字）が、今のプロファイル名または入力された値に含まれています。\n"
    u"今までのプロファイルはそのまま残っています。";
constexpr const char16_t* kProfileNotCreated =
    u"Outlook のプロファイルを作成できませんでした。Outlook "
    u"が見つからないか、一時フォルダーにファイルを保存できません。\n"
    u"今までのプロファイルはそのまま残っています。";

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
    CSmtpAccountList accounts;
    dialog.store->EnumAccounts(accounts);
    if (!accounts.empty()) {
        CDlgCheckRemove confirmation(accounts);
        if (confirmation.DoModal() == platform::IDCANCEL) {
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
    const int result = outlook ? outlook->ReplaceProfile(settings) : STORE_FAILED;
    why = result == STORE_UNSTORABLE_SETTINGS ? kProfileUnstorable : kProfileNotCreated;
    return result;
}
