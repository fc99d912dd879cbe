// Saves one new account into the Thunderbird profile of a home folder, as the wizard does,
// and ends: for the tests that stop a save in its middle. Its exit status is 0 when the
// account was saved.
//
//   kelmora-test-thunderbird-save HOME

#include <cstdio>

#include "stores/new_account_settings.h"
#include "stores/store_results.h"
#include "stores/thunderbird/thunderbird_account_manager.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s HOME\n", argv[0]);
        return 2;
    }
    // Debian's installation, whether or not it is there: a home without a profile gets one.
    CThunderbirdAccountManager store(ThunderbirdStoreLocation{
        argv[1], thunderbird::ThunderbirdInstallation{"/usr/lib/thunderbird", "FDC34C9F024745EB"}});
    if (store.Open() != STORE_OK) return 3;
    NewAccountSettings settings;
    settings.accountName = u"kill@tk.kelnet.test";
    settings.email = u"kill@tk.kelnet.test";
    settings.displayName = u"途中 停止";
    settings.popServer = u"pop.tk.kelnet.test";
    settings.smtpServer = u"smtp.tk.kelnet.test";
    settings.userName = u"kill";
    settings.password = u"pw-kill";
    store.BeginChanges();
    const int created = store.CreateAccount(settings, true);
    const int saved = store.EndChanges(created == STORE_OK);
    return created == STORE_OK && saved == STORE_OK ? 0 : 4;
}
