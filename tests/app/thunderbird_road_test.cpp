// The wizard with the customer's Thunderbird, in the real window, driven through the display:
// the terms, the list of Thunderbird's accounts, and then the overwrite, or 新規作成 with the
// check against the local provider, up to the finish screen; the account in the profile, the
// launcher on the desktop, and Debian's real Thunderbird logging in with what the wizard
// wrote. A Thunderbird running on the profile is asked to close first.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/linux_mailer.h"
#include "app/mail_program_choice.h"
#include "platform/text/text.h"
#include "platform/windows/message_box.h"
#include "platform/windows/top_level_windows.h"
#include "stores/thunderbird/thunderbird_accounts.h"
#include "stores/thunderbird/thunderbird_install.h"
#include "stores/thunderbird/thunderbird_lock.h"
#include "stores/thunderbird/thunderbird_logins.h"
#include "stores/thunderbird/thunderbird_prefs.h"
#include "stores/thunderbird/thunderbird_profile_creation.h"
#include "tests/support/dialog_driver.h"
#include "tests/support/dovecot_log.h"
#include "tests/support/local_provider.h"
#include "tests/support/pump_until.h"
#include "tests/support/real_thunderbird.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wizard_under_test.h"
#include "tests/support/x_input.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using stores::thunderbird::ThunderbirdAccount;
using testing_support::MessageBoxRecorder;
using testing_support::MouseClick;
using testing_support::PumpUntil;
using testing_support::RealThunderbird;
using testing_support::TypeAccountInput;

// jiro's account as Thunderbird keeps it, beside Local Folders, with mail in its folder.
const std::string kProfilePrefs =
    "// Mozilla User Preferences\n"
    "user_pref(\"mail.account.account1.server\", \"server1\");\n"
    "user_pref(\"mail.account.account2.identities\", \"id1\");\n"
    "user_pref(\"mail.account.account2.server\", \"server2\");\n"
    "user_pref(\"mail.account.lastKey\", 2);\n"
    "user_pref(\"mail.accountmanager.accounts\", \"account2,account1\");\n"
    "user_pref(\"mail.accountmanager.defaultaccount\", \"account2\");\n"
    "user_pref(\"mail.accountmanager.localfoldersserver\", \"server1\");\n"
    "user_pref(\"mail.identity.id1.fullName\", \"山田 次郎\");\n"
    "user_pref(\"mail.identity.id1.smtpServer\", \"smtp1\");\n"
    "user_pref(\"mail.identity.id1.useremail\", \"jiro@kelmail.example\");\n"
    "user_pref(\"mail.identity.id1.valid\", true);\n"
    "user_pref(\"mail.server.server1.directory-rel\", \"[ProfD]Mail/Local Folders\");\n"
    "user_pref(\"mail.server.server1.hostname\", \"Local Folders\");\n"
    "user_pref(\"mail.server.server1.name\", \"Local Folders\");\n"
    "user_pref(\"mail.server.server1.type\", \"none\");\n"
    "user_pref(\"mail.server.server1.userName\", \"nobody\");\n"
    "user_pref(\"mail.server.server2.directory-rel\", \"[ProfD]Mail/pop.kelmail.example\");\n"
    "user_pref(\"mail.server.server2.hostname\", \"pop.kelmail.example\");\n"
    "user_pref(\"mail.server.server2.leave_on_server\", true);\n"
    "user_pref(\"mail.server.server2.name\", \"じろうのメール\");\n"
    "user_pref(\"mail.server.server2.type\", \"pop3\");\n"
    "user_pref(\"mail.server.server2.userName\", \"jiro\");\n"
    "user_pref(\"mail.smtp.defaultserver\", \"smtp1\");\n"
    "user_pref(\"mail.smtpserver.smtp1.hostname\", \"smtp.kelmail.example\");\n"
    "user_pref(\"mail.smtpserver.smtp1.port\", 587);\n"
    "user_pref(\"mail.smtpserver.smtp1.username\", \"jiro\");\n"
    "user_pref(\"mail.smtpservers\", \"smtp1\");\n";
const std::string kInbox =
    "From - Mon Dec 07 09:00:00 2026\nFrom: shop@example.net\nSubject: kept\n\nStays.\n";

// Every file under `folder` whose bytes hold `text`.
std::vector<fs::path> FilesHolding(const fs::path& folder, const std::string& text) {
    std::vector<fs::path> found;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(
             folder, fs::directory_options::skip_permission_denied, error);
         it != fs::recursive_directory_iterator(); it.increment(error)) {
        if (error) break;
        if (it->is_regular_file(error) && ReadFile(it->path()).find(text) != std::string::npos) {
            found.push_back(it->path());
        }
    }
    return found;
}

// Puts a new message into the user's mailbox on the local provider, as mail that arrived for
// the customer before the first start; its subject, unique to this call.
std::string DeliverWaitingMail(const std::string& user) {
    static int count = 0;
    const std::string subject =
        "waiting-" + std::to_string(::getpid()) + "-" + std::to_string(++count);
    const fs::path maildir = LocalProviderDir() / "mail" / user / "Maildir";
    for (const char* part : {"", "/new", "/cur", "/tmp"}) {
        fs::create_directories(maildir.string() + part);
        EXPECT_EQ(0, ::chown((maildir.string() + part).c_str(), 65534, 65534));
    }
    EXPECT_EQ(0, ::chown(maildir.parent_path().c_str(), 65534, 65534));
    const fs::path file = maildir / "tmp" / subject;
    WriteFile(file, "From: shop@example.net\nTo: " + user + "@tk.kelnet.test\nSubject: " + subject +
                        "\n\nWaiting since before the first start.\n");
    EXPECT_EQ(0, ::chown(file.c_str(), 65534, 65534));
    fs::rename(file, maildir / "new" / subject);
    return subject;
}

std::vector<ThunderbirdAccount> AccountsIn(const fs::path& profile) {
    stores::thunderbird::ThunderbirdPrefs prefs;
    const auto error = prefs.Load(profile / "prefs.js");
    EXPECT_FALSE(error) << error->Message();
    return stores::thunderbird::ListThunderbirdAccounts(prefs);
}

class ThunderbirdRoad : public testing::Test {
  protected:
    void SetUp() override {
        SKIP_WITHOUT_LOCAL_PROVIDER();
        installation_ = thunderbird::FindInstalledThunderbird();
        if (!RealThunderbird::Installed() || !installation_) {
            GTEST_SKIP() << "needs Debian's thunderbird package";
        }
        const char* home = std::getenv("HOME");
        savedHome_ = home ? home : "";
        ::setenv("HOME", home_.Path().c_str(), 1);
        const char* temporary = std::getenv("TMPDIR");
        savedTemporary_ = temporary ? temporary : "";
        fs::create_directories(home_ / "tmp");
        ::setenv("TMPDIR", (home_ / "tmp").c_str(), 1);
        const thunderbird::ProfileLookup made =
            thunderbird::CreateDefaultProfile(home_ / ".thunderbird", installation_->hash);
        ASSERT_TRUE(made.profile) << made.error;
        profile_ = made.profile->folder;
        WriteFile(profile_ / "prefs.js", kProfilePrefs);
        fs::create_directories(profile_ / "Mail/pop.kelmail.example");
        WriteFile(profile_ / "Mail/pop.kelmail.example/Inbox", kInbox);
    }
    void TearDown() override {
        if (savedHome_.empty()) return;  // skipped before the home was set
        ::setenv("HOME", savedHome_.c_str(), 1);
        if (savedTemporary_.empty()) {
            ::unsetenv("TMPDIR");
        } else {
            ::setenv("TMPDIR", savedTemporary_.c_str(), 1);
        }
    }

    std::unique_ptr<LinuxMailer> Thunderbird() {
        return MakeLinuxMailer(LinuxMailProgram::kThunderbird);
    }

    // The terms accepted: the list of Thunderbird's accounts.
    static void ApproveAndSeeTheList(WizardUnderTest& w) {
        ASSERT_TRUE(MouseClick(w, "#BtnApprove"));
        ASSERT_TRUE(w.Shows("page2"));
        EXPECT_EQ("じろうのメール\u00a0(jiro@kelmail.example) - Thunderbird",
                  w.Page("document.querySelector('#acct_list label').textContent"));
    }

    // The list, 新規作成, the address and password typed in, the check, 設定する, the finish.
    static void NewAccountThroughTheCheck(WizardUnderTest& w, const std::string& address,
                                          const std::string& password, bool imap = false) {
        ApproveAndSeeTheList(w);
        ASSERT_TRUE(MouseClick(w, "#page2 .subwnd2 .ButtonL"));
        ASSERT_TRUE(w.Shows("page3"));
        ASSERT_TRUE(TypeAccountInput(w, address, password, "山田 太郎"));
        if (imap) ASSERT_TRUE(MouseClick(w, "#page3 input[value=IMAP]"));
        ASSERT_TRUE(MouseClick(w, "#BtnCheck"));
        ASSERT_TRUE(w.Shows("page4"));
        ASSERT_TRUE(MouseClick(w, "#BtnCreate"));
        ASSERT_TRUE(w.Shows("page5"));
    }

    // The new-account road with IMAP chosen, then the real Thunderbird's login. `socketType`:
    // 0 in clear, 3 over TLS.
    void ImapCustomerRoad(const char* address, const char* password, const std::string& user,
                          const char* host, int socketType) {
        testing_support::DovecotLog checkLog;
        MessageBoxRecorder boxes;
        WizardUnderTest wizard(
            [&](WizardUnderTest& w) { NewAccountThroughTheCheck(w, address, password, true); },
            Thunderbird());
        wizard.DoModal();
        EXPECT_TRUE(boxes.Shown().empty());
        // Beside its SMTP login.
        EXPECT_TRUE(testing_support::WaitUntil(
            [&] { return !checkLog.LoginLine(user, "imap-login").empty(); }, 10s))
            << "the check logs in by IMAP\n"
            << checkLog.NewText();

        const std::vector<ThunderbirdAccount> after = AccountsIn(profile_);
        ASSERT_EQ(2u, after.size());
        EXPECT_EQ(stores::thunderbird::IncomingType::kImap, after[1].type);
        EXPECT_EQ(host, after[1].hostname);
        stores::thunderbird::ThunderbirdPrefs prefs;
        ASSERT_FALSE(prefs.Load(profile_ / "prefs.js"));
        EXPECT_EQ(socketType, prefs.GetInt("mail.server." + after[1].serverKey + ".socketType"));

        // The test CA is trusted as a public CA would be (see the TLS road above).
        const std::string trust = "certutil -A -d 'sql:" + profile_.string() +
                                  "' -n 'Kelmora test CA' -t C,, -i '" +
                                  (LocalProviderDir() / "ca.pem").string() + "'";
        ASSERT_EQ(0, std::system(trust.c_str()));
        RealThunderbird thunderbird(home_.Path());
        const testing_support::ThunderbirdLoginResult login = thunderbird.RunUntilLogin(user);
        EXPECT_TRUE(login.LoggedIn()) << thunderbird.Report(login);
        EXPECT_NE(std::string::npos, login.evidence.find("imap-login:")) << login.evidence;
        EXPECT_EQ(socketType == 3, testing_support::DovecotLog::OverTls(login.evidence))
            << login.evidence;
    }

    // The launcher on the desktop, as the desktop's validator reads it.
    void ExpectTheLauncher() {
        const fs::path launcher = home_ / "Desktop/kelmora-thunderbird.desktop";
        const std::string text = ReadFile(launcher);
        EXPECT_NE(std::string::npos, text.find("\nName=Thunderbird\n")) << text;
        EXPECT_NE(
            std::string::npos,
            text.find("\nExec=" + (installation_->programFolder / "thunderbird").string() + "\n"))
            << text;
        const std::string command = "desktop-file-validate '" + launcher.string() + "' 2>&1";
        EXPECT_EQ(0, std::system(command.c_str())) << text;
    }

    TempFolder home_;
    std::string savedHome_;
    std::string savedTemporary_;
    fs::path profile_;
    std::optional<thunderbird::ThunderbirdInstallation> installation_;
};

TEST_F(ThunderbirdRoad, OverwriteKeepsTheAccountsPlaceAndMailAndPlacesTheLauncher) {
    const std::vector<ThunderbirdAccount> before = AccountsIn(profile_);
    ASSERT_EQ(1u, before.size());
    // jiro's password, saved by Thunderbird: the companion for the old system takes it.
    ASSERT_EQ(
        LoginsSaveResult::Saved,
        SaveThunderbirdLogins(profile_, {{"mailbox://pop.kelmail.example", "jiro", "Jiro-pw"}})
            .result);
    MessageBoxRecorder boxes;
    WizardUnderTest wizard(
        [&](WizardUnderTest& w) {
            ApproveAndSeeTheList(w);
            ASSERT_TRUE(MouseClick(w, "#btn_overwrite"));
            ASSERT_TRUE(w.Shows("page4"));
            ASSERT_TRUE(MouseClick(w, "#BtnCreate"));
            ASSERT_TRUE(w.Shows("page5"));
            EXPECT_EQ("icon_tb.gif|デスクトップの Thunderbird のアイコン",
                      w.Page("desktopicon.src.split('/GIFS/')[1] + '|' + desktopicon.alt"));
            EXPECT_EQ("", w.Page("document.getElementById('finish_note').textContent"));
        },
        Thunderbird());
    wizard.DoModal();
    EXPECT_TRUE(boxes.Shown().empty());

    // The account took the settings where it was; the companion for the old system joined.
    const std::vector<ThunderbirdAccount> after = AccountsIn(profile_);
    ASSERT_EQ(2u, after.size());
    EXPECT_EQ(before[0].accountKey, after[0].accountKey);
    EXPECT_EQ(before[0].serverKey, after[0].serverKey);
    EXPECT_EQ("pop.kelmail.example", after[0].hostname);
    EXPECT_EQ("jiro", after[0].userName);
    EXPECT_EQ("山田 次郎", after[0].fullName);
    EXPECT_TRUE(after[0].leaveOnServer);
    EXPECT_EQ("oldじろうのメール", after[1].name);
    EXPECT_EQ("oldpop.kelmail.example", after[1].hostname);
    stores::thunderbird::ThunderbirdPrefs prefs;
    ASSERT_FALSE(prefs.Load(profile_ / "prefs.js"));
    EXPECT_EQ("[ProfD]Mail/pop.kelmail.example",
              prefs.GetString("mail.server." + after[0].serverKey + ".directory-rel"));
    EXPECT_EQ(kInbox, ReadFile(profile_ / "Mail/pop.kelmail.example/Inbox"));
    EXPECT_EQ("Jiro-pw",
              SavedThunderbirdPassword(profile_, "mailbox://oldpop.kelmail.example", "jiro")
                  .value_or("none"));
    ExpectTheLauncher();
}

// A profile that profiles.ini names but that is no profile to write into is refused at
// 同意する, with the box naming profiles.ini, before anything is typed; nothing is written.
TEST_F(ThunderbirdRoad, AProfileThatIsNoProfileIsRefusedAtTheTerms) {
    const fs::path outside = home_ / "etc";
    fs::create_directories(outside);
    WriteFile(outside / "hosts", "127.0.0.1 localhost\n");
    const fs::path ini = home_ / ".thunderbird/profiles.ini";
    const struct {
        const char* what;
        std::string profiles;
        std::u16string reason;
    } cases[] = {
        {"a folder outside that holds no profile",
         "[Profile0]\nName=etc\nIsRelative=0\nPath=" + outside.string() +
             "\nDefault=1\n\n[Install" + installation_->hash + "]\nDefault=" + outside.string() +
             "\nLocked=1\n",
         u"既定のプロファイルとして書かれているフォルダー " + platform::FromUtf8(outside.string()) +
             u" は Thunderbird のプロファイルではないため、書き込みません。"},
        {"the default profile's folder missing",
         "[Profile0]\nName=gone\nIsRelative=1\nPath=gone.default\nDefault=1\n\n[Install" +
             installation_->hash + "]\nDefault=gone.default\nLocked=1\n",
         u"既定のプロファイルのフォルダー " +
             platform::FromUtf8((home_ / ".thunderbird/gone.default").string()) +
             u" がありません。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(ini, c.profiles);
        MessageBoxRecorder boxes;
        std::string screen;
        WizardUnderTest wizard(
            [&](WizardUnderTest& w) {
                ASSERT_TRUE(MouseClick(w, "#BtnApprove"));
                ASSERT_TRUE(PumpUntil([&] { return boxes.Shown().size() == 1; }));
                screen = w.Screen();
            },
            Thunderbird());
        wizard.DoModal();
        ASSERT_EQ(1u, boxes.Shown().size());
        EXPECT_EQ(
            u"Thunderbirdのアカウントを読み込めませんでした。アカウントを保存しているファイル"
            u"を読み取れないため、設定を続けられません。\n\n" +
                platform::FromUtf8(ini.string()) + u": " + c.reason +
                u"Thunderbird のプロファイルマネージャー（thunderbird -P）で使うプロファイル"
                u"を選び直してから、もう一度お試しください。\n\n問題を解決してから、もう一度"
                u"「同意する」を押してください。解決のしかたがわからない場合は、このメッセージの"
                u"内容をプロバイダーのサポート窓口にお知らせください。",
            boxes.Shown()[0].text);
        EXPECT_EQ("page1", screen) << "the wizard went on past the terms";
        std::vector<std::string> written;
        for (const auto& entry : fs::directory_iterator(outside)) {
            written.push_back(entry.path().filename().string());
        }
        EXPECT_EQ(std::vector<std::string>{"hosts"}, written);
        EXPECT_FALSE(fs::exists(home_ / ".thunderbird/gone.default"));
    }
}

TEST_F(ThunderbirdRoad, NewAccountThroughTheCheckThenThunderbirdLogsIn) {
    MessageBoxRecorder boxes;
    WizardUnderTest wizard(
        [&](WizardUnderTest& w) {
            NewAccountThroughTheCheck(w, "taro@tk.kelnet.test", "Taro-2026");
        },
        Thunderbird());
    wizard.DoModal();
    EXPECT_TRUE(boxes.Shown().empty());

    const std::vector<ThunderbirdAccount> after = AccountsIn(profile_);
    ASSERT_EQ(2u, after.size());
    EXPECT_EQ("jiro@kelmail.example", after[0].email);
    EXPECT_EQ("taro@tk.kelnet.test", after[1].email);
    EXPECT_EQ("pop.tk.kelnet.test", after[1].hostname);
    EXPECT_EQ("smtp.tk.kelnet.test", after[1].smtpHostname);
    EXPECT_EQ("taro", after[1].userName);
    ExpectTheLauncher();
    // Nothing the wizard wrote holds the password in clear: not the home, not the temporary
    // folder, which is the home's "tmp" here.
    EXPECT_EQ(fs::temp_directory_path(), home_ / "tmp");
    EXPECT_EQ(std::vector<fs::path>{}, FilesHolding(home_.Path(), "Taro-2026"));

    // Thunderbird, started as the customer starts it, logs in with what the wizard saved,
    // and the mail waiting on the server is in the inbox at this first start.
    const std::string subject = DeliverWaitingMail("taro");
    const fs::path inbox = profile_ / "Mail/pop.tk.kelnet.test/Inbox";
    testing_support::DovecotLog log;
    RealThunderbird thunderbird(home_.Path());
    ASSERT_TRUE(thunderbird.Start());
    EXPECT_TRUE(PumpUntil(
        [&] {
            thunderbird.Running();
            return ReadFile(inbox).find(subject) != std::string::npos;
        },
        90s))
        << "the waiting mail never reached " << inbox << "\nDovecot:\n"
        << log.NewText();
    EXPECT_NE("", log.LoginLine("taro"));
    EXPECT_EQ(kInbox, ReadFile(profile_ / "Mail/pop.kelmail.example/Inbox"));
}

// Where the check proved the provider's secure servers, the account uses them, and
// Thunderbird logs in over TLS.
TEST_F(ThunderbirdRoad, AProviderWithTlsGetsAnEncryptedAccountAndThunderbirdLogsInOverTls) {
    MessageBoxRecorder boxes;
    WizardUnderTest wizard(
        [&](WizardUnderTest& w) {
            NewAccountThroughTheCheck(w, "hanako@biz.kelnet.test", "Hanako-2026");
        },
        Thunderbird());
    wizard.DoModal();
    EXPECT_TRUE(boxes.Shown().empty());

    const std::vector<ThunderbirdAccount> after = AccountsIn(profile_);
    ASSERT_EQ(2u, after.size());
    EXPECT_EQ("mail.biz.kelnet.test", after[1].hostname);
    EXPECT_EQ("smtp.biz.kelnet.test", after[1].smtpHostname);
    stores::thunderbird::ThunderbirdPrefs prefs;
    ASSERT_FALSE(prefs.Load(profile_ / "prefs.js"));
    const std::string server = "mail.server." + after[1].serverKey;
    const std::string smtp = "mail.smtpserver." + after[1].smtpKey;
    EXPECT_EQ(3, prefs.GetInt(server + ".socketType"));
    EXPECT_EQ(995, prefs.GetInt(server + ".port"));
    EXPECT_EQ(3, prefs.GetInt(smtp + ".try_ssl"));
    EXPECT_EQ(465, prefs.GetInt(smtp + ".port"));

    // The provider's certificate comes from the test CA, which Thunderbird's own trust store
    // (the profile's) is told to trust, as a public CA is trusted out of the box.
    const std::string trust = "certutil -A -d 'sql:" + profile_.string() +
                              "' -n 'Kelmora test CA' -t C,, -i '" +
                              (LocalProviderDir() / "ca.pem").string() + "'";
    ASSERT_EQ(0, std::system(trust.c_str()));
    RealThunderbird thunderbird(home_.Path());
    const testing_support::ThunderbirdLoginResult login =
        thunderbird.RunUntilLogin("hanako@biz.kelnet.test");
    EXPECT_TRUE(login.LoggedIn()) << thunderbird.Report(login);
    EXPECT_TRUE(testing_support::DovecotLog::OverTls(login.evidence)) << login.evidence;
}

// A customer who chose IMAP: the check logs in by IMAP, the account is an IMAP one, and
// Thunderbird logs in to Dovecot's IMAP with it, in clear where the provider names no secure
// hosts and over TLS on 993 where it does.
TEST_F(ThunderbirdRoad, AnImapCustomerGetsAnImapAccountAndThunderbirdLogsInByImap) {
    ImapCustomerRoad("taro@tk.kelnet.test", "Taro-2026", "taro", "pop.tk.kelnet.test", 0);
}

TEST_F(ThunderbirdRoad, AnImapCustomerWithTlsGetsAnImapAccountAndThunderbirdLogsInOverTls) {
    ImapCustomerRoad("hanako@biz.kelnet.test", "Hanako-2026", "hanako@biz.kelnet.test",
                     "mail.biz.kelnet.test", 3);
}

// A provider whose plain servers offer STARTTLS: the check logs in over the upgrade, the
// confirmation says so, the account gets socket type 2 and its outgoing server try_ssl 2, and
// Thunderbird logs in with STARTTLS.
TEST_F(ThunderbirdRoad, AStartTlsServerGetsAnUpgradingAccountAndThunderbirdLogsInOverTls) {
    MessageBoxRecorder boxes;
    std::string shown;
    WizardUnderTest wizard(
        [&](WizardUnderTest& w) {
            ASSERT_TRUE(w.UsePlainServersAt("starttls.kelnet.test"));
            ApproveAndSeeTheList(w);
            ASSERT_TRUE(MouseClick(w, "#page2 .subwnd2 .ButtonL"));
            ASSERT_TRUE(w.Shows("page3"));
            ASSERT_TRUE(TypeAccountInput(w, "taro@tk.kelnet.test", "Taro-2026", "山田 太郎"));
            ASSERT_TRUE(MouseClick(w, "#BtnCheck"));
            ASSERT_TRUE(w.Shows("page4"));
            shown = w.Page("d_secure.textContent");
            ASSERT_TRUE(MouseClick(w, "#BtnCreate"));
            ASSERT_TRUE(w.Shows("page5"));
        },
        Thunderbird());
    wizard.DoModal();
    EXPECT_TRUE(boxes.Shown().empty());
    EXPECT_EQ("STARTTLS で暗号化する", shown);

    const std::vector<ThunderbirdAccount> after = AccountsIn(profile_);
    ASSERT_EQ(2u, after.size());
    EXPECT_EQ("starttls.kelnet.test", after[1].hostname);
    stores::thunderbird::ThunderbirdPrefs prefs;
    ASSERT_FALSE(prefs.Load(profile_ / "prefs.js"));
    EXPECT_EQ(2, prefs.GetInt("mail.server." + after[1].serverKey + ".socketType"));
    EXPECT_EQ("starttls.kelnet.test", after[1].smtpHostname);
    EXPECT_EQ(2, prefs.GetInt("mail.smtpserver." + after[1].smtpKey + ".try_ssl"));

    const std::string trust = "certutil -A -d 'sql:" + profile_.string() +
                              "' -n 'Kelmora test CA' -t C,, -i '" +
                              (LocalProviderDir() / "ca.pem").string() + "'";
    ASSERT_EQ(0, std::system(trust.c_str()));
    RealThunderbird thunderbird(home_.Path());
    const testing_support::ThunderbirdLoginResult login = thunderbird.RunUntilLogin("taro");
    EXPECT_TRUE(login.LoggedIn()) << thunderbird.Report(login);
    EXPECT_NE(std::string::npos, login.evidence.find("lip=127.0.0.7")) << login.evidence;
    EXPECT_TRUE(testing_support::DovecotLog::OverTls(login.evidence)) << login.evidence;
}

// Debian's Thunderbird running on the profile, with its window shown; collected as soon as
// it ends, as the customer's Thunderbird, which is no child of the wizard, would be.
class RunningThunderbird {
  public:
    RunningThunderbird(const fs::path& home, const fs::path& profile)
        : thunderbird_(home, profile), profile_(profile) {}
    ~RunningThunderbird() {
        if (reaper_) g_source_remove(reaper_);
    }

    testing::AssertionResult Start() {
        if (!thunderbird_.Start()) return testing::AssertionFailure() << "not started";
        const bool shown = PumpUntil(
            [&] {
                const thunderbird::ProfileUse use = thunderbird::ThunderbirdUse(profile_);
                return use.running && !platform::WindowsOfProcess(use.pid).empty();
            },
            90s);
        if (!shown) return testing::AssertionFailure() << "no window on " << profile_;
        reaper_ = g_timeout_add(
            50,
            [](gpointer self) -> gboolean {
                static_cast<RealThunderbird*>(self)->Running();
                return G_SOURCE_CONTINUE;
            },
            &thunderbird_);
        return testing::AssertionSuccess();
    }
    bool Running() { return thunderbird_.Running(); }

  private:
    RealThunderbird thunderbird_;
    fs::path profile_;
    guint reaper_ = 0;
};

TEST_F(ThunderbirdRoad, ARunningThunderbirdIsAskedToCloseAndNoWritesNothing) {
    RunningThunderbird running(home_.Path(), profile_);
    ASSERT_TRUE(running.Start());
    MessageBoxRecorder boxes;
    boxes.Answer(platform::IDNO);
    WizardUnderTest wizard(
        [&](WizardUnderTest& w) {
            ASSERT_TRUE(MouseClick(w, "#BtnApprove"));
            EXPECT_TRUE(PumpUntil([&] { return w.Ending(); }, 10s));
        },
        Thunderbird());
    EXPECT_EQ(platform::IDCANCEL, wizard.DoModal());
    ASSERT_EQ(2u, boxes.Shown().size());
    EXPECT_EQ(u"現在起動中の Thunderbirdを終了してもよろしいですか？", boxes.Shown()[0].text);
    EXPECT_EQ(u"設定を行うにはメーラーの終了が必要です。設定をキャンセルします。",
              boxes.Shown()[1].text);
    EXPECT_TRUE(running.Running());
    // Thunderbird saves prefs.js itself while it runs; the wizard changed no account.
    const std::vector<ThunderbirdAccount> accounts = AccountsIn(profile_);
    ASSERT_EQ(1u, accounts.size());
    EXPECT_EQ("pop.kelmail.example", accounts[0].hostname);
    EXPECT_EQ(std::string::npos, ReadFile(profile_ / "prefs.js").find("oldpop"));
    EXPECT_FALSE(fs::exists(home_ / "Desktop/kelmora-thunderbird.desktop"));
}

TEST_F(ThunderbirdRoad, ARunningThunderbirdClosedOnYesThenTheOverwriteIsSaved) {
    RunningThunderbird running(home_.Path(), profile_);
    ASSERT_TRUE(running.Start());
    MessageBoxRecorder boxes;
    boxes.Answer(platform::IDYES);
    WizardUnderTest wizard(
        [&](WizardUnderTest& w) {
            ApproveAndSeeTheList(w);
            EXPECT_FALSE(thunderbird::ThunderbirdUse(profile_).running);
            ASSERT_TRUE(MouseClick(w, "#btn_overwrite"));
            ASSERT_TRUE(w.Shows("page4"));
            ASSERT_TRUE(MouseClick(w, "#BtnCreate"));
            ASSERT_TRUE(w.Shows("page5"));
        },
        Thunderbird());
    wizard.DoModal();
    ASSERT_EQ(1u, boxes.Shown().size());
    EXPECT_EQ(u"現在起動中の Thunderbirdを終了してもよろしいですか？", boxes.Shown()[0].text);
    EXPECT_FALSE(running.Running());
    const std::vector<ThunderbirdAccount> after = AccountsIn(profile_);
    ASSERT_EQ(2u, after.size());
    EXPECT_EQ("oldpop.kelmail.example", after[1].hostname);
}

}  // namespace
