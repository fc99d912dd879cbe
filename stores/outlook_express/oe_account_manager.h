#pragma once
// The account store of Outlook Express and Windows Mail, through the mail programs' account
// manager (standins/windows_mail/accounts/mail_account_manager.h). It keeps no accounts of its own,
// so every operation works on the mail program's current accounts, and it finds an account by its
// name as the account manager compares names: without regard to case. Text goes to the
// account manager as oe_account_text.h converts it.

#include <string>
#include <string_view>

#include "platform/base/hresult.h"
#include "stores/account_manager.h"

namespace platform {
class IImnAccount;
class IImnAccountManager;
}  // namespace platform

class COEAccountManager final : public CAccountManager {
  public:
    // Connects to the account manager at once.
    COEAccountManager();
    ~COEAccountManager() override;
    COEAccountManager(const COEAccountManager&) = delete;
    COEAccountManager& operator=(const COEAccountManager&) = delete;

    int CreateAccount(const NewAccountSettings& settings, bool makeDefault) override;
    // A plain POP3 account named "old" + accountName on the POP3 server "old" + popServer,
    // whatever incomingProtocol and useSsl say; never made the default.
    int CreateOldAccount(const NewAccountSettings& settings, bool makeDefault) override;
    int EnumAccounts(CSmtpAccountList& list) override;
    int UpdateSmtpSettings(std::u16string_view name, std::u16string_view host, int port) override;
    void SetDefaultAccount(std::u16string_view name) override;
    bool AccountExists(std::u16string_view name) override;
    int DeleteAccount(std::u16string_view name) override;
    int Open() override;
    void Close() override;
    // The key is the account's name.
    int SetEmailAddress(std::u16string_view key, std::u16string_view address) override;
    void DeleteProfile() override {}
    int CheckSettings(const NewAccountSettings& settings, bool withOldAccount) override;
    // The account manager's changes between these reach the hive in one write.
    int BeginChanges() override;
    int EndChanges(bool keep) override;

    // Why the last EnumAccounts failed, naming the file and the line where the account
    // manager's storage is damaged; empty after one that did not fail.
    const std::u16string& ListingFailure() const { return listingFailure_; }

  private:
    bool Connect();
    // S_OK with the account, E_ACCOUNT_NOT_FOUND, or why the account manager failed.
    platform::HRESULT FindByName(std::u16string_view name, platform::IImnAccount** account);
    // STORE_OK, STORE_NO_SUCH_ACCOUNT or STORE_FAILED.
    int MakeDefault(std::u16string_view name);

    platform::IImnAccountManager* manager_ = nullptr;
    std::u16string listingFailure_;
};
