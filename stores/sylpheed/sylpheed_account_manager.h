#pragma once
// Sylpheed's accounts behind the account store interface: ~/.sylpheed-2.0/accountrc, with
// the password in its account's section in plain text, as Sylpheed itself keeps it (the
// file is the user's alone, 0600). Sylpheed runs while it listens on its socket
// "sylpheed-<uid>" in the temporary folder ($TMPDIR, else /tmp), one per user.

#include <filesystem>

#include "stores/sylpheed/sylpheed_family_account_manager.h"

class CSylpheedAccountManager : public SylpheedFamilyAccountManager {
  public:
    explicit CSylpheedAccountManager(SylpheedStoreLocation location);
};

// Where Sylpheed keeps the files of the user of that home, and its socket for this process's
// user and temporary folder.
SylpheedStoreLocation SylpheedLocation(const std::filesystem::path& home);
