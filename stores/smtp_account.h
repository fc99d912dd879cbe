#pragma once
// One existing account of a mail program, as a store (account_manager.h) lists it. The
// caller of EnumAccounts owns the records.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class CSmtpAccount {
  public:
    CSmtpAccount(std::u16string name, std::u16string email, std::uintptr_t accountId)
        : name(std::move(name)), email(std::move(email)), accountId(accountId) {}
    virtual ~CSmtpAccount() = default;

    std::u16string name;        // as the mail program shows it
    std::u16string email;       // sender address
    std::u16string smtpServer;  // outgoing server
    std::u16string popServer;   // incoming server
    std::u16string popUserName;
    std::u16string password;  // as the store returns it
    std::u16string displayName;
    int leaveOnServer = 0;     // nonzero: fetched messages stay on the server
    std::uintptr_t accountId;  // the store's own key of the account, 0 where it has none
};

using CSmtpAccountList = std::vector<std::unique_ptr<CSmtpAccount>>;
