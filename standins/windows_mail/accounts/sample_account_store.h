#pragma once
// Stores of many accounts for measurements and tests: the accounts are written as the mail
// programs' account manager keeps them (mail_account_keys.h), in one save of the hive, so
// that even a hundred thousand take seconds and not hours.
//
// Account i (from 0) is named "account i", with the address "user<i>@tk.kelnet.test", the
// display name "Name i", the POP3 user "user<i>", the password "pw<i>", the servers
// "pop.tk.kelnet.test" and "smtp.tk.kelnet.test", and mail left on the server for odd i.

#include <cstddef>

namespace platform {

// Replaces the accounts of the current hive (RegistryHive::Current()) by `count` sample
// accounts; the hive's error code (win32_errors.h).
long WriteSampleAccounts(std::size_t count);

}  // namespace platform
