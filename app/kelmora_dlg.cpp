/*
 * Builds the wizard window and routes its events. Construction only takes the optional Linux mail
 * program. OnInitDialog sizes the window, forces the connection online and fixes the starting mail
 * program kind. Each completed page load hands the document's script object to the script caller.
 * Clicks on named page elements reach the handlers through the event table, and most handlers only
 * call a flow. Server check outcomes arrive as a window message and count only when they belong to
 * the running check, which then stops running. The account store is held until the window is
 * destroyed.
 */
#include "app/kelmora_dlg.h"

#include "app/app_icon.h"
#include "app/linux_mailer.h"
#include "platform/files/windows_environment.h"
#include "platform/internet/internet_connection.h"
#include "platform/registry/registry_hive.h"
#include "platform/windows/application.h"
#include "stores/account_manager.h"

using platform::CallHandler;
using platform::HRESULT;
using platform::S_OK;

namespace {

constexpr int kWindowWidth = 600;
// The page's height; the window adds the caption's height to it, so with a 24-pixel caption the
// window is 444 pixels high and the page still gets all 420.
constexpr int kClientHeight = 420;

}  // namespace

CKelmoraDlg::CKelmoraDlg(std::unique_ptr<LinuxMailer> mailer)
    : HtmlDialog(IDD, IDR_HTML), linuxMailer(std::move(mailer)) {}

CKelmoraDlg::~CKelmoraDlg() = default;

void CKelmoraDlg::DoDataExchange(platform::DataExchange& dx) {
    using platform::ExchangeCheckBox;
    using platform::ExchangeElementValue;
    using platform::ExchangeRadio;
    // Each call pairs a field with the page element of the same id, in the header's order.
    ExchangeElementValue(dx, "formchecker", formchecker);
    ExchangeElementValue(dx, "email", email);
    ExchangeElementValue(dx, "password", password);
    ExchangeElementValue(dx, "displayname", displayname);
    ExchangeElementValue(dx, "smtpserver", smtpserver);
    ExchangeElementValue(dx, "smtpserver_s", smtpserver_s);
    ExchangeElementValue(dx, "popserver", popserver);
    ExchangeElementValue(dx, "popserver_s", popserver_s);
    ExchangeElementValue(dx, "imapserver", imapserver);
    ExchangeElementValue(dx, "imapserver_s", imapserver_s);
    ExchangeElementValue(dx, "popaccount", popaccount);
    ExchangeElementValue(dx, "delete_account", delete_account);
    ExchangeElementValue(dx, "account_name", account_name);
    ExchangeElementValue(dx, "createoldpop", createoldpop);
    // These three are ints: two check box states and the radio group's selection.
    ExchangeCheckBox(dx, "defaultaccount", defaultaccount);
    ExchangeCheckBox(dx, "servercopy", servercopy);
    ExchangeRadio(dx, "popimap", popimap);
}

bool CKelmoraDlg::OnInitDialog() {
    HtmlDialog::OnInitDialog();
    // GTK picks the large and the small icon from one picture.
    SetIcon(AppIconData(), AppIconSize());
    SetUseHtmlTitle(true);
    MoveWindow(0, 0, kWindowWidth, kClientHeight + platform::CaptionHeight());
    platform::InternetAutodial(platform::INTERNET_AUTODIAL_FORCE_ONLINE);
    // A Linux mail program needs neither the Windows version nor the registry hive, so both are
    // skipped.
    if (linuxMailer) {
        mailerKind = MAILER_LINUX;
        return true;
    }
    const unsigned major = platform::WindowsEnvironment::Current().Version().major;
    // Version 5 gives Outlook Express and version 6 gives Windows Mail. Outlook is never chosen
    // here, only through the BtnSelOL click.
    mailerKind = major < 6 ? MAILER_OUTLOOK_EXPRESS : MAILER_WINDOWS_MAIL;
    // The accounts are listed from the user's registry hive: it is read while the customer
    // reads the terms, so that a large one does not hold up the list.
    platform::RegistryHive::Current()->Preload();
    return true;
}

// Every completed navigation replaces the held script object. A document without one leaves the
// earlier object in place and shows an error box.
void CKelmoraDlg::OnNavigateComplete(const std::u16string&) { TakeScriptObject(DocumentScript()); }

std::span<const platform::HtmlEventEntry> CKelmoraDlg::EventTable() const {
    // Static, so the span returned below stays valid after the call.
    static const platform::HtmlEventEntry table[] = {
        {"ButtonOK", &CallHandler<CKelmoraDlg, &CKelmoraDlg::OnButtonOK>},
        {"ButtonCancel", &CallHandler<CKelmoraDlg, &CKelmoraDlg::OnButtonCancel>, true},
        {"BtnApprove", &CallHandler<CKelmoraDlg, &CKelmoraDlg::OnBtnApprove>},
        {"BtnCheck", &CallHandler<CKelmoraDlg, &CKelmoraDlg::OnBtnCheck>},
        {"BtnCreate", &CallHandler<CKelmoraDlg, &CKelmoraDlg::OnBtnCreate>},
        {"BtnTest", &CallHandler<CKelmoraDlg, &CKelmoraDlg::OnBtnTest>},
        {"BtnSelOE", &CallHandler<CKelmoraDlg, &CKelmoraDlg::OnBtnSelOE>},
        {"BtnSelOL", &CallHandler<CKelmoraDlg, &CKelmoraDlg::OnBtnSelOL>},
    };
    return table;
}

platform::LRESULT CKelmoraDlg::OnMessage(unsigned message, platform::WPARAM wParam,
                                         platform::LPARAM lParam) {
    // Every other message is answered with 0 here.
    if (message != WM_CHECK_RESULT) return 0;
    // An outcome counts once, and only when it is the running check's: an earlier check's,
    // or a second one for the same check, is dropped.
    const auto* outcome = reinterpret_cast<const CheckOutcome*>(lParam);
    // lParam is read as the outcome's address. A null outcome, a check number of 0, or any number
    // other than the running check's is dropped. With runningCheck_ at 3, a late outcome for check
    // 2 is ignored and the one for 3 is handled.
    if (!outcome || outcome->check == 0 || outcome->check != runningCheck_) return 0;
    // Cleared before the handler runs, so a second outcome for check 3 is dropped and
    // BeginServerCheck can number the next check.
    runningCheck_ = 0;
    return OnCheckResult(wParam, *outcome);
}

void CKelmoraDlg::OnDestroy() {
    HtmlDialog::OnDestroy();
    // The store is released only after the base class has done its own destroy handling.
    store.reset();
}

HRESULT CKelmoraDlg::OnButtonOK(const Element&) {
    EndDialog(platform::IDOK);
    return S_OK;
}

HRESULT CKelmoraDlg::OnButtonCancel(const Element&) {
    const std::u16string question = platform::ApplicationName() + u"を終了しますか？";
    if (platform::AppMessageBox(question, platform::MB_YESNO | platform::MB_ICONINFORMATION) ==
        platform::IDYES) {
        // Only Yes closes the wizard; No leaves the page where it was.
        HtmlDialog::OnCancel();
    }
    return S_OK;
}

HRESULT CKelmoraDlg::OnBtnApprove(const Element&) {
    // The page is told about Windows Mail before the mail program is fixed.
    if (mailerKind == MAILER_WINDOWS_MAIL) CallScript(u"setWinMail");
    SelectMailerAndListAccounts();
    return S_OK;
}

HRESULT CKelmoraDlg::OnBtnCheck(const Element&) {
    // Copies the page's current values into the fields before formchecker is read.
    UpdateData(true);
    // A formchecker of 1 holds the server check back; any other value starts it.
    if (formchecker != 1) StartServerCheck();
    return S_OK;
}

HRESULT CKelmoraDlg::OnBtnCreate(const Element&) {
    CreateAccount();
    return S_OK;
}

HRESULT CKelmoraDlg::OnBtnTest(const Element&) {
    LaunchTestMail();
    return S_OK;
}

HRESULT CKelmoraDlg::OnBtnSelOE(const Element&) {
    // Keeps the kind set in OnInitDialog: Linux, Outlook Express or Windows Mail.
    SelectMailerAndListAccounts();
    return S_OK;
}

HRESULT CKelmoraDlg::OnBtnSelOL(const Element&) {
    // Outlook is set before the shared flow runs, so that flow sees it.
    mailerKind = MAILER_OUTLOOK;
    SelectMailerAndListAccounts();
    return S_OK;
}
