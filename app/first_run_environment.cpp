#include "app/first_run_environment.h"

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/files/atomic_file.h"
#include "platform/files/windows_environment.h"
#include "standins/installer/mail_program_standins.h"
#include "stores/new_account_settings.h"
#include "stores/outlook_express/oe_account_manager.h"
#include "stores/store_results.h"

namespace {

// One sample's values; each becomes a NewAccountSettings that also gets the fixed password and
// SMTP authentication turned on.
struct SampleAccount {
    const char16_t* name;
    const char16_t* email;
    const char16_t* displayName;
    const char16_t* popServer;
    const char16_t* smtpServer;
    const char16_t* userName;
    int leaveOnServer;
};

const SampleAccount kSamples[] = {
    {u"hanako@tk.kelnet.test", u"hanako@tk.kelnet.test", u"山田 花子", u"pop.tk.kelnet.test",
     u"smtp.tk.kelnet.test", u"hanako", 1},
    {u"仕事用", u"h.yamada@kelmail.example", u"Hanako Yamada", u"pop.kelmail.example",
     u"smtp.kelmail.example", u"h.yamada", 0},
    {u"旧プロバイダ", u"hanako@old-isp.example", u"山田 花子", u"mail.old-isp.example",
     u"mail.old-isp.example", u"hanako", 0},
};

void AddSampleAccounts() {
    COEAccountManager store;
    CSmtpAccountList existing;
    // Samples go only into an empty store: any other listing result, a failed one included, adds
    // nothing, so a second run never duplicates accounts.
    if (store.EnumAccounts(existing) != STORE_EMPTY) return;
    bool first = true;
    for (const SampleAccount& sample : kSamples) {
        NewAccountSettings settings;
        settings.accountName = sample.name;
        settings.email = sample.email;
        settings.displayName = sample.displayName;
        settings.popServer = sample.popServer;
        settings.smtpServer = sample.smtpServer;
        settings.userName = sample.userName;
        settings.password = u"sample";
        settings.smtpAuth = 1;
        settings.leaveOnServer = sample.leaveOnServer;
        store.CreateAccount(settings, first);
        first = false;
    }
}

}  // namespace

void PrepareDefaultEnvironment() {
    const char* chosen = std::getenv("KELMORA_WINDOWS_ENV");
    // A variable set to an empty string counts as unset.
    if (chosen && *chosen) return;
    const platform::WindowsEnvironment& environment = platform::WindowsEnvironment::Current();
    platform::InstallMailProgramStandIns(environment);
    platform::InstallOutlookStandIn(environment);
    const std::filesystem::path marker = environment.Root() / "sample-accounts-added";
    std::error_code error;
    // With an error code, exists does not throw and returns false when the check fails, so the
    // samples are tried again; the empty-store check then keeps them from doubling.
    if (std::filesystem::exists(marker, error)) return;
    AddSampleAccounts();
    std::string ignored;
    // Written even when some samples were not created. Its result is ignored, so a failed write
    // only means the next start repeats the check above.
    platform::ReplaceFileContent(marker,
                                 "The sample accounts were added once; remove this file to add "
                                 "them again to an empty store.\n",
                                 0600, ignored);
}
