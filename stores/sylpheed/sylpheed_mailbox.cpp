#include "stores/sylpheed/sylpheed_mailbox.h"

#include <glib.h>

#include "platform/files/atomic_file.h"
#include "platform/files/private_folder.h"

namespace stores::sylpheed {

namespace {

constexpr const char* kMailboxPath = "Mail";

// The mailbox's special folders: their type in folderlist.xml and their folder's name.
struct SpecialFolder {
    const char* type;
    const char* name;
};
constexpr SpecialFolder kFolders[] = {{"inbox", "inbox"}, {"outbox", "sent"}, {"queue", "queue"},
                                      {"draft", "draft"}, {"trash", "trash"}, {"junk", "junk"}};

std::string Escaped(const char* format, const char* a, const char* b, const char* c) {
    gchar* text = g_markup_printf_escaped(format, a, b, c);
    std::string result = text;
    g_free(text);
    return result;
}

}  // namespace

std::string MailboxFolderList(const std::string& mailboxPath) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<folderlist>\n";
    xml += Escaped("    <folder type=\"mh\" name=\"%s\" path=\"%s\"%s>\n", "Mailbox",
                   mailboxPath.c_str(), "");
    for (const SpecialFolder& folder : kFolders) {
        xml += Escaped("        <folderitem type=\"%s\" name=\"%s\" path=\"%s\" />\n", folder.type,
                       folder.name, folder.name);
    }
    xml += "    </folder>\n</folderlist>\n";
    return xml;
}

bool CreateMailbox(const std::filesystem::path& home, const std::filesystem::path& folderList,
                   std::string& error) {
    for (const SpecialFolder& folder : kFolders) {
        const std::filesystem::path path = home / kMailboxPath / folder.name;
        if (!platform::CreatePrivateFolder(path)) {
            error = path.string();
            return false;
        }
    }
    return platform::ReplaceFileContent(folderList, MailboxFolderList(kMailboxPath), 0600, error);
}

}  // namespace stores::sylpheed
