// A test program that saves one account into Evolution's sources of a home, as the wizard's
// 設定する does, so that a test can stop it with SIGKILL in the middle of the save:
//   kelmora-evolution-save <config home> new        a new account taro@example.jp
//   kelmora-evolution-save <config home> overwrite  taro@old-isp.jp overwritten, with its
//                                                   companion
// The passwords go to the Secret Service of the session it runs in. Exit status 0 when saved.

#include <string>

#include "stores/account_replacement.h"
#include "stores/evolution/evolution_account_manager.h"
#include "stores/store_results.h"

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    const std::string what = argv[2];
    CEvolutionAccountManager store(argv[1]);
    if (store.Open() != STORE_OK) return 3;
    AccountReplacement replacement;
    NewAccountSettings& s = replacement.settings;
    s.accountName = s.email = what == "overwrite" ? u"taro@old-isp.jp" : u"taro@example.jp";
    s.displayName = u"山田 太郎";
    s.popServer = u"pop.example.jp";
    s.smtpServer = u"smtp.example.jp";
    s.userName = u"taro";
    s.password = u"Taro-2026";
    replacement.makeDefault = false;
    if (what == "overwrite") {
        replacement.deleteNames = {u"taro@old-isp.jp"};
        replacement.withOldAccount = true;
    }
    return ReplaceAccounts(store, replacement) == STORE_OK ? 0 : 1;
}
