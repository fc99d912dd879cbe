// Throwaway stand-in for the Thunderbird store, so that the programs that name it link until
// the store itself is merged. It stores nothing and fails every operation. Drop this file
// with the merge of the real stores/thunderbird/thunderbird_account_manager.cpp.

#include "stores/thunderbird/thunderbird_account_manager.h"

CThunderbirdAccountManager::CThunderbirdAccountManager(ThunderbirdStoreLocation) {}
CThunderbirdAccountManager::~CThunderbirdAccountManager() = default;

int CThunderbirdAccountManager::Open() { return STORE_FAILED; }
void CThunderbirdAccountManager::Close() {}
int CThunderbirdAccountManager::EnumAccounts(CSmtpAccountList&) { return STORE_FAILED; }
bool CThunderbirdAccountManager::AccountExists(std::u16string_view) { return false; }
int CThunderbirdAccountManager::DeleteAccount(std::u16string_view) { return STORE_FAILED; }
int CThunderbirdAccountManager::CreateAccount(const NewAccountSettings&, bool) {
    return STORE_FAILED;
}
int CThunderbirdAccountManager::CreateOldAccount(const NewAccountSettings&, bool) {
    return STORE_FAILED;
}
int CThunderbirdAccountManager::UpdateSmtpSettings(std::u16string_view, std::u16string_view, int) {
    return STORE_FAILED;
}
void CThunderbirdAccountManager::SetDefaultAccount(std::u16string_view) {}
int CThunderbirdAccountManager::SetEmailAddress(std::u16string_view, std::u16string_view) {
    return STORE_FAILED;
}
int CThunderbirdAccountManager::CheckSettings(const NewAccountSettings&, bool) {
    return STORE_FAILED;
}
int CThunderbirdAccountManager::BeginChanges() { return STORE_FAILED; }
int CThunderbirdAccountManager::EndChanges(bool) { return STORE_FAILED; }
std::u16string CThunderbirdAccountManager::FailureText() const { return {}; }
std::u16string CThunderbirdAccountManager::PasswordNote() const { return {}; }
std::filesystem::path CThunderbirdAccountManager::ProfileFolder() const { return {}; }
