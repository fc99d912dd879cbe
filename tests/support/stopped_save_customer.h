#pragma once
// The customer whose account the save children of the stopped-save tests write, and whose
// account the tests then look for: kill@tk.kelnet.test with the password "pw-kill".

#include "stores/new_account_settings.h"

namespace testing_support {

inline NewAccountSettings StoppedSaveCustomer() {
    NewAccountSettings settings;
    settings.accountName = u"kill@tk.kelnet.test";
    settings.email = u"kill@tk.kelnet.test";
    settings.displayName = u"途中 停止";
    settings.popServer = u"pop.tk.kelnet.test";
    settings.smtpServer = u"smtp.tk.kelnet.test";
    settings.userName = u"kill";
    settings.password = u"pw-kill";
    return settings;
}

}  // namespace testing_support
