#pragma once
// The Outlook branch of choosing the mail program: Outlook's program file and version, its
// running window, the confirmation before its accounts are replaced, and replacing its
// profile when the account is created.

#include <string>

#include "platform/windows/top_level_windows.h"
#include "stores/account_manager.h"

class CKelmoraDlg;

// The first "<Program Files>\Microsoft Office\Office<n>\Outlook.exe" that exists, n = 12, 11,
// 10, into `path` and n into `version`; without one, `path` stays and `version` is 9.
bool FindOutlookExecutable(std::u16string& path, int& version);

// For EnumWindows: notes the window in `found` when its title contains "- Microsoft
// Outlook", and goes on, so the last such window is the one found.
bool FindOutlookWindowProc(platform::TopLevelWindow window, platform::TopLevelWindow* found);

// Lists Outlook's accounts; when there are any, asks whether they may be deleted, and a
// refusal ends the wizard. Then the page goes to the input screen.
void ListOutlookAccounts(CKelmoraDlg& dialog);

// Replaces Outlook's default profile by one with the settings' account (store_results.h
// codes); on failure, the text for the error screen into `why`.
int ReplaceOutlookProfile(CAccountManager& store, const NewAccountSettings& settings,
                          std::u16string& why);
