#pragma once
// The accounts of a Linux mail program as its store lists them, and the marks with which
// DeleteAccount turns the next CreateAccount into an overwrite in place: the first account
// marked takes the new settings under its own key (its folders and its place in the
// program's list stay); accounts marked after it are taken out of the list when that
// happens. Marked accounts are no longer listed, found or marked again.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "stores/smtp_account.h"

namespace stores {

// One account as the program keeps it, in UTF-8; `key` is the store's own name for it
// (a section, a UID, an account key).
struct LinuxAccountRecord {
    std::string key;
    std::string name;  // as the program shows the account
    std::string address;
    std::string fullName;
    std::string host;  // incoming
    std::string user;
    std::string smtpHost;
    bool keepOnServer = false;
};

class AccountMarks {
  public:
    void Mark(const std::string& key) { keys_.push_back(key); }
    bool IsMarked(std::string_view key) const;
    // The account that the next CreateAccount overwrites; nothing without a mark.
    std::optional<std::string> First() const;
    // The accounts marked after the first, in the order they were marked.
    std::vector<std::string> Further() const;
    void Clear() { keys_.clear(); }

  private:
    std::vector<std::string> keys_;
};

// The listed account of that name: the first one not marked.
std::optional<LinuxAccountRecord> FindListed(const std::vector<LinuxAccountRecord>& accounts,
                                             const AccountMarks& marks, std::u16string_view name);

// Appends a record of each account not marked to `list` (no password: the list has no use
// for it); the number appended.
std::size_t AppendListed(const std::vector<LinuxAccountRecord>& accounts, const AccountMarks& marks,
                         CSmtpAccountList& list);

}  // namespace stores
