/*
 * Helpers over one program's account records and the keys marked for overwrite. AccountMarks keeps
 * its keys in marking order. FindListed and AppendListed skip every record whose key is marked.
 */
#include "stores/linux_account_list.h"

#include <algorithm>
#include <memory>

#include "platform/text/text.h"

namespace stores {

using platform::FromUtf8;

bool AccountMarks::IsMarked(std::string_view key) const {
    return std::find(keys_.begin(), keys_.end(), key) != keys_.end();
}

std::optional<std::string> AccountMarks::First() const {
    if (keys_.empty()) return std::nullopt;
    return keys_.front();
}

std::vector<std::string> AccountMarks::Further() const {
    if (keys_.size() < 2) return {};
    // For marks a, b, c this gives b, c. With fewer than two marks it is empty.
    return {keys_.begin() + 1, keys_.end()};
}

std::optional<LinuxAccountRecord> FindListed(const std::vector<LinuxAccountRecord>& accounts,
                                             const AccountMarks& marks, std::u16string_view name) {
    for (const LinuxAccountRecord& account : accounts) {
        // The name is compared exactly after conversion to UTF-16, and the first unmarked match
        // wins.
        if (!marks.IsMarked(account.key) && FromUtf8(account.name) == name) return account;
    }
    return std::nullopt;
}

std::size_t AppendListed(const std::vector<LinuxAccountRecord>& accounts, const AccountMarks& marks,
                         CSmtpAccountList& list) {
    std::size_t listed = 0;
    for (const LinuxAccountRecord& account : accounts) {
        if (marks.IsMarked(account.key)) continue;
        auto record =
            std::make_unique<CSmtpAccount>(FromUtf8(account.name), FromUtf8(account.address), 0);
        record->displayName = FromUtf8(account.fullName);
        record->popServer = FromUtf8(account.host);
        record->popUserName = FromUtf8(account.user);
        record->smtpServer = FromUtf8(account.smtpHost);
        // A bool maps to 1 or 0. Each text field goes through the same UTF-8 conversion.
        record->leaveOnServer = account.keepOnServer ? 1 : 0;
        list.push_back(std::move(record));
        ++listed;
    }
    // The count covers only the unmarked records appended by this call, not the list's total size.
    return listed;
}

}  // namespace stores
