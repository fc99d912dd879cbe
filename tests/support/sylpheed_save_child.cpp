// Saves one account into Sylpheed's or Claws Mail's files in a home folder, as the wizard
// does, in place of the accounts named on the command line, and ends: for the tests that stop
// a save in its middle. Its exit status is 0 when the account was saved.
//
//   kelmora-test-sylpheed-save sylpheed|claws-mail HOME [NAME...]

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/text/text.h"
#include "stores/account_replacement.h"
#include "stores/claws_mail/claws_mail_account_manager.h"
#include "stores/new_account_settings.h"
#include "stores/store_results.h"
#include "stores/sylpheed/sylpheed_account_manager.h"
#include "tests/support/stopped_save_customer.h"

int main(int argc, char** argv) {
    const std::string program = argc >= 3 ? argv[1] : "";
    if (program != "sylpheed" && program != "claws-mail") {
        std::fprintf(stderr, "usage: %s sylpheed|claws-mail HOME [NAME...]\n", argv[0]);
        return 2;
    }
    const std::filesystem::path home = argv[2];
    // The socket in the home: no program of the machine's user is taken for one running here.
    std::unique_ptr<SylpheedFamilyAccountManager> store;
    if (program == "sylpheed") {
        store = std::make_unique<CSylpheedAccountManager>(
            SylpheedStoreLocation{home, home / ".sylpheed-2.0", home / "sylpheed-socket"});
    } else {
        store = std::make_unique<CClawsMailAccountManager>(
            SylpheedStoreLocation{home, home / ".claws-mail", home / "claws-socket"});
    }
    if (store->Open() != STORE_OK) return 3;
    const NewAccountSettings settings = testing_support::StoppedSaveCustomer();
    std::vector<std::u16string> deleteNames;
    for (int i = 3; i < argc; ++i) deleteNames.push_back(platform::FromUtf8(argv[i]));
    return ReplaceAccounts(*store, {deleteNames, settings, true, false}) == STORE_OK ? 0 : 4;
}
