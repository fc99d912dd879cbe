// Choosing the mail program, its store and its path, and listing its accounts.

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/flows/account_list_text.h"
#include "app/flows/outlook_selection.h"
#include "app/kelmora_dlg.h"
#include "app/linux_mailer.h"
#include "app/string_table.h"
#include "platform/files/windows_paths.h"
#include "platform/windows/application.h"
#include "platform/windows/top_level_windows.h"
#include "platform/windows/user_interface_wait.h"
#include "stores/outlook/ol_account_manager.h"
#include "stores/outlook_express/oe_account_manager.h"
#include "stores/smtp_account.h"
#include "stores/store_results.h"

namespace {

// Outlook Express and Windows Mail both show their main window with this class.
constexpr const char16_t* kMailerWindowClass = u"Outlook Express Browser Class";

// How long the mail program may take to handle the request to close.
constexpr auto kCloseWait = std::chrono::seconds(5);

// How long a Linux mail program may take to end once asked: it saves its own state first.
constexpr auto kLinuxCloseWait = std::chrono::seconds(15);

// How often the wait looks whether the window has gone.
constexpr auto kCloseLook = std::chrono::milliseconds(20);

// Asks the mail program to close and waits until its window has gone, as a window
// procedure that handles the close request would before answering; the wizard's window
// keeps painting meanwhile. The program's process may still be ending afterwards.
void CloseRunningMailer(platform::TopLevelWindow window) {
    if (!platform::CloseTopLevelWindow(window)) return;
    platform::WaitWithoutFreezing([window] { return !platform::IsWindow(window); }, kCloseWait,
                                  kCloseLook);
}

}  // namespace

bool CKelmoraDlg::SelectLinuxMailer() {
    mailerName = linuxMailer->Name();
    mailerPath.clear();
    store = linuxMailer->MakeStore();
    if (store->Open() != STORE_OK) {
        ShowUnreadableAccounts(store->FailureText());
        return false;
    }
    if (!linuxMailer->Runs(*store)) return ShowWhatTheStoreLeftAlone();

    // A running program would write its own settings over the account when it ends.
    const std::u16string question = FormatString1(IDS_CLOSE_RUNNING_MAILER, mailerName);
    if (platform::AppMessageBox(question, platform::MB_YESNO | platform::MB_ICONINFORMATION) ==
        platform::IDNO) {
        platform::AppMessageBox(IDS_MAILER_MUST_CLOSE, platform::MB_OK);
        EndDialog(platform::IDCANCEL);
        return false;
    }
    if (!linuxMailer->Close(*store, kLinuxCloseWait)) {
        platform::AppMessageBox(FormatString1(IDS_MAILER_STILL_RUNNING, mailerName),
                                platform::MB_OK | platform::MB_ICONINFORMATION);
        store.reset();
        return false;
    }
    // The program saved its settings as it ended: the list reads them as they are now.
    store->Close();
    if (store->Open() != STORE_OK) {
        ShowUnreadableAccounts(store->FailureText());
        return false;
    }
    return ShowWhatTheStoreLeftAlone();
}

bool CKelmoraDlg::ShowWhatTheStoreLeftAlone() {
    // A store that opened may still have passed over files it could not read.
    if (const std::u16string passedOver = store->FailureText(); !passedOver.empty()) {
        platform::AppMessageBox(passedOver, platform::MB_OK | platform::MB_ICONINFORMATION);
    }
    return true;
}

void CKelmoraDlg::SelectMailerAndListAccounts() {
    if (mailerKind == MAILER_LINUX) {
        if (!SelectLinuxMailer()) return;
        ListAccounts(nullptr);
        return;
    }
    std::u16string programFiles;
    platform::SHGetSpecialFolderPathW(platform::CSIDL_PROGRAM_FILES, &programFiles);

    platform::TopLevelWindow running;
    COEAccountManager* accountManager = nullptr;
    switch (mailerKind) {
        case MAILER_OUTLOOK_EXPRESS:
        case MAILER_WINDOWS_MAIL: {
            const bool outlookExpress = mailerKind == MAILER_OUTLOOK_EXPRESS;
            auto created = std::make_unique<COEAccountManager>();
            accountManager = created.get();
            store = std::move(created);
            mailerName = outlookExpress ? IDS_OUTLOOK_EXPRESS : IDS_WINDOWS_MAIL;
            mailerPath = programFiles + (outlookExpress ? u"\\Outlook Express\\msimn.exe"
                                                        : u"\\Windows Mail\\winmail.exe");
            running = platform::FindWindowW(kMailerWindowClass, nullptr);
            break;
        }
        case MAILER_OUTLOOK:
            // Only Outlook's program file may serve here, never a path left by another mail
            // program: without one the branch ends before anything is opened or changed.
            if (!FindOutlookExecutable(mailerPath, outlookVersion)) {
                platform::AppMessageBox(IDS_OUTLOOK_NOT_FOUND,
                                        platform::MB_OK | platform::MB_ICONINFORMATION);
                store.reset();
                return;
            }
            store = std::make_unique<COLAccountManager>(mailerPath);
            mailerName = IDS_OUTLOOK;
            platform::EnumWindows([&running](platform::TopLevelWindow window) {
                return FindOutlookWindowProc(window, &running);
            });
            break;
        case MAILER_LINUX:  // chosen above
            break;
    }

    if (running) {
        const std::u16string question = FormatString1(IDS_CLOSE_RUNNING_MAILER, mailerName);
        if (platform::AppMessageBox(question, platform::MB_YESNO | platform::MB_ICONINFORMATION) ==
            platform::IDNO) {
            platform::AppMessageBox(IDS_MAILER_MUST_CLOSE, platform::MB_OK);
            EndDialog(platform::IDCANCEL);
            return;
        }
        CloseRunningMailer(running);
    }

    if (mailerKind == MAILER_OUTLOOK) {
        ListOutlookAccounts(*this);
        return;
    }
    ListAccounts(accountManager);
}

void CKelmoraDlg::ListAccounts(COEAccountManager* accountManager) {
    // A large store takes a while to read; the window keeps painting meanwhile, and clicks
    // wait until the list is there.
    CSmtpAccountList accounts;
    int listed = STORE_FAILED;
    std::u16string listText;
    platform::RunWithoutFreezing([&] {
        listed = store->EnumAccounts(accounts);
        // Only an account with a name and an address can be shown and overwritten.
        std::erase_if(accounts, [](const std::unique_ptr<CSmtpAccount>& account) {
            return account->name.empty() || account->email.empty();
        });
        if (listed != STORE_FAILED && !accounts.empty()) {
            listText = FormatAccountListText(accounts, mailerName);
        }
        // The text holds all the page needs: a large store is not kept twice while the page
        // takes it.
        accounts.clear();
    });
    if (listed == STORE_FAILED) {
        ShowUnreadableAccounts(accountManager ? accountManager->ListingFailure()
                                              : store->FailureText());
        return;
    }
    if (listText.empty()) {
        CallScript(u"changePage", {u"input"});
    } else {
        // Moved, not copied, into the call's arguments.
        std::vector<std::u16string> arguments;
        arguments.push_back(std::move(listText));
        CallScript(u"listAccount", std::move(arguments));
    }
}

void CKelmoraDlg::ShowUnreadableAccounts(const std::u16string& why) {
    // The wizard must not offer to create an account in a store it could not read: after
    // the box it stays on the terms, where the customer can try again or cancel.
    std::u16string text = FormatString1(IDS_ACCOUNTS_UNREADABLE, mailerName);
    text.replace(text.find(u"%2"), 2, why);
    platform::AppMessageBox(text, platform::MB_OK | platform::MB_ICONERROR);
    store.reset();
}
