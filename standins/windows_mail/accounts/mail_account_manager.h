#pragma once
// A stand-in for the account manager of Outlook Express and Windows Mail, the object behind
// IImnAccountManager, with its accounts (mail_account.h) and listings
// (mail_account_enumerator.h). It keeps the accounts in the current user's registry hive as
// mail_account_keys.h describes and reads the hive anew for every call, so a mail program
// in another process shares them. Text crosses the interface in code page 932.
//
// The objects are counted as COM objects are (com_object.h): one made with new, and each
// one a call hands out, belongs to the caller, who gives it back with Release.

#include <cstdint>
#include <string_view>

#include "platform/base/com_object.h"
#include "platform/base/hresult.h"

namespace platform {

class IImnAccount;
class IImnEnumAccounts;

// The only kind of account this account manager keeps.
inline constexpr std::uint32_t ACCT_MAIL = 1;

// Server types an account has: an IMAP server, a POP3 server, an SMTP server.
inline constexpr std::uint32_t SRV_IMAP = 2;
inline constexpr std::uint32_t SRV_POP3 = 4;
inline constexpr std::uint32_t SRV_SMTP = 8;

class IImnAccountManager : public ComObject {
  public:
    IImnAccountManager() = default;

    // The accounts live in the hive, so there is nothing to set up.
    HRESULT Init();
    // A new account of `type` (ACCT_MAIL), saved by its SaveChanges.
    HRESULT CreateAccountObject(std::uint32_t type, IImnAccount** account);
    // The accounts with a server of a type in `serverTypes`.
    HRESULT Enumerate(std::uint32_t serverTypes, IImnEnumAccounts** accounts);
    // The first account, in the order of the ids, whose text property `tag` is `value`,
    // compared without regard to case; E_ACCOUNT_NOT_FOUND when there is none.
    HRESULT FindAccount(std::uint32_t tag, std::string_view value, IImnAccount** account);
    // The default account of `type`; E_ACCOUNT_NOT_FOUND when none is marked.
    HRESULT GetDefaultAccount(std::uint32_t type, IImnAccount** account);

    // This stand-in's own, beyond the mail programs' interface: the changes that this thread
    // makes through any account object between BeginChanges and EndChanges reach the hive
    // together in one write when EndChanges keeps them (RegistryHive transactions), so the
    // mail program, or the hive after a stop in between, shows all of them or none. Within,
    // every call sees the changes made so far, in the order they were made.
    HRESULT BeginChanges();
    // Saves the changes when `keep`, else drops them; S_OK, or why they were not saved.
    HRESULT EndChanges(bool keep);

  private:
    ~IImnAccountManager() override = default;
};

}  // namespace platform
