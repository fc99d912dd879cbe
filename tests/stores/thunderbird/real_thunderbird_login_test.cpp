// Debian's real Thunderbird, started on a profile where the wizard's store wrote an account,
// logs in to the local provider's Dovecot at start-up with the saved password and without
// asking: after a new account beside another one, after an overwrite with a changed
// password, and for a new user whose profile had to be made first. Each needs the local
// provider and the thunderbird package; each takes one or two starts of Thunderbird.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <set>
#include <sstream>
#include <string>

#include "platform/text/text.h"
#include "stores/account_replacement.h"
#include "stores/store_results.h"
#include "stores/thunderbird/thunderbird_account_manager.h"
#include "stores/thunderbird/thunderbird_accounts.h"
#include "stores/thunderbird/thunderbird_install.h"
#include "stores/thunderbird/thunderbird_prefs.h"
#include "stores/thunderbird/thunderbird_profile.h"
#include "stores/thunderbird/thunderbird_profile_creation.h"
#include "tests/support/local_provider.h"
#include "tests/support/real_thunderbird.h"
#include "tests/support/temp_folder.h"

namespace stores::thunderbird {

// An account in a failure message.
inline void PrintTo(const ThunderbirdAccount& a, std::ostream* out) {
    *out << a.accountKey << "/" << a.serverKey << "/" << a.identityKey << "/" << a.smtpKey << " \""
         << a.name << "\" " << a.userName << "@" << a.hostname << ":" << a.port
         << (a.leaveOnServer ? " leave" : "") << " <" << a.email << "> \"" << a.fullName
         << "\" via " << a.smtpHostname;
}

}  // namespace stores::thunderbird

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using stores::thunderbird::IncomingType;
using stores::thunderbird::ThunderbirdAccount;
using stores::thunderbird::ThunderbirdAccountValues;
using stores::thunderbird::ThunderbirdPrefs;
using testing_support::RealThunderbird;

// The default profile of the user of `home`: Thunderbird's own folder in it, as the
// installed Thunderbird names its default.
thunderbird::ProfileLookup DefaultProfile(const fs::path& home) {
    return thunderbird::FindDefaultProfile(home, thunderbird::FindInstalledThunderbird()->hash);
}

// The one place that writes an account into the user's Thunderbird: the wizard's store, in
// the order of the wizard's calls, on the default profile of `home` (made first when the
// user has none). `overwriteName` names the account that takes the values; empty adds a new
// account (or overwrites the one named by the address, as the wizard does).
testing::AssertionResult WriteAccount(const fs::path& home, const ThunderbirdAccountValues& values,
                                      const std::string& password,
                                      const std::string& overwriteName) {
    CThunderbirdAccountManager store({home, thunderbird::FindInstalledThunderbird()});
    if (store.Open() != STORE_OK) {
        return testing::AssertionFailure() << platform::ToUtf8(store.FailureText());
    }
    NewAccountSettings settings;
    settings.email = platform::FromUtf8(values.email);
    settings.accountName =
        overwriteName.empty() ? settings.email : platform::FromUtf8(overwriteName);
    settings.displayName = platform::FromUtf8(values.fullName);
    settings.popServer = platform::FromUtf8(values.incomingHost);
    settings.smtpServer = platform::FromUtf8(values.smtpHost);
    settings.userName = platform::FromUtf8(values.userName);
    settings.password = platform::FromUtf8(password);
    settings.smtpAuth = 1;
    settings.leaveOnServer = values.leaveOnServer ? 1 : 0;
    std::vector<std::u16string> replaced;
    if (!overwriteName.empty()) replaced.push_back(settings.accountName);
    const int created = ReplaceAccounts(store, {replaced, settings, false, false});
    if (created != STORE_OK) {
        return testing::AssertionFailure()
               << "result " << created << ": " << platform::ToUtf8(store.FailureText());
    }
    if (!store.PasswordNote().empty()) {
        return testing::AssertionFailure() << platform::ToUtf8(store.PasswordNote());
    }
    return testing::AssertionSuccess();
}

// Dovecot's password of one customer changed for a test, and restored when it ends. Dovecot
// reads its passwd-file again when the file changes.
class ChangedDovecotPassword {
  public:
    ChangedDovecotPassword(const std::string& user, const std::string& password)
        : file_(LocalProviderDir() / "dovecot/passwd"), original_(ReadFile(file_)) {
        const std::string prefix = user + ":";
        std::string changed;
        std::istringstream lines(original_);
        for (std::string line; std::getline(lines, line);) {
            changed += line.rfind(prefix, 0) == 0 ? prefix + "{PLAIN}" + password + "::::::" : line;
            changed += "\n";
        }
        EXPECT_NE(original_, changed) << user << " is not in " << file_;
        Replace(changed);
    }
    ~ChangedDovecotPassword() { Replace(original_); }

  private:
    void Replace(const std::string& text) const {
        const fs::path temporary = file_.string() + ".new";
        WriteFile(temporary, text);
        ::chmod(temporary.c_str(), 0644);
        fs::rename(temporary, file_);
    }

    fs::path file_;
    std::string original_;
};

// The accounts of the profile's prefs.js as it is now.
std::vector<ThunderbirdAccount> AccountsIn(const fs::path& profile) {
    ThunderbirdPrefs prefs;
    const auto error = prefs.Load(profile / "prefs.js");
    EXPECT_FALSE(error) << error->Message();
    return stores::thunderbird::ListThunderbirdAccounts(prefs);
}

ThunderbirdAccountValues Customer(std::string email, std::string login, std::string pop,
                                  std::string smtp) {
    ThunderbirdAccountValues values;
    values.email = std::move(email);
    values.fullName = "山田 太郎";
    values.type = IncomingType::kPop3;
    values.incomingHost = std::move(pop);
    values.incomingPort = 110;
    values.userName = std::move(login);
    values.leaveOnServer = true;
    values.smtpHost = std::move(smtp);
    values.smtpPort = 587;
    return values;
}

// Another provider's account as Thunderbird wrote it, which Thunderbird does not check at
// start-up, with Local Folders.
const std::string kOtherAccountLines =
    "user_pref(\"mail.account.account1.identities\", \"id1\");\n"
    "user_pref(\"mail.account.account1.server\", \"server1\");\n"
    "user_pref(\"mail.identity.id1.fullName\", \"鈴木 一郎\");\n"
    "user_pref(\"mail.identity.id1.smtpServer\", \"smtp1\");\n"
    "user_pref(\"mail.identity.id1.useremail\", \"ichiro@example.net\");\n"
    "user_pref(\"mail.identity.id1.valid\", true);\n"
    "user_pref(\"mail.server.server1.check_new_mail\", false);\n"
    "user_pref(\"mail.server.server1.directory-rel\", \"[ProfD]Mail/pop.example.net\");\n"
    "user_pref(\"mail.server.server1.hostname\", \"pop.example.net\");\n"
    "user_pref(\"mail.server.server1.login_at_startup\", false);\n"
    "user_pref(\"mail.server.server1.name\", \"ichiro@example.net\");\n"
    "user_pref(\"mail.server.server1.type\", \"pop3\");\n"
    "user_pref(\"mail.server.server1.userName\", \"ichiro\");\n"
    "user_pref(\"mail.smtpserver.smtp1.hostname\", \"smtp.example.net\");\n"
    "user_pref(\"mail.smtpserver.smtp1.username\", \"ichiro\");\n";
const std::string kOtherProfile =
    "// Mozilla User Preferences\n"
    "\n"
    "user_pref(\"mail.account.account2.server\", \"server2\");\n"
    "user_pref(\"mail.account.lastKey\", 2);\n"
    "user_pref(\"mail.accountmanager.accounts\", \"account1,account2\");\n"
    "user_pref(\"mail.accountmanager.defaultaccount\", \"account1\");\n"
    "user_pref(\"mail.accountmanager.localfoldersserver\", \"server2\");\n" +
    kOtherAccountLines +
    "user_pref(\"mail.server.server2.directory-rel\", \"[ProfD]Mail/Local Folders\");\n"
    "user_pref(\"mail.server.server2.hostname\", \"Local Folders\");\n"
    "user_pref(\"mail.server.server2.name\", \"Local Folders\");\n"
    "user_pref(\"mail.server.server2.type\", \"none\");\n"
    "user_pref(\"mail.server.server2.userName\", \"nobody\");\n"
    "user_pref(\"mail.smtp.defaultserver\", \"smtp1\");\n"
    "user_pref(\"mail.smtpservers\", \"smtp1\");\n";
const std::string kOtherInbox =
    "From - Mon Dec 07 09:00:00 2026\n"
    "From: shop@example.net\n"
    "To: ichiro@example.net\n"
    "Subject: kept\n"
    "\n"
    "This message stays where it is.\n";

class ThunderbirdRealLogin : public testing::Test {
  protected:
    void SetUp() override {
        SKIP_WITHOUT_LOCAL_PROVIDER();
        if (!RealThunderbird::Installed() || !thunderbird::FindInstalledThunderbird()) {
            GTEST_SKIP() << "needs Debian's thunderbird package";
        }
    }

    // Starts Thunderbird on the home (on `profile` when given), and expects Dovecot to log
    // the user's login before the deadline; Thunderbird is stopped again.
    void ExpectLogin(const std::string& user, std::optional<fs::path> profile) {
        RealThunderbird thunderbird(home_.Path(), std::move(profile));
        const testing_support::ThunderbirdLoginResult result = thunderbird.RunUntilLogin(user);
        EXPECT_TRUE(result.LoggedIn()) << thunderbird.Report(result);
    }

    TempFolder home_;
};

TEST_F(ThunderbirdRealLogin, NewPop3AccountBesideAnotherAccount) {
    const thunderbird::ProfileLookup made = thunderbird::CreateDefaultProfile(
        home_ / ".thunderbird", thunderbird::FindInstalledThunderbird()->hash);
    ASSERT_TRUE(made.profile) << made.error;
    const fs::path profile = made.profile->folder;
    WriteFile(profile / "prefs.js", kOtherProfile);
    fs::create_directories(profile / "Mail/pop.example.net");
    WriteFile(profile / "Mail/pop.example.net/Inbox", kOtherInbox);
    const std::vector<ThunderbirdAccount> before = AccountsIn(profile);
    ASSERT_EQ(1u, before.size());

    ASSERT_TRUE(WriteAccount(
        home_.Path(),
        Customer("taro@tk.kelnet.test", "taro", "pop.tk.kelnet.test", "smtp.tk.kelnet.test"),
        "Taro-2026", ""));
    // The other account's lines stand as they stood, one after the other.
    const std::string written = ReadFile(profile / "prefs.js");
    EXPECT_NE(std::string::npos, written.find(kOtherAccountLines)) << written;

    ExpectLogin("taro", profile);

    // Thunderbird wrote prefs.js anew when it ended: the other account is still the same.
    const std::vector<ThunderbirdAccount> after = AccountsIn(profile);
    ASSERT_EQ(2u, after.size());
    EXPECT_EQ(before[0], after[0]);
    EXPECT_EQ("taro@tk.kelnet.test", after[1].email);
    EXPECT_EQ(kOtherInbox, ReadFile(profile / "Mail/pop.example.net/Inbox"));
}

TEST_F(ThunderbirdRealLogin, OverwriteWithAChangedPassword) {
    const ThunderbirdAccountValues jiro =
        Customer("jiro@kelmail.example", "jiro", "pop.kelmail.example", "smtp.kelmail.example");
    ASSERT_TRUE(WriteAccount(home_.Path(), jiro, "Jiro-2026", ""));
    const fs::path profile = DefaultProfile(home_.Path()).profile->folder;
    ExpectLogin("jiro", profile);
    ASSERT_FALSE(HasFailure());

    // The provider changed the password; the customer's account takes the new one.
    ChangedDovecotPassword changed("jiro", "Jiro-changed-2027");
    const std::vector<ThunderbirdAccount> accounts = AccountsIn(profile);
    ASSERT_EQ(1u, accounts.size());
    ASSERT_TRUE(WriteAccount(home_.Path(), jiro, "Jiro-changed-2027", accounts[0].name));

    ExpectLogin("jiro", profile);
    EXPECT_EQ(accounts, AccountsIn(profile));
}

TEST_F(ThunderbirdRealLogin, NewUserWithoutAProfile) {
    ASSERT_FALSE(fs::exists(home_ / ".thunderbird"));
    ASSERT_TRUE(WriteAccount(home_.Path(),
                             Customer("hanako@biz.kelnet.test", "hanako@biz.kelnet.test",
                                      "mail.biz.kelnet.test", "smtp.biz.kelnet.test"),
                             "Hanako-2026", ""));
    const thunderbird::ProfileLookup made = DefaultProfile(home_.Path());
    ASSERT_TRUE(made.profile) << made.error;

    // Started as the customer starts it: Thunderbird finds the profile by itself.
    ExpectLogin("hanako@biz.kelnet.test", std::nullopt);

    // Thunderbird made no profile of its own beside it.
    std::set<fs::path> folders;
    for (const auto& entry : fs::directory_iterator(home_ / ".thunderbird")) {
        if (entry.path().filename().string().find(".default") != std::string::npos)
            folders.insert(entry.path());
    }
    EXPECT_EQ(std::set<fs::path>{made.profile->folder}, folders);
    EXPECT_EQ(made.profile->folder, DefaultProfile(home_.Path()).profile->folder);
}

}  // namespace
