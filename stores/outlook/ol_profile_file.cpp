#include "stores/outlook/ol_profile_file.h"

#include <string>

#include "platform/files/atomic_file.h"
#include "platform/files/windows_paths.h"
#include "platform/text/text.h"
#include "stores/store_results.h"

namespace {

constexpr std::u16string_view kProfileOptions =
    u"DefaultProfile=Yes\nOverwriteProfile=Yes\nModifyDefaultProfileIfPresent=FALSE\n"
    u"BackupProfile=No\n[Service List]\n[Internet Account List]\n";

std::u16string Number(int value) {
    const std::string digits = std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
}

std::u16string LeaveOnServerText(int leaveOnServer) {
    switch (leaveOnServer) {
        case 0:
            return u"0x0";
        case 1:
            return u"0x50001";
        default:
            return u"";
    }
}

struct IncomingAndOutgoing {
    std::u16string incomingHost;
    std::u16string outgoingHost;
    int incomingPort = 0;
    int outgoingPort = 0;
};

IncomingAndOutgoing Servers(const NewAccountSettings& s) {
    const bool imap = s.incomingProtocol == INCOMING_IMAP;
    switch (s.useSsl) {
        case 0:
            return {imap ? s.imapServer : s.popServer, s.smtpServer, imap ? s.imapPort : s.popPort,
                    s.smtpSubmissionPort};
        case 1:
            return {imap ? s.imapServerSecure : s.popServerSecure, s.smtpServerSecure,
                    imap ? s.imapSslPort : s.popSslPort, s.smtpSslPort};
        default:
            return {};
    }
}

std::u16string AccountSection(const NewAccountSettings& s) {
    if (s.incomingProtocol != INCOMING_POP3 && s.incomingProtocol != INCOMING_IMAP) return u"";
    const std::u16string kind = s.incomingProtocol == INCOMING_IMAP ? u"IMAP" : u"POP3";
    const IncomingAndOutgoing servers = Servers(s);
    std::u16string text;
    auto line = [&](std::u16string_view key, std::u16string_view value) {
        text.append(key).append(u"=").append(value).append(u"\n");
    };
    text += u"[Account1]\n";
    line(u"UniqueService", u"No");
    line(u"AccountName", s.accountName);
    line(kind + u"Server", servers.incomingHost);
    line(u"SMTPServer", servers.outgoingHost);
    line(kind + u"UserName", s.userName);
    line(u"EmailAddress", s.email);
    line(kind + u"UseSPA", u"0");
    line(u"DisplayName", s.displayName);
    line(u"ReplyEMailAddress", u"");
    line(u"SMTPUseAuth", Number(s.smtpAuth));
    line(u"SMTPAuthMethod", u"0");
    line(u"ConnectionType", u"0");
    line(u"LeaveOnServer", LeaveOnServerText(s.leaveOnServer));
    line(u"ConnectionOID", u"");
    line(kind + u"Port", Number(servers.incomingPort));
    line(kind + u"UseSSL", Number(s.useSsl));
    line(u"ServerTimeOut", u"60");
    line(u"SMTPPort", Number(servers.outgoingPort));
    line(u"SMTPUseSSL", Number(s.useSsl));
    return text;
}

bool SurvivesCodePage(std::u16string_view value) {
    return platform::FromAnsiCodePage(platform::ToAnsiCodePage(value)) == value;
}

bool StorableValue(std::u16string_view value) {
    for (const char16_t c : value) {
        if (c < 0x20 || c == 0x7F) return false;
    }
    return SurvivesCodePage(value);
}

}  // namespace

std::u16string ProfileFileText(const NewAccountSettings& settings,
                               std::u16string_view profileName) {
    const std::u16string account = AccountSection(settings);
    std::u16string text = u"[General]\nCustom=1\nProfileName=";
    text.append(profileName).append(u"\n");
    if (settings.incomingProtocol == INCOMING_POP3) {
        text.append(kProfileOptions).append(u"Account1=I_Mail\n");
    } else if (settings.incomingProtocol == INCOMING_IMAP) {
        text.append(kProfileOptions).append(u"Account1=IMAP_I_Mail\n");
    }
    return text + account + kProfileMappingBlock;
}

bool ProfileValuesStorable(const NewAccountSettings& settings, std::u16string_view profileName) {
    const IncomingAndOutgoing servers = Servers(settings);
    for (std::u16string_view value :
         {profileName, std::u16string_view(settings.accountName),
          std::u16string_view(servers.incomingHost), std::u16string_view(servers.outgoingHost),
          std::u16string_view(settings.userName), std::u16string_view(settings.email),
          std::u16string_view(settings.displayName)}) {
        if (!StorableValue(value)) return false;
    }
    return true;
}

bool ProfileFileBytes(std::u16string_view text, std::string& bytes) {
    if (!SurvivesCodePage(text)) return false;
    const std::string converted = platform::ToAnsiCodePage(text);
    bytes.clear();
    bytes.reserve(converted.size() + converted.size() / 16);
    for (const char c : converted) {
        // Code page 932 never uses the line feed's byte inside a double-byte character.
        if (c == '\n') bytes += '\r';
        bytes += c;
    }
    return true;
}

int SaveProfileFile(std::u16string_view text, std::u16string_view folder, std::u16string& path) {
    std::string bytes;
    if (!ProfileFileBytes(text, bytes)) return STORE_UNSTORABLE_SETTINGS;
    path = std::u16string(folder) + kProfileFileName;
    const std::filesystem::path file = platform::HostPath(path);
    if (file.empty()) return STORE_FAILED;
    std::string error;
    return platform::ReplaceFileContent(file, bytes, 0600, error) ? STORE_OK : STORE_FAILED;
}
