#pragma once
// Where the mail programs' account manager keeps its accounts in the current user's hive:
//
//   [HKEY_CURRENT_USER\Software\Microsoft\Internet Account Manager]
//   "Default Mail Account"="00000001"             the id of the default mail account
//   [HKEY_CURRENT_USER\Software\Microsoft\Internet Account Manager\Accounts\00000001]
//   "Account Name"="..."                          one value per property, named as
//   "POP3 Server"="..."                           PropertyValueName names it: text as
//   "POP3 Port"=dword:000003e3                    REG_SZ, numbers and booleans as REG_DWORD
//
// An account's id is the name of its key, eight decimal digits; a new account takes the
// number after the highest in use. Account names are unique without regard to case.

#include <string>
#include <string_view>
#include <vector>

#include "platform/registry/registry_tree.h"

namespace platform {

inline constexpr std::u16string_view kAccountManagerKey =
    u"Software\\Microsoft\\Internet Account Manager";
inline constexpr std::u16string_view kAccountsKey =
    u"Software\\Microsoft\\Internet Account Manager\\Accounts";
inline constexpr std::u16string_view kDefaultMailAccountValue = u"Default Mail Account";

std::u16string AccountKeyPath(std::u16string_view id);
// The last name of an account key's path.
std::u16string AccountId(const RegistryKey& key);
// The accounts' keys in the order of their ids.
std::vector<const RegistryKey*> AccountKeys(const RegistryTree& tree);
std::u16string NewAccountId(const RegistryTree& tree);

// Whether two texts are the same name as the account manager compares names.
bool SameAccountName(std::u16string_view a, std::u16string_view b);
// The account other than `id` whose name is `name`, if any.
const RegistryKey* AccountNamed(const RegistryTree& tree, std::u16string_view name,
                                std::u16string_view id);

}  // namespace platform
