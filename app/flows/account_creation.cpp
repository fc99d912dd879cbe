// Writing the account: removing the accounts it replaces, creating it (and the companion
// for the old mail system), the desktop shortcut and the finish screen.

#include <string>
#include <vector>

#include "app/flows/outlook_selection.h"
#include "app/kelmora_dlg.h"
#include "app/linux_mailer.h"
#include "app/string_table.h"
#include "desktop/desktop_shortcut.h"
#include "stores/account_manager.h"
#include "stores/account_replacement.h"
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
        case MAILER_LINUX:
            break;
    }
    return u"";
}

// The error screen shows its message as markup: text from outside (a file name, a reason
// that quotes a file) is shown as the characters it is.
std::u16string AsMarkupText(const std::u16string& text) {
    std::u16string markup;
    for (char16_t c : text) {
        switch (c) {
            case u'&':
                markup += u"&amp;";
                break;
            case u'<':
                markup += u"&lt;";
                break;
            case u'>':
                markup += u"&gt;";
                break;
            default:
                markup += c;
        }
    }
    return markup;
}

NewAccountSettings SettingsFromPage(const CKelmoraDlg& page) {
    NewAccountSettings settings;
    settings.accountName = page.account_name.empty() ? page.email : page.account_name;
    settings.email = page.email;
    settings.displayName = page.displayname;
    settings.popServer = page.popserver;
    settings.popServerSecure = page.popserver_s;
    settings.imapServer = page.imapserver;
    settings.imapServerSecure = page.imapserver_s;
    settings.smtpServer = page.smtpserver;
    settings.smtpServerSecure = page.smtpserver_s;
    settings.userName = page.popaccount;
    settings.password = page.password;
    settings.smtpSubmissionPort = 587;
    settings.smtpAuth = 1;
    settings.incomingProtocol = page.popimap;
    // An overwrite from the list runs no server check, and its confirmation said plain.
    settings.useSsl = page.account_name.empty() ? page.useSsl : 0;
    settings.incomingStartTls = page.account_name.empty() ? page.incomingStartTls : 0;
    settings.outgoingStartTls = page.account_name.empty() ? page.outgoingStartTls : 0;
    settings.leaveOnServer = page.servercopy;
    return settings;
}

}  // namespace

void CKelmoraDlg::CreateAccount() {
    UpdateData(true);
    if (!store) return;

    const NewAccountSettings settings = SettingsFromPage(*this);

    int created;
    std::u16string why = IDS_ACCOUNT_NOT_CREATED;
    if (mailerKind == MAILER_OUTLOOK) {
        created = ReplaceOutlookProfile(*store, settings, why);
    } else {
        // Nothing is deleted unless the new account can take the place of what it replaces.
        created = ReplaceAccounts(*store, {SplitAtTabs(delete_account), settings,
                                           defaultaccount != 0, createoldpop == u"1"});
    }
    // The finish screen would tell the customer that the account is there.
    if (created == STORE_UNSTORABLE_SETTINGS && why == IDS_ACCOUNT_NOT_CREATED) {
        why = IDS_SETTINGS_UNSTORABLE;
    }
    if (created != STORE_OK && created != STORE_NOT_MADE_DEFAULT) {
        // The store's own words say which file or what stood in the way.
        if (const std::u16string detail = store->FailureText(); !detail.empty()) {
            why += u"\n\n" + AsMarkupText(detail);
        }
        CallScript(u"showError", {why});
        return;
    }

    std::u16string note = created == STORE_NOT_MADE_DEFAULT ? IDS_NOT_MADE_DEFAULT : u"";
    if (const std::u16string password = store->PasswordNote(); !password.empty()) {
        note += (note.empty() ? u"" : u"\n") + password;
    }
    if (mailerKind == MAILER_LINUX) {
        if (const std::u16string program = linuxMailer->FinishNote(*store); !program.empty()) {
            note += (note.empty() ? u"" : u"\n") + program;
        }
        CreateLinuxLauncher();
        CallScript(u"changePage", {u"finish", linuxMailer->PictureId()});
    } else {
        CreateDesktopShortcut(mailerName, mailerPath);
        CallScript(u"changePage", {u"finish", FinishMailerId(mailerKind, outlookVersion)});
    }
    if (!note.empty()) CallScript(u"setFinishNote", {note});
}
