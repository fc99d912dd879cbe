#pragma once
// The wizard's only window: the page document in an HTML dialog, the values the page hands
// over, the chosen mail program and its account store. Every customer action arrives as a
// click on a named page element and is routed to one handler here.

#include <memory>
#include <span>
#include <string>

#include "app/html_script.h"
#include "app/linux_mailer.h"
#include "app/mailer_kind.h"
#include "net/server_check_worker.h"
#include "platform/html/html_dialog.h"

class CAccountManager;
class COEAccountManager;

class CKelmoraDlg : public platform::HtmlDialog, CHtmlScript {
  public:
    static constexpr unsigned IDD = 102;
    static constexpr unsigned IDR_HTML = 104;

    // With a Linux mail program, the wizard sets the account up in it; without, in the
    // Windows environment.
    explicit CKelmoraDlg(std::unique_ptr<LinuxMailer> linuxMailer = nullptr);
    ~CKelmoraDlg() override;

    // Exchanged with the page elements of the same ids, in this order.
    int formchecker = 1;
    std::u16string email;
    std::u16string password;
    std::u16string displayname;
    std::u16string smtpserver;
    std::u16string smtpserver_s;
    std::u16string popserver;
    std::u16string popserver_s;
    std::u16string imapserver;
    std::u16string imapserver_s;
    std::u16string popaccount;
    std::u16string delete_account;
    std::u16string account_name;
    std::u16string createoldpop;
    int defaultaccount = 1;
    int servercopy = 0;
    int popimap = 0;

    // Set by the flows.
    std::unique_ptr<CAccountManager> store;
    int useSsl = 0;  // 1 once the server check has proven the provider's secure servers
    // 1 once the server check has logged in over STARTTLS on the plain incoming server.
    int incomingStartTls = 0;
    // 1 once the server check has logged in over STARTTLS on the plain SMTP server.
    int outgoingStartTls = 0;
    std::u16string mailerPath;
    std::u16string mailerName;
    MailerKind mailerKind = MAILER_OUTLOOK_EXPRESS;
    int outlookVersion = 0;
    std::unique_ptr<LinuxMailer> linuxMailer;

    // Fixes the mail program, its store and its path, and moves the page on.
    void SelectMailerAndListAccounts();
    // Tells the customer that the store's accounts cannot be read, and why; drops the store.
    void ShowUnreadableAccounts(const std::u16string& why);

    using CHtmlScript::CallScript;

  protected:
    // Numbers a new server check and makes it the running one; returns its number, or 0 and
    // changes nothing while a check runs.
    unsigned BeginServerCheck();

    void DoDataExchange(platform::DataExchange& dx) override;
    bool OnInitDialog() override;
    void OnOK() override {}
    void OnNavigateComplete(const std::u16string& url) override;
    std::span<const platform::HtmlEventEntry> EventTable() const override;
    platform::LRESULT OnMessage(unsigned message, platform::WPARAM wParam,
                                platform::LPARAM lParam) override;
    void OnDestroy() override;

  private:
    using Element = platform::ClickedElement;
    platform::HRESULT OnButtonOK(const Element&);
    platform::HRESULT OnButtonCancel(const Element&);
    platform::HRESULT OnBtnApprove(const Element&);
    platform::HRESULT OnBtnCheck(const Element&);
    platform::HRESULT OnBtnCreate(const Element&);
    platform::HRESULT OnBtnTest(const Element&);
    platform::HRESULT OnBtnSelOE(const Element&);
    platform::HRESULT OnBtnSelOL(const Element&);

    // The flows behind the handlers, each in a file of its own.
    void CreateAccount();
    // The Linux mail program's part of SelectMailerAndListAccounts: its store, and the close
    // of a running program; false when the wizard goes no further.
    bool SelectLinuxMailer();
    // Names in a box the files that the opened store passed over; true.
    bool ShowWhatTheStoreLeftAlone();
    // Lists the store's accounts on the list screen, or moves on to the input screen when it
    // has none; `accountManager` is the store when it is Outlook Express's or Windows Mail's.
    void ListAccounts(COEAccountManager* accountManager);
    // The Linux mail program's launcher on the desktop; a box says why when it fails.
    void CreateLinuxLauncher();
    void LaunchTestMail();
    void StartServerCheck();
    platform::LRESULT OnCheckResult(platform::WPARAM code, const CheckOutcome& outcome);
    void ShowCheckError(std::u16string message);

    // The server checks, numbered as they start. Only the outcome of the running one counts.
    unsigned lastCheck_ = 0;
    unsigned runningCheck_ = 0;  // 0 while none runs
};
