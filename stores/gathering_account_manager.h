#pragma once
// What the stores that gather their changes in memory and write them in one save have in
// common: BeginChanges holds the saves back until EndChanges(true) saves everything, and
// EndChanges(false) drops it; without BeginChanges every change is saved at once. A save that
// fails drops what was gathered. Also what failed, and the note on a password not saved.

#include <string>

#include "stores/account_manager.h"
#include "stores/store_results.h"

class GatheringAccountManager : public CAccountManager {
  public:
    int BeginChanges() override;
    int EndChanges(bool keep) override;
    std::u16string FailureText() const override { return failure_; }
    std::u16string PasswordNote() const override { return passwordNote_; }

  protected:
    // Saves what was gathered unless BeginChanges came first; STORE_OK or the save's result.
    int SaveUnlessGathering();
    // Writes everything gathered; STORE_OK, or a failure with failure_ saying why.
    virtual int Save() = 0;
    // Forgets everything gathered and reads the store again as it is.
    virtual void Drop() = 0;
    // Records why and returns STORE_FAILED.
    int Fail(std::u16string why);

    bool open_ = false;
    bool gathering_ = false;
    std::u16string failure_;
    std::u16string passwordNote_;
};
