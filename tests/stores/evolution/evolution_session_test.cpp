// Evolution's saved passwords and default account in a private session of
// evolution-data-server (tests/support/private_eds_session.h): the data server's own registry
// lists the account's sources with their values, and its mail library (Camel) logs in to the
// local provider's Dovecot with the password it finds in the keyring; where there is no
// Secret Service, or the keyring is locked, the save says so at once, never asking anyone.

#include <gio/gio.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <nlohmann/json.hpp>
#include <string>

#include "stores/account_replacement.h"
#include "stores/evolution/evolution_account_manager.h"
#include "stores/evolution/evolution_secrets.h"
#include "stores/store_results.h"
#include "tests/support/dovecot_log.h"
#include "tests/support/local_provider.h"
#include "tests/support/private_eds_session.h"
#include "tests/support/pump_until.h"
#include "tests/support/silent_bus.h"
#include "tests/support/without_file_override.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Json = nlohmann::json;
using testing_support::PrivateEdsSession;

// The defaults describe one POP3 account, and a test overrides the address, user and hosts to get
// another. Each UID becomes a `.source` file name and the keyring's e-source-uid attribute.
struct SourceValues {
    std::string accountUid = "kelmora-test-account";
    std::string identityUid = "kelmora-test-identity";
    std::string transportUid = "kelmora-test-transport";
    std::string address = "taro@tk.kelnet.test";
    std::string name = "山田 太郎";
    std::string popHost = "pop.tk.kelnet.test";
    std::string smtpHost = "smtp.tk.kelnet.test";
    std::string user = "taro";
    bool keepOnServer = true;
};

// The save comes before the mode change, and `replace` clears every bit except owner read and
// write. An ASSERT in a void helper returns from the helper only, so the caller goes on after a
// failed save.
void SaveKeyFile(GKeyFile* keys, const fs::path& file) {
    GError* error = nullptr;
    ASSERT_TRUE(g_key_file_save_to_file(keys, file.c_str(), &error))
        << (error ? error->message : "");
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write,
                    fs::perm_options::replace);
}

// The account's three source files, as the data server itself writes a POP3 account with
// plain logins (the store writes them in the product).
void WriteSourceFiles(const fs::path& folder, const SourceValues& v) {
    // The three files are linked by UID. The account has an empty Parent, which makes it the
    // top-level source, and it names the identity through IdentityUid. The identity and the
    // transport name the account as Parent, and the identity names the transport through
    // TransportUid. All three are written with GLib's key-file format.
    fs::create_directories(folder);
    GKeyFile* account = g_key_file_new();
    g_key_file_set_string(account, "Data Source", "DisplayName", v.address.c_str());
    g_key_file_set_boolean(account, "Data Source", "Enabled", TRUE);
    g_key_file_set_string(account, "Data Source", "Parent", "");
    g_key_file_set_string(account, "Mail Account", "BackendName", "pop");
    g_key_file_set_string(account, "Mail Account", "IdentityUid", v.identityUid.c_str());
    g_key_file_set_boolean(account, "Mail Account", "NeedsInitialSetup", FALSE);
    g_key_file_set_string(account, "Authentication", "Host", v.popHost.c_str());
    g_key_file_set_integer(account, "Authentication", "Port", 110);
    g_key_file_set_string(account, "Authentication", "User", v.user.c_str());
    g_key_file_set_string(account, "Authentication", "Method", "none");
    g_key_file_set_boolean(account, "Authentication", "RememberPassword", TRUE);
    g_key_file_set_string(account, "Security", "Method", "none");
    g_key_file_set_boolean(account, "Pop Backend", "KeepOnServer", v.keepOnServer);
    SaveKeyFile(account, folder / (v.accountUid + ".source"));
    g_key_file_free(account);

    // The identity carries the address and the display name that the registry reports back as
    // "address" and "name".
    GKeyFile* identity = g_key_file_new();
    g_key_file_set_string(identity, "Data Source", "DisplayName", v.address.c_str());
    g_key_file_set_boolean(identity, "Data Source", "Enabled", TRUE);
    g_key_file_set_string(identity, "Data Source", "Parent", v.accountUid.c_str());
    g_key_file_set_string(identity, "Mail Identity", "Address", v.address.c_str());
    g_key_file_set_string(identity, "Mail Identity", "Name", v.name.c_str());
    g_key_file_set_string(identity, "Mail Submission", "TransportUid", v.transportUid.c_str());
    SaveKeyFile(identity, folder / (v.identityUid + ".source"));
    g_key_file_free(identity);

    // The transport logs in with PLAIN on port 587 with no security, which is the submission login
    // the first test waits for in Dovecot's log.
    GKeyFile* transport = g_key_file_new();
    g_key_file_set_string(transport, "Data Source", "DisplayName", v.address.c_str());
    g_key_file_set_boolean(transport, "Data Source", "Enabled", TRUE);
    g_key_file_set_string(transport, "Data Source", "Parent", v.accountUid.c_str());
    g_key_file_set_string(transport, "Mail Transport", "BackendName", "smtp");
    g_key_file_set_string(transport, "Authentication", "Host", v.smtpHost.c_str());
    g_key_file_set_integer(transport, "Authentication", "Port", 587);
    g_key_file_set_string(transport, "Authentication", "User", v.user.c_str());
    g_key_file_set_string(transport, "Authentication", "Method", "PLAIN");
    g_key_file_set_boolean(transport, "Authentication", "RememberPassword", TRUE);
    g_key_file_set_string(transport, "Security", "Method", "none");
    SaveKeyFile(transport, folder / (v.transportUid + ".source"));
    g_key_file_free(transport);
}

// The switch has no default, so the "?" after it covers any value outside the four enumerators.
// The readable name makes failure messages clear.
const char* ResultName(SecretSaveResult result) {
    switch (result) {
        case SecretSaveResult::Saved:
            return "Saved";
        case SecretSaveResult::NoService:
            return "NoService";
        case SecretSaveResult::Locked:
            return "Locked";
        case SecretSaveResult::Failed:
            return "Failed";
    }
    return "?";
}

// The saved password of the account and of its transport, as the store saves them.
void SavePasswords(const SourceValues& v, const std::string& password) {
    const SecretSaveOutcome account = SaveEvolutionPassword(
        v.accountUid, EvolutionSecretLabel(v.address, "Mail Account", "pop", ""), password);
    ASSERT_EQ(account.result, SecretSaveResult::Saved)
        << ResultName(account.result) << ": " << account.error;
    const SecretSaveOutcome transport = SaveEvolutionPassword(
        v.transportUid, EvolutionSecretLabel(v.address, "Mail Transport", "smtp", v.accountUid),
        password);
    ASSERT_EQ(transport.result, SecretSaveResult::Saved)
        << ResultName(transport.result) << ": " << transport.error;
}

// A nonzero exit is recorded, but the output is still parsed. Output that does not parse adds a
// failure and returns an empty object, so the caller's comparisons fail instead of throwing.
Json CheckJson(const PrivateEdsSession& session, const std::vector<std::string>& arguments) {
    const testing_support::CommandResult run = session.Check(arguments);
    EXPECT_EQ(run.status, 0) << run.err;
    try {
        return Json::parse(run.out);
    } catch (const std::exception& e) {
        ADD_FAILURE() << "eds_check.py wrote no JSON: " << e.what() << "\n"
                      << run.out << "\n"
                      << run.err;
        return Json::object();
    }
}

// A linear scan over `list`. When no entry has the UID it returns null JSON, which compares
// unequal to any expected object.
Json FindByUid(const Json& list, const std::string& uid) {
    for (const Json& entry : list) {
        if (entry.value("uid", "") == uid) return entry;
    }
    return Json();
}

// The search resumes one past each hit, so overlapping matches count: "aa" occurs 3 times in
// "aaaa". An empty `part` counts text.size()+1.
std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// The save's outcome and how long it took.
std::pair<SecretSaveOutcome, std::chrono::milliseconds> TimedSave(const std::string& uid) {
    const auto start = std::chrono::steady_clock::now();
    SecretSaveOutcome outcome =
        SaveEvolutionPassword(uid, "Evolution Data Source \"x\"", "Taro-2026");
    return {outcome, std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::steady_clock::now() - start)};
}

TEST(EvolutionSession, RegistryListsTheAccountAndCamelLogsInWithTheSavedPassword) {
    SKIP_WITHOUT_LOCAL_PROVIDER();
    PrivateEdsSession session;
    // An empty Failure() means the private session came up, and each test checks this before using
    // it.
    ASSERT_EQ(session.Failure(), "");
    const SourceValues values;
    WriteSourceFiles(session.SourcesFolder(), values);
    // An item of the same source under other attributes (no origin) goes too: the data
    // server, looking up by the UID alone, could find it instead of the new one.
    const testing_support::CommandResult older =
        session.Run({"/bin/sh", "-c",
                     "printf %s Older-2024 | /usr/bin/secret-tool store --label=older xdg:schema "
                     "org.gnome.Evolution.Data.Source e-source-uid " +
                         values.accountUid});
    // secret-tool reads the secret from stdin, hence the printf pipe. A zero status proves the
    // originless item exists before the store saves.
    ASSERT_EQ(older.status, 0) << older.err;
    // A password saved before (a wrong one) is replaced, not added beside it.
    SavePasswords(values, "Old-Password-2025");
    SavePasswords(values, "Taro-2026");
    // The registry is started after the files and passwords are in place, so the checks below read
    // the state written above.
    ASSERT_TRUE(session.StartRegistry()) << session.Failure();

    // The expected JSON mirrors WriteSourceFiles field by field. Note that keep_on_server comes
    // back as the string "true", not as a boolean.
    const Json sources = CheckJson(session, {"sources"});
    EXPECT_EQ(FindByUid(sources["accounts"], values.accountUid),
              Json::parse(R"({"uid": "kelmora-test-account",
                              "display_name": "taro@tk.kelnet.test", "parent": "",
                              "enabled": true, "backend": "pop",
                              "identity_uid": "kelmora-test-identity",
                              "host": "pop.tk.kelnet.test", "port": 110, "user": "taro",
                              "auth_method": "none", "remember_password": true,
                              "security": "none", "keep_on_server": "true"})"));
    EXPECT_EQ(FindByUid(sources["identities"], values.identityUid),
              Json::parse(R"({"uid": "kelmora-test-identity",
                              "display_name": "taro@tk.kelnet.test",
                              "parent": "kelmora-test-account", "enabled": true,
                              "address": "taro@tk.kelnet.test", "name": "山田 太郎",
                              "transport_uid": "kelmora-test-transport"})"));
    EXPECT_EQ(FindByUid(sources["transports"], values.transportUid),
              Json::parse(R"({"uid": "kelmora-test-transport",
                              "display_name": "taro@tk.kelnet.test",
                              "parent": "kelmora-test-account", "enabled": true,
                              "backend": "smtp", "host": "smtp.tk.kelnet.test", "port": 587,
                              "user": "taro", "auth_method": "PLAIN",
                              "remember_password": true, "security": "none"})"));

    // One item per source in the keyring, under the data server's own attributes and label.
    const testing_support::CommandResult items =
        session.Run({"/usr/bin/secret-tool", "search", "--all", "e-source-uid", values.accountUid});
    // Both streams are joined so nothing secret-tool prints escapes the counts. The count is keyed
    // on "\nsecret = " with its leading newline, so it matches only a line that starts with that
    // text.
    const std::string found = items.out + items.err;
    EXPECT_EQ(Count(found, "\nsecret = "), 1u) << found;
    EXPECT_NE(found.find("label = Evolution Data Source \"taro@tk.kelnet.test\" (Mail "
                         "Account - pop) \n"),
              std::string::npos)
        << found;
    EXPECT_NE(found.find("secret = Taro-2026\n"), std::string::npos) << found;
    // The eds-origin attribute must be present, and the later tests search the keyring by this
    // attribute.
    EXPECT_NE(found.find("attribute.eds-origin = evolution-data-server\n"), std::string::npos)
        << found;

    // The log is opened before the login, since the wait below looks for a login line that the
    // check produces.
    testing_support::DovecotLog dovecot;
    const Json login = CheckJson(session, {"login", values.accountUid});
    EXPECT_EQ(login, Json::parse(R"({"ok": true, "error": ""})"));
    // The server may write the log line after the check returns, so it is polled for up to 10 s.
    EXPECT_TRUE(testing_support::WaitUntil([&] { return !dovecot.LoginLine("taro").empty(); }, 10s))
        << "Dovecot logged no login of taro:\n"
        << dovecot.NewText();

    // The transport's own saved password, for sending.
    testing_support::DovecotLog submission;
    // Logging in as the transport UID uses the transport's own saved item, and the wait looks for
    // Dovecot's submission-login line rather than a POP login.
    EXPECT_EQ(CheckJson(session, {"login", values.transportUid}),
              Json::parse(R"({"ok": true, "error": ""})"));
    EXPECT_TRUE(testing_support::WaitUntil(
        [&] {
            return submission.NewText().find("submission-login: Info: Login: user=<taro>") !=
                   std::string::npos;
        },
        10s))
        << "Dovecot's submission logged no login of taro:\n"
        << submission.NewText();
}

TEST(EvolutionSession, APasswordChangedWhileTheRegistryRunsIsTheOneCamelLogsInWith) {
    SKIP_WITHOUT_LOCAL_PROVIDER();
    PrivateEdsSession session;
    ASSERT_EQ(session.Failure(), "");
    SourceValues values;
    values.address = "jiro@kelmail.example";
    values.user = "jiro";
    values.popHost = "pop.kelmail.example";
    values.smtpHost = "smtp.kelmail.example";
    WriteSourceFiles(session.SourcesFolder(), values);
    SavePasswords(values, "Jiro-2025");
    // The registry runs from here to the end of the test, so the second password must reach it
    // without a restart.
    ASSERT_TRUE(session.StartRegistry()) << session.Failure();
    testing_support::DovecotLog dovecot;
    // The first password is expected to be refused by the server.
    EXPECT_EQ(CheckJson(session, {"login", values.accountUid})["ok"], false);

    // The account and transport items are saved again while the registry is still running. The
    // next login has to succeed with this password.
    SavePasswords(values, "Jiro-2026");
    EXPECT_EQ(CheckJson(session, {"login", values.accountUid}),
              Json::parse(R"({"ok": true, "error": ""})"));
    EXPECT_TRUE(testing_support::WaitUntil([&] { return !dovecot.LoginLine("jiro").empty(); }, 10s))
        << dovecot.NewText();
}

// No Secret Service: the answer comes at once, or after the bounded wait where the bus
// accepts the connection but never answers.
TEST(EvolutionSession, WithoutSecretServiceTheSaveSaysNoService) {
    {
        SCOPED_TRACE("a bus without a keyring daemon");
        // kNone gives a session bus with no keyring daemon on it. The save has to report NoService
        // in under 3 s.
        PrivateEdsSession session(PrivateEdsSession::Keyring::kNone);
        ASSERT_EQ(session.Failure(), "");
        const auto [outcome, took] = TimedSave("kelmora-test-account");
        EXPECT_EQ(ResultName(outcome.result), std::string("NoService")) << outcome.error;
        EXPECT_LT(took, 3s);
    }
    TempFolder folder;
    // The caller's bus address is kept so it can be put back after the two cases that overwrite
    // it. `?:` is the GNU conditional with an omitted middle operand.
    const std::string before = getenv("DBUS_SESSION_BUS_ADDRESS") ?: "";
    {
        SCOPED_TRACE("no bus at all");
        // The address is a socket path in the temporary folder that nothing listens on.
        setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (folder / "no-bus").string()).c_str(),
               1);
        const auto [outcome, took] = TimedSave("kelmora-test-account");
        EXPECT_EQ(ResultName(outcome.result), std::string("NoService")) << outcome.error;
        EXPECT_LT(took, 3s);
    }
    {
        SCOPED_TRACE("a bus that never answers");
        const testing_support::SilentBus bus(folder / "silent-bus");
        ASSERT_TRUE(bus.Ready());
        const auto [outcome, took] = TimedSave("kelmora-test-account");
        EXPECT_EQ(ResultName(outcome.result), std::string("NoService")) << outcome.error;
        // 8 s rather than 3 s, because this case only ends when the save's own bounded wait runs
        // out.
        EXPECT_LT(took, 8s);
    }
    // An address that was set but empty counts as absent, so it comes back unset.
    if (before.empty()) {
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
    } else {
        setenv("DBUS_SESSION_BUS_ADDRESS", before.c_str(), 1);
    }
}

// A locked keyring, or none made yet, would have to ask the user: the save says so at once.
TEST(EvolutionSession, ALockedOrMissingKeyringIsReportedWithoutAsking) {
    {
        SCOPED_TRACE("the default keyring locked");
        PrivateEdsSession session;
        ASSERT_EQ(session.Failure(), "");
        // The default keyring is locked before the save. The save must report Locked in under 3 s,
        // which means it did not wait on a prompt.
        ASSERT_TRUE(session.LockKeyring());
        const auto [outcome, took] = TimedSave("kelmora-test-account");
        EXPECT_EQ(ResultName(outcome.result), std::string("Locked")) << outcome.error;
        EXPECT_LT(took, 3s);
    }
    {
        SCOPED_TRACE("no keyring made yet");
        // kNoDefault gives a session in which no default keyring exists yet. This is also reported
        // as Locked, since making one would mean asking.
        PrivateEdsSession session(PrivateEdsSession::Keyring::kNoDefault);
        ASSERT_EQ(session.Failure(), "");
        const auto [outcome, took] = TimedSave("kelmora-test-account");
        EXPECT_EQ(ResultName(outcome.result), std::string("Locked")) << outcome.error;
        EXPECT_LT(took, 3s);
    }
}

// The default mail account is GSettings' org.gnome.Evolution.DefaultSources
// default-mail-account (schema of Debian's evolution-data-server-common); the registry's
// clients take it from there.
TEST(EvolutionSession, TheDefaultMailAccountWrittenToGSettingsIsTheRegistrysDefault) {
    PrivateEdsSession session;
    ASSERT_EQ(session.Failure(), "");
    GSettingsSchema* schema = g_settings_schema_source_lookup(
        g_settings_schema_source_get_default(), "org.gnome.Evolution.DefaultSources", TRUE);
    ASSERT_NE(schema, nullptr) << "evolution-data-server-common's schema is not installed";
    g_settings_schema_unref(schema);
    const SourceValues values;
    WriteSourceFiles(session.SourcesFolder(), values);
    ASSERT_TRUE(session.StartRegistry()) << session.Failure();
    // With nothing set, the registry's default mail account is "local".
    EXPECT_EQ(CheckJson(session, {"sources"})["default_mail_account"], "local");

    GSettings* settings = g_settings_new("org.gnome.Evolution.DefaultSources");
    ASSERT_TRUE(g_settings_set_string(settings, "default-mail-account", values.accountUid.c_str()));
    // g_settings_sync flushes the write to the backend before the check script reads it in another
    // process.
    g_settings_sync();
    g_object_unref(settings);
    EXPECT_EQ(CheckJson(session, {"sources"})["default_mail_account"], values.accountUid);
}

// The same account saved again with another password: the files stay as they are, and the
// keyring holds the new password.
TEST(EvolutionSession, ANewPasswordIsSavedWhereTheFilesDoNotChange) {
    PrivateEdsSession session;
    ASSERT_EQ(session.Failure(), "");
    // One replacement serves both rounds, and only the password changes between them. Each round
    // opens a fresh store on the same config home.
    AccountReplacement replacement;
    replacement.settings.accountName = replacement.settings.email = u"taro@tk.kelnet.test";
    replacement.settings.popServer = u"pop.tk.kelnet.test";
    replacement.settings.smtpServer = u"smtp.tk.kelnet.test";
    replacement.settings.userName = u"taro";
    replacement.makeDefault = false;
    std::string found;
    for (const char16_t* password : {u"Taro-2025", u"Taro-2026"}) {
        CEvolutionAccountManager store(session.ConfigHome());
        ASSERT_EQ(store.Open(), STORE_OK);
        replacement.settings.password = password;
        ASSERT_EQ(ReplaceAccounts(store, replacement), STORE_OK);
        // The keyring is searched in every round, but only the last round's output is kept.
        const testing_support::CommandResult items = session.Run(
            {"/usr/bin/secret-tool", "search", "--all", "eds-origin", "evolution-data-server"});
        found = items.out + items.err;
    }
    // Exactly two items, the account's and the transport's, and both hold the new password, so the
    // first round's secrets were replaced rather than kept beside the new ones.
    EXPECT_EQ(Count(found, "\nsecret = Taro-2026\n"), 2u) << found;
    EXPECT_EQ(Count(found, "\nsecret = "), 2u) << found;
}

// A save that fails leaves the keyring as it was: the overwritten account keeps its saved
// password, and the companion that was not made has none.
TEST(EvolutionSession, ASaveThatFailsSavesNoPassword) {
    PrivateEdsSession session;
    ASSERT_EQ(session.Failure(), "");
    const SourceValues values;
    WriteSourceFiles(session.SourcesFolder(), values);
    SavePasswords(values, "Taro-2025");
    // Mode 0500 makes the sources folder unwritable, so the replacement's file writes fail. It is
    // set back to 0700 straight after the replacement, before any check.
    fs::permissions(session.SourcesFolder(), fs::perms(0500));
    CEvolutionAccountManager store(session.ConfigHome());
    ASSERT_EQ(store.Open(), STORE_OK);
    AccountReplacement replacement;
    replacement.deleteNames = {u"taro@tk.kelnet.test"};
    replacement.settings.accountName = replacement.settings.email = u"taro@tk.kelnet.test";
    replacement.settings.popServer = u"pop.tk.kelnet.test";
    replacement.settings.smtpServer = u"smtp.tk.kelnet.test";
    replacement.settings.userName = u"taro";
    replacement.settings.password = u"Taro-2026";
    replacement.withOldAccount = true;
    replacement.makeDefault = false;
    int result = STORE_OK;
    {
        // The replacement runs inside this guard's scope, and `result` is declared before the
        // scope so it can be checked after.
        const WithoutFileOverride asAnyUser;
        result = ReplaceAccounts(store, replacement);
    }
    fs::permissions(session.SourcesFolder(), fs::perms(0700));
    EXPECT_EQ(result, STORE_FAILED);
    const testing_support::CommandResult items = session.Run(
        {"/usr/bin/secret-tool", "search", "--all", "eds-origin", "evolution-data-server"});
    const std::string found = items.out + items.err;
    // Two items still hold the old password and there is no third, so the failed save changed no
    // secret and added none for the companion.
    EXPECT_EQ(Count(found, "\nsecret = Taro-2025\n"), 2u) << found;
    EXPECT_EQ(Count(found, "\nsecret = "), 2u) << found;
}

// Where the settings service cannot be reached (here a session bus that starts no services,
// so no dconf service), the account is saved and the store says that it is not the default.
TEST(EvolutionSession, ADefaultThatTheSettingsServiceDidNotTakeIsReported) {
    PrivateEdsSession session;
    ASSERT_EQ(session.Failure(), "");
    // Before the process's first GSettings: the backend of a real desktop.
    setenv("GSETTINGS_BACKEND", "dconf", 1);
    CEvolutionAccountManager store(session.ConfigHome());
    ASSERT_EQ(store.Open(), STORE_OK);
    AccountReplacement replacement;
    replacement.settings.accountName = replacement.settings.email = u"taro@tk.kelnet.test";
    replacement.settings.popServer = u"pop.tk.kelnet.test";
    replacement.settings.smtpServer = u"smtp.tk.kelnet.test";
    replacement.settings.userName = u"taro";
    replacement.settings.password = u"Taro-2026";
    replacement.makeDefault = true;
    // The account is still written: three source files (account, identity, transport), and
    // EnumAccounts lists exactly one account.
    EXPECT_EQ(ReplaceAccounts(store, replacement), STORE_NOT_MADE_DEFAULT);
    EXPECT_EQ(std::distance(fs::directory_iterator(session.SourcesFolder()), {}), 3);
    CSmtpAccountList list;
    ASSERT_EQ(store.EnumAccounts(list), STORE_OK);
    EXPECT_EQ(list.size(), 1u);
}

// The command lines of the other running processes whose environment holds `variable`.
std::vector<std::string> ProcessesWith(const std::string& variable) {
    std::vector<std::string> found;
    const std::string self = std::to_string(getpid());
    for (const auto& entry : fs::directory_iterator("/proc")) {
        if (entry.path().filename() == self) continue;
        const std::string environment = ReadFile(entry.path() / "environ");
        if (environment.find(std::string(1, '\0') + variable + '\0') == std::string::npos &&
            environment.rfind(variable + '\0', 0) != 0) {
            continue;
        }
        std::string line = ReadFile(entry.path() / "cmdline");
        std::replace(line.begin(), line.end(), '\0', ' ');
        found.push_back(line);
    }
    return found;
}

// The session swaps HOME for its own home while it is alive. After it is destroyed, the processes,
// the folder and the caller's HOME are all checked.
TEST(EvolutionSession, EndsEverythingItStartedAndGivesTheEnvironmentBack) {
    const char* homeBefore = getenv("HOME");
    const std::string home = homeBefore ? homeBefore : "";
    fs::path sessionHome;
    {
        PrivateEdsSession session;
        ASSERT_EQ(session.Failure(), "");
        ASSERT_TRUE(session.StartRegistry()) << session.Failure();
        sessionHome = session.Home();
        EXPECT_EQ(getenv("HOME"), sessionHome.string());
        // The bus, the keyring and the registry.
        EXPECT_EQ(ProcessesWith("HOME=" + sessionHome.string()).size(), 3u);
    }
    // Once the session is destroyed, no process may still carry its HOME, and its home folder must
    // be gone.
    EXPECT_EQ(ProcessesWith("HOME=" + sessionHome.string()), std::vector<std::string>());
    EXPECT_FALSE(fs::exists(sessionHome));
    // An unset HOME and an empty one compare equal here, since both become "".
    EXPECT_EQ(getenv("HOME") ? std::string(getenv("HOME")) : "", home);
}

}  // namespace
