#pragma once
// The mailbox that Sylpheed and Claws Mail make at their first start: folderlist.xml in the
// settings folder names an MH mailbox "Mail" in the home with its inbox, sent, queue, draft,
// trash and junk folders. Without folderlist.xml either program opens on its own setup
// instead of the accounts in accountrc; with only the mailbox and not its folders, Sylpheed
// makes them itself but then fetches mail twice at its first start.

#include <filesystem>
#include <string>

namespace stores::sylpheed {

// The text of folderlist.xml for the mailbox folder `mailboxPath` (relative to the home, as
// the programs read it).
std::string MailboxFolderList(const std::string& mailboxPath);

// Makes the mailbox's folders under the home (0700, folders that exist are kept), then
// writes folderlist.xml into the settings folder (0600, atomically). False with `error`
// when anything could not be made.
bool CreateMailbox(const std::filesystem::path& home, const std::filesystem::path& folderList,
                   std::string& error);

}  // namespace stores::sylpheed
