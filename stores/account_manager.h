#pragma once
// The interface over the mail programs' account stores.
// FIXME: the store operations arrive with the Outlook Express / Windows Mail store.

class CAccountManager {
  public:
    virtual ~CAccountManager() = default;
};
