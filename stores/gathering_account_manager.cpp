#include "stores/gathering_account_manager.h"

#include <utility>

int GatheringAccountManager::BeginChanges() {
    if (!open_) return STORE_FAILED;
    gathering_ = true;
    passwordNote_.clear();
    return STORE_OK;
}

int GatheringAccountManager::EndChanges(bool keep) {
    if (!open_) return STORE_FAILED;
    gathering_ = false;
    if (!keep) {
        Drop();
        return STORE_OK;
    }
    return SaveUnlessGathering();
}

int GatheringAccountManager::SaveUnlessGathering() {
    if (gathering_) return STORE_OK;
    const int saved = Save();
    // An account saved that could not be made the default is saved all the same.
    if (saved != STORE_OK && saved != STORE_NOT_MADE_DEFAULT) Drop();
    return saved;
}

int GatheringAccountManager::Fail(std::u16string why) {
    failure_ = std::move(why);
    return STORE_FAILED;
}
