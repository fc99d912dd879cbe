// Writing the account: removing the accounts it replaces, creating it (and the companion
// for the old mail system), the desktop shortcut and the finish screen.

#include <string>
#include <vector>

#include "app/flows/outlook_selection.h"
#include "app/kelmora_dlg.h"
#include "app/string_table.h"
#include "desktop/desktop_shortcut.h"
#include "stores/account_manager.h"
#include "stores/new_account_settings.h"
#include "stores/store_results.h"

namespace {

// The names in a TAB-separated list; empty pieces name nothing.
std::vector<std::u16string> SplitAtTabs(const std::u16string& text) {
    std::vector<std::u16string> names;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t tab = text.find(u'\t', start);
        if (tab == std::u16string::npos) tab = text.size();
        if (tab > start) names.push_back(text.substr(start, tab - start));
        start = tab + 1;
    }
    return names;
}

std::u16string FinishMailerId(MailerKind kind, int outlookVersion) {
    switch (kind) {
        case MAILER_OUTLOOK_EXPRESS:
            return u"oe";
        case MAILER_WINDOWS_MAIL:
            return u"wm";
        case MAILER_OUTLOOK: {
            const std::string version = std::to_string(outlookVersion);
            return u"ol" + std::u16string(version.begin(), version.end());
        }
    }
    return u"";
}

}  // namespace

void CKelmoraDlg::CreateAccount() {
    UpdateData(true);
    if (!store) return;

    if (mailerKind == MAILER_OUTLOOK) {
        // The profile goes below, once its replacement is known to be writable.
    } else {
        for (const std::u16string& name : SplitAtTabs(delete_account)) store->DeleteAccount(name);
        if (store->AccountExists(email)) store->DeleteAccount(email);
    }

    NewAccountSettings settings;
    settings.accountName = account_name.empty() ? email : account_name;
    settings.email = email;
    settings.displayName = displayname;
    settings.popServer = popserver;
    settings.popServerSecure = popserver_s;
    settings.imapServer = imapserver;
    settings.imapServerSecure = imapserver_s;
    settings.smtpServer = smtpserver;
    settings.smtpServerSecure = smtpserver_s;
    settings.userName = popaccount;
    settings.password = password;
    settings.smtpSubmissionPort = 587;
    settings.smtpAuth = 1;
    settings.incomingProtocol = popimap;
    settings.useSsl = useSsl;
    settings.leaveOnServer = servercopy;

    int created;
    std::u16string why = IDS_ACCOUNT_NOT_CREATED;
    if (mailerKind == MAILER_OUTLOOK) {
        created = ReplaceOutlookProfile(*store, settings, why);
    } else {
        created = store->CreateAccount(settings, defaultaccount);
        if (created == STORE_OK && createoldpop == u"1") {
            store->CreateOldAccount(settings, defaultaccount);
        }
    }
    // The finish screen would tell the customer that the account is there.
    if (created != STORE_OK) {
        CallScript(u"showError", {why});
        return;
    }

    const std::vector<std::u16string> finish = {u"finish",
                                                FinishMailerId(mailerKind, outlookVersion)};
    CreateDesktopShortcut(mailerName, mailerPath);
    CallScript(u"changePage", finish);
}
