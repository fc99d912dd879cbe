// Saves one new account into the Thunderbird profile of a home folder, as the wizard does,
// and ends: for the tests that stop a save in its middle. Its exit status is 0 when the
// account was saved.
//
//   kelmora-test-thunderbird-save HOME

#include <cstdio>

#include "stores/new_account_settings.h"
#include "stores/store_results.h"
#include "stores/thunderbird/thunderbird_account_manager.h"
#include "tests/support/stopped_save_customer.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s HOME\n", argv[0]);
        return 2;
    }
    // Debian's installation, whether or not it is there: a home without a profile gets one.
    CThunderbirdAccountManager store(ThunderbirdStoreLocation{
        argv[1], thunderbird::ThunderbirdInstallation{"/usr/lib/thunderbird", "FDC34C9F024745EB"}});
    if (store.Open() != STORE_OK) return 3;
    const NewAccountSettings settings = testing_support::StoppedSaveCustomer();
    store.BeginChanges();
    const int created = store.CreateAccount(settings, true);
    const int saved = store.EndChanges(created == STORE_OK);
    return created == STORE_OK && saved == STORE_OK ? 0 : 4;
}
