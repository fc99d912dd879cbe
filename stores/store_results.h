#pragma once
// The results of the account stores' operations (account_manager.h).

// Done.
inline constexpr int STORE_OK = 0;
// DeleteAccount: the store has no account of that name.
inline constexpr int STORE_NOT_FOUND = 1;
// EnumAccounts: the store holds no account of the kind it lists.
inline constexpr int STORE_EMPTY = 10;
// UpdateSmtpSettings, SetEmailAddress: the store has no account of that name.
inline constexpr int STORE_NO_SUCH_ACCOUNT = 11;
// The mail program's account store is not connected, or refused the operation, or could
// not be read or written; what the operation had not yet saved is not saved.
inline constexpr int STORE_FAILED = 20;
// A value the mail program cannot hold as it is (a host, login, password or address that
// would be cut or would lose characters, a port outside 1 to 65535); nothing was written.
inline constexpr int STORE_UNSTORABLE_SETTINGS = 21;
// CreateAccount: the account is saved, but it could not be made the default.
inline constexpr int STORE_NOT_MADE_DEFAULT = 22;
