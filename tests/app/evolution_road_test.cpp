// The wizard with the customer's Evolution, in the real window, driven through the display,
// in a private desktop session (its own home, bus, unlocked keyring and evolution-data-server's
// source registry): a new account through the check against the local provider, a new
// account that takes the place of one of the same address while the registry runs, and the
// overwrite from the list. What the wizard wrote is read back from the registry, and EDS's
// mail library logs in to the provider's Dovecot with the password it finds in the keyring.

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/linux_mailer.h"
#include "app/mail_program_choice.h"
#include "platform/text/text.h"
#include "stores/account_replacement.h"
#include "stores/evolution/evolution_account_manager.h"
#include "stores/store_results.h"
#include "tests/support/dialog_driver.h"
#include "tests/support/dovecot_log.h"
#include "tests/support/local_provider.h"
#include "tests/support/private_eds_session.h"
#include "tests/support/pump_until.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wizard_under_test.h"
#include "tests/support/x_input.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Json = nlohmann::json;
using testing_support::MessageBoxRecorder;
using testing_support::MouseClick;
using testing_support::PrivateEdsSession;
using testing_support::PumpUntil;
using testing_support::TypeAccountInput;

class EvolutionRoad : public testing::Test {
  protected:
    void SetUp() override {
        SKIP_WITHOUT_LOCAL_PROVIDER();
        session_.emplace();
        ASSERT_EQ("", session_->Failure());
        ASSERT_TRUE(session_->StartRegistry()) << session_->Failure();
    }

    // What the registry made of the sources: accounts, identities, transports, the default.
    Json Sources() {
        const testing_support::CommandResult run = session_->Check({"sources"});
        EXPECT_EQ(0, run.status) << run.err;
        try {
            return Json::parse(run.out);
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what() << "\n" << run.out << run.err;
            return Json::object();
        }
    }

    // The registry's mail account of the address, once it lists one (within the deadline).
    Json AccountOf(const std::string& address, const std::string& host) {
        Json found;
        PumpUntil(
            [&] {
                const Json sources = Sources();
                for (const Json& account : sources["accounts"]) {
                    if (account.value("display_name", "") == address &&
                        account.value("host", "") == host) {
                        found = account;
                        return true;
                    }
                }
                return false;
            },
            20s);
        return found;
    }

    // EDS's mail library logs in to the account's server with the keyring's password, and
    // Dovecot records the login.
    // Its login line.
    std::string ExpectCamelLogin(const std::string& uid, const std::string& user) {
        testing_support::DovecotLog dovecot;
        const testing_support::CommandResult run = session_->Check({"login", uid});
        EXPECT_EQ(Json::parse(R"({"ok": true, "error": ""})"), Json::parse(run.out))
            << run.out << run.err;
        EXPECT_TRUE(
            testing_support::WaitUntil([&] { return !dovecot.LoginLine(user).empty(); }, 10s))
            << dovecot.NewText();
        return dovecot.LoginLine(user);
    }

    // An account made by the wizard's store before the test's run of the wizard.
    void Existing(const std::u16string& address, const std::u16string& user,
                  const std::u16string& host, const std::u16string& password) {
        CEvolutionAccountManager store(session_->ConfigHome());
        ASSERT_EQ(STORE_OK, store.Open());
        NewAccountSettings settings;
        settings.accountName = settings.email = address;
        settings.displayName = u"山田";
        settings.popServer = host;
        settings.smtpServer = u"smtp." + host.substr(4);
        settings.userName = user;
        settings.password = password;
        settings.smtpAuth = 1;
        ASSERT_EQ(STORE_OK, ReplaceAccounts(store, {{}, settings, true, false}))
            << platform::ToUtf8(store.FailureText());
    }

    // The sources of the list that the wizard can have written: POP3 accounts, SMTP
    // transports (the registry adds built-in ones of other kinds).
    static std::vector<Json> Written(const Json& list) {
        std::vector<Json> written;
        for (const Json& source : list) {
            const std::string backend = source.value("backend", "");
            if (backend == "pop" || backend == "smtp" || !source.contains("backend")) {
                written.push_back(source);
            }
        }
        return written;
    }

    static void TypeAndCheck(WizardUnderTest& w, const std::string& address,
                             const std::string& password, const std::string& note = "",
                             bool imap = false) {
        ASSERT_TRUE(w.Shows("page3"));
        ASSERT_TRUE(TypeAccountInput(w, address, password, "山田 太郎"));
        if (imap) ASSERT_TRUE(MouseClick(w, "#page3 input[value=IMAP]"));
        ASSERT_TRUE(MouseClick(w, "#BtnCheck"));
        ASSERT_TRUE(w.Shows("page4"));
        ASSERT_TRUE(MouseClick(w, "#BtnCreate"));
        ASSERT_TRUE(w.Shows("page5"));
        EXPECT_EQ("icon_ev.gif|デスクトップの Evolution のアイコン",
                  w.Page("desktopicon.src.split('/GIFS/')[1] + '|' + desktopicon.alt"));
        EXPECT_EQ(note, w.Page("document.getElementById('finish_note').textContent"));
    }

    // The new-account road with IMAP chosen, then Camel's login with what the wizard wrote.
    void ImapCustomerRoad(const char* address, const char* password, const std::string& user,
                          const char* host, int port, const char* security) {
        MessageBoxRecorder boxes;
        WizardUnderTest wizard(
            [&](WizardUnderTest& w) {
                ASSERT_TRUE(MouseClick(w, "#BtnApprove"));
                TypeAndCheck(w, address, password, "", true);
            },
            MakeLinuxMailer(LinuxMailProgram::kEvolution));
        wizard.DoModal();
        EXPECT_TRUE(boxes.Shown().empty());

        const Json account = AccountOf(address, host);
        ASSERT_FALSE(account.is_null()) << Sources().dump(1);
        EXPECT_EQ("imapx", account["backend"]);
        EXPECT_EQ(port, account["port"]);
        EXPECT_EQ(security, account["security"]);
        const std::string login = ExpectCamelLogin(account["uid"], user);
        EXPECT_NE(std::string::npos, login.find("imap-login:")) << login;
        EXPECT_EQ(port == 993, testing_support::DovecotLog::OverTls(login)) << login;
    }

    std::optional<PrivateEdsSession> session_;
};

TEST_F(EvolutionRoad, NewAccountThroughTheCheckThenCamelLogsIn) {
    MessageBoxRecorder boxes;
    WizardUnderTest wizard(
        [&](WizardUnderTest& w) {
            // No account yet: 同意する leads straight to the input.
            ASSERT_TRUE(MouseClick(w, "#BtnApprove"));
            TypeAndCheck(w, "taro@tk.kelnet.test", "Taro-2026");
        },
        MakeLinuxMailer(LinuxMailProgram::kEvolution));
    wizard.DoModal();
    EXPECT_TRUE(boxes.Shown().empty());

    const Json account = AccountOf("taro@tk.kelnet.test", "pop.tk.kelnet.test");
    ASSERT_FALSE(account.is_null()) << Sources().dump(1);
    EXPECT_EQ(true, account["enabled"]);
    EXPECT_EQ("pop", account["backend"]);
    EXPECT_EQ(110, account["port"]);
    EXPECT_EQ("taro", account["user"]);
    EXPECT_EQ("none", account["security"]);
    const Json sources = Sources();
    EXPECT_EQ(account["uid"], sources["default_mail_account"]);
    ASSERT_EQ(1u, Written(sources["transports"]).size()) << sources.dump(1);
    const Json transport = Written(sources["transports"])[0];
    EXPECT_EQ("smtp.tk.kelnet.test", transport["host"]);
    EXPECT_EQ(587, transport["port"]);
    EXPECT_EQ("taro", transport["user"]);
    EXPECT_EQ(true, transport["enabled"]);
    bool identityFound = false;
    for (const Json& identity : sources["identities"]) {
        if (identity.value("uid", "") != account.value("identity_uid", "")) continue;
        identityFound = true;
        EXPECT_EQ("taro@tk.kelnet.test", identity["address"]);
        EXPECT_EQ("山田 太郎", identity["name"]);
        EXPECT_EQ(transport["uid"], identity["transport_uid"]);
    }
    EXPECT_TRUE(identityFound) << sources.dump(1);

    ExpectCamelLogin(account["uid"], "taro");
    EXPECT_TRUE(fs::exists(session_->Home() / "Desktop/kelmora-evolution.desktop"));
    // The password is in the keyring only: in no file of the session's home but the keyring's.
    std::vector<fs::path> holding;
    for (const auto& entry : fs::recursive_directory_iterator(session_->Home())) {
        if (entry.is_regular_file() &&
            entry.path().string().find("keyrings") == std::string::npos &&
            ReadFile(entry.path()).find("Taro-2026") != std::string::npos) {
            holding.push_back(entry.path());
        }
    }
    EXPECT_EQ(std::vector<fs::path>{}, holding);
}

// Where the check proved the provider's secure servers, the account and its transport use
// them, and Camel logs in over TLS.
TEST_F(EvolutionRoad, AProviderWithTlsGetsAnEncryptedAccountAndCamelLogsInOverTls) {
    MessageBoxRecorder boxes;
    WizardUnderTest wizard(
        [&](WizardUnderTest& w) {
            ASSERT_TRUE(MouseClick(w, "#BtnApprove"));
            TypeAndCheck(w, "hanako@biz.kelnet.test", "Hanako-2026");
        },
        MakeLinuxMailer(LinuxMailProgram::kEvolution));
    wizard.DoModal();
    EXPECT_TRUE(boxes.Shown().empty());

    const Json account = AccountOf("hanako@biz.kelnet.test", "mail.biz.kelnet.test");
    ASSERT_FALSE(account.is_null()) << Sources().dump(1);
    EXPECT_EQ(995, account["port"]);
    EXPECT_EQ("ssl-on-alternate-port", account["security"]);
    const std::vector<Json> transports = Written(Sources()["transports"]);
    ASSERT_EQ(1u, transports.size());
    EXPECT_EQ("smtp.biz.kelnet.test", transports[0]["host"]);
    EXPECT_EQ(465, transports[0]["port"]);
    EXPECT_EQ("ssl-on-alternate-port", transports[0]["security"]);

    const std::string login = ExpectCamelLogin(account["uid"], "hanako@biz.kelnet.test");
    EXPECT_TRUE(testing_support::DovecotLog::OverTls(login)) << login;
}

// A customer who chose IMAP: the account is an IMAP one (Camel's "imapx"), in clear where the
// provider names no secure hosts and over TLS on 993 where it does, and Camel logs in to
// Dovecot's IMAP with it.
TEST_F(EvolutionRoad, AnImapCustomerGetsAnImapAccountAndCamelLogsInByImap) {
    ImapCustomerRoad("taro@tk.kelnet.test", "Taro-2026", "taro", "pop.tk.kelnet.test", 143, "none");
}

TEST_F(EvolutionRoad, AnImapCustomerWithTlsGetsAnImapAccountAndCamelLogsInOverTls) {
    ImapCustomerRoad("hanako@biz.kelnet.test", "Hanako-2026", "hanako@biz.kelnet.test",
                     "mail.biz.kelnet.test", 993, "ssl-on-alternate-port");
}

// A provider whose plain servers offer STARTTLS: the account and its transport upgrade on
// the standard port, and Camel logs in with STARTTLS.
TEST_F(EvolutionRoad, AStartTlsServerGetsAnUpgradingAccountAndCamelLogsInOverTls) {
    MessageBoxRecorder boxes;
    WizardUnderTest wizard(
        [&](WizardUnderTest& w) {
            ASSERT_TRUE(w.UsePlainServersAt("starttls.kelnet.test"));
            ASSERT_TRUE(MouseClick(w, "#BtnApprove"));
            TypeAndCheck(w, "taro@tk.kelnet.test", "Taro-2026");
        },
        MakeLinuxMailer(LinuxMailProgram::kEvolution));
    wizard.DoModal();
    EXPECT_TRUE(boxes.Shown().empty());

    const Json account = AccountOf("taro@tk.kelnet.test", "starttls.kelnet.test");
    ASSERT_FALSE(account.is_null()) << Sources().dump(1);
    EXPECT_EQ(110, account["port"]);
    EXPECT_EQ("starttls-on-standard-port", account["security"]);
    const std::vector<Json> transports = Written(Sources()["transports"]);
    ASSERT_EQ(1u, transports.size());
    EXPECT_EQ("starttls.kelnet.test", transports[0]["host"]);
    EXPECT_EQ(587, transports[0]["port"]);
    EXPECT_EQ("starttls-on-standard-port", transports[0]["security"]);
    const std::string login = ExpectCamelLogin(account["uid"], "taro");
    EXPECT_NE(std::string::npos, login.find("lip=127.0.0.7")) << login;
    EXPECT_TRUE(testing_support::DovecotLog::OverTls(login)) << login;
}

TEST_F(EvolutionRoad, AnAccountOfTheSameAddressTakesTheNewPasswordWhileTheRegistryRuns) {
    Existing(u"jiro@kelmail.example", u"jiro", u"pop.kelmail.example", u"Jiro-2025");
    const Json before = AccountOf("jiro@kelmail.example", "pop.kelmail.example");
    ASSERT_FALSE(before.is_null()) << Sources().dump(1);

    WizardUnderTest wizard(
        [&](WizardUnderTest& w) {
            ASSERT_TRUE(MouseClick(w, "#BtnApprove"));
            ASSERT_TRUE(w.Shows("page2"));
            EXPECT_EQ("jiro@kelmail.example\u00a0(jiro@kelmail.example) - Evolution",
                      w.Page("document.querySelector('#acct_list label').textContent"));
            ASSERT_TRUE(MouseClick(w, "#page2 .subwnd2 .ButtonL"));
            TypeAndCheck(w, "jiro@kelmail.example", "Jiro-2026");
        },
        MakeLinuxMailer(LinuxMailProgram::kEvolution));
    wizard.DoModal();

    // The same account, under its own UID, with the password the provider took.
    const Json sources = Sources();
    const std::vector<Json> accounts = Written(sources["accounts"]);
    ASSERT_EQ(1u, accounts.size()) << sources.dump(1);
    EXPECT_EQ(before["uid"], accounts[0]["uid"]);
    ExpectCamelLogin(before["uid"], "jiro");
}

TEST_F(EvolutionRoad, OverwriteFromTheListKeepsTheAccountAndAddsTheCompanion) {
    Existing(u"taro@tk.kelnet.test", u"taro", u"pop.tk.kelnet.test", u"Taro-2026");
    const Json before = AccountOf("taro@tk.kelnet.test", "pop.tk.kelnet.test");
    ASSERT_FALSE(before.is_null()) << Sources().dump(1);

    WizardUnderTest wizard(
        [&](WizardUnderTest& w) {
            ASSERT_TRUE(MouseClick(w, "#BtnApprove"));
            ASSERT_TRUE(w.Shows("page2"));
            ASSERT_TRUE(MouseClick(w, "#btn_overwrite"));
            ASSERT_TRUE(w.Shows("page4"));
            ASSERT_TRUE(MouseClick(w, "#BtnCreate"));
            ASSERT_TRUE(w.Shows("page5"));
        },
        MakeLinuxMailer(LinuxMailProgram::kEvolution));
    wizard.DoModal();

    const Json companion = AccountOf("oldtaro@tk.kelnet.test", "oldpop.tk.kelnet.test");
    ASSERT_FALSE(companion.is_null()) << Sources().dump(1);
    const Json sources = Sources();
    EXPECT_EQ(2u, Written(sources["accounts"]).size()) << sources.dump(1);
    EXPECT_EQ(before["uid"], sources["default_mail_account"]);
    // The overwrite without a new password keeps the one saved, and the companion gets it too.
    ExpectCamelLogin(before["uid"], "taro");
    const testing_support::CommandResult items = session_->Run(
        {"/usr/bin/secret-tool", "search", "--all", "eds-origin", "evolution-data-server"});
    std::vector<std::string> holders;
    const std::string found = items.out + items.err;
    for (auto at = found.find("attribute.e-source-uid = "); at != std::string::npos;
         at = found.find("attribute.e-source-uid = ", at + 1)) {
        const auto start = at + std::string("attribute.e-source-uid = ").size();
        holders.push_back(found.substr(start, found.find('\n', start) - start));
    }
    const std::string companionIdentity = companion["identity_uid"];
    std::string companionTransport;
    for (const Json& identity : sources["identities"]) {
        if (identity["uid"] == companionIdentity) companionTransport = identity["transport_uid"];
    }
    for (const std::string uid : {companion["uid"].get<std::string>(), companionTransport}) {
        EXPECT_NE(std::find(holders.begin(), holders.end(), uid), holders.end()) << uid << "\n"
                                                                                 << found;
    }
    EXPECT_EQ(4u, holders.size()) << found;
}

// Where the settings service cannot be reached (the session's bus starts no services, so
// there is no dconf service), the finish screen says that the account is not the default.
TEST_F(EvolutionRoad, ADefaultTheSettingsServiceDidNotTakeIsSaidOnTheFinishScreen) {
    // Before the process's first GSettings: the backend of a real desktop.
    setenv("GSETTINGS_BACKEND", "dconf", 1);
    WizardUnderTest wizard(
        [&](WizardUnderTest& w) {
            ASSERT_TRUE(MouseClick(w, "#BtnApprove"));
            TypeAndCheck(w, "taro@tk.kelnet.test", "Taro-2026",
                         "ただし、このアカウントを既定のアカウントにできませんでした。"
                         "メールソフトで既定のアカウントに設定してください。");
        },
        MakeLinuxMailer(LinuxMailProgram::kEvolution));
    wizard.DoModal();
    const Json account = AccountOf("taro@tk.kelnet.test", "pop.tk.kelnet.test");
    ASSERT_FALSE(account.is_null()) << Sources().dump(1);
    ExpectCamelLogin(account["uid"], "taro");
}

// A running Evolution (it owns its application id on the session bus) fetches the new
// account's mail only at 送受信: the finish screen says so.
TEST_F(EvolutionRoad, WhileEvolutionRunsTheFinishScreenAsksForSendReceive) {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    ASSERT_NE(nullptr, bus);
    const guint owner =
        g_bus_own_name_on_connection(bus, "org.gnome.Evolution", G_BUS_NAME_OWNER_FLAGS_NONE,
                                     nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return session_->NameHasOwner("org.gnome.Evolution"); }, 10s));
    WizardUnderTest wizard(
        [&](WizardUnderTest& w) {
            ASSERT_TRUE(MouseClick(w, "#BtnApprove"));
            TypeAndCheck(
                w, "taro@tk.kelnet.test", "Taro-2026",
                "Evolution は起動中です。新しいアカウントのメールを受信するには、"
                "Evolution の［送受信］ボタンを押すか、Evolution を起動し直してください。");
        },
        MakeLinuxMailer(LinuxMailProgram::kEvolution));
    wizard.DoModal();
    g_bus_unown_name(owner);
    g_object_unref(bus);
}

TEST_F(EvolutionRoad, ABrokenSourceFileIsNamedAndLeftAloneAndTheOthersAreListed) {
    Existing(u"taro@tk.kelnet.test", u"taro", u"pop.tk.kelnet.test", u"Taro-2026");
    const fs::path broken = session_->SourcesFolder() / "broken.source";
    WriteFile(broken, "[Data Source\nDisplayName=half");
    MessageBoxRecorder boxes;
    WizardUnderTest wizard(
        [&](WizardUnderTest& w) {
            ASSERT_TRUE(MouseClick(w, "#BtnApprove"));
            ASSERT_TRUE(w.Shows("page2"));
            EXPECT_EQ("taro@tk.kelnet.test\u00a0(taro@tk.kelnet.test) - Evolution",
                      w.Page("document.querySelector('#acct_list label').textContent"));
        },
        MakeLinuxMailer(LinuxMailProgram::kEvolution));
    wizard.DoModal();
    ASSERT_EQ(1u, boxes.Shown().size());
    const std::string text = platform::ToUtf8(boxes.Shown()[0].text);
    EXPECT_EQ(0u, text.find("読み込めない Evolution の設定ファイルがあります。")) << text;
    EXPECT_NE(std::string::npos,
              text.find(broken.string() +
                        ": 1 行目の「[Data Source」は設定ファイルの書式に合っていません"))
        << text;
    EXPECT_EQ("[Data Source\nDisplayName=half", ReadFile(broken));
}

// A home where Evolution is installed (here its data server) but has never run, with Evolution
// as the desktop's mail handler: the wizard takes Evolution by itself, writes the three
// sources into the empty folder, the running registry lists the account, and Camel logs in.
TEST_F(EvolutionRoad, EvolutionNeverRunAsTheDefaultHandlerIsChosenAndTakesTheAccount) {
    // The data server, started on the empty home, may have written sources of its own, but
    // no mail account.
    ASSERT_FALSE(EvolutionHasStore(platform::CurrentProcessEnvironment()));
    fs::create_directories(session_->Home() / "data/applications");
    WriteFile(session_->ConfigHome() / "mimeapps.list",
              "[Default Applications]\nx-scheme-handler/mailto=org.gnome.Evolution.desktop\n");
    WriteFile(session_->Home() / "data/applications/org.gnome.Evolution.desktop",
              // xdg-mime takes an entry only when its program is there; Evolution's window
              // is not installed here (its data server is).
              "[Desktop Entry]\nType=Application\nName=Evolution\nExec=true %U\n"
              "MimeType=x-scheme-handler/mailto;\n");
    platform::ProcessEnvironment environment = platform::CurrentProcessEnvironment();
    // The test program's own Windows environment is none of the customer's.
    environment.erase("KELMORA_WINDOWS_ENV");
    const char* argv[] = {"kelmora"};
    const MailProgramChoice choice = ChooseMailProgram(
        GatherChoiceFacts(1, argv, environment, RealMailProgramCheck(environment)));
    ASSERT_EQ(LinuxMailProgram::kEvolution, choice.program);
    EXPECT_EQ(
        "Evolution is the default mail program (org.gnome.Evolution.desktop) and is "
        "installed",
        choice.reason);

    MessageBoxRecorder boxes;
    WizardUnderTest wizard(
        [&](WizardUnderTest& w) {
            ASSERT_TRUE(MouseClick(w, "#BtnApprove"));
            TypeAndCheck(w, "taro@tk.kelnet.test", "Taro-2026");
        },
        MakeLinuxMailer(choice.program));
    wizard.DoModal();
    EXPECT_TRUE(boxes.Shown().empty());

    const Json account = AccountOf("taro@tk.kelnet.test", "pop.tk.kelnet.test");
    ASSERT_FALSE(account.is_null()) << Sources().dump(1);
    // The account's three sources are the mail sources now there.
    EXPECT_EQ(1u, Written(Sources()["accounts"]).size()) << Sources().dump(1);
    EXPECT_EQ(1u, Written(Sources()["transports"]).size()) << Sources().dump(1);
    ExpectCamelLogin(account["uid"], "taro");
}

}  // namespace
