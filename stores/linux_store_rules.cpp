/*
 * Checks settings and builds stored values alike for every Linux store. AccountValuesOf and
 * CompanionValuesOf turn NewAccountSettings into UTF-8 LinuxAccountValues, choosing the secure or
 * plain servers by useSsl. UnstorableReason runs its checks in a fixed order: empty address, UTF-8
 * round trip and length of every text, control characters, then each host and port that
 * EndpointsOf lists. It returns the first failure's message, built around rules.programName.
 * EndpointsOf lists the same hosts and ports the two value builders write, so with withOldAccount
 * the companion's servers are checked as well.
 */
#include "stores/linux_store_rules.h"

#include <algorithm>
#include <vector>

#include "platform/text/text.h"

namespace stores {

namespace {

using platform::FromUtf8;
using platform::ToUtf8;

constexpr const char16_t* kNoAddress = u"メールアドレスが空です。";
constexpr const char16_t* kControlBefore = u"改行などの制御文字は ";
constexpr const char16_t* kControlAfter = u" の設定に保存できません。";
constexpr const char16_t* kLosesAfter = u" に保存すると変わってしまう文字が含まれています。";
constexpr const char16_t* kBadHostBefore = u"サーバー名「";
constexpr const char16_t* kBadHostMiddle = u"」は ";
constexpr const char16_t* kBadPort = u"ポート番号は 1 から 65535 の間で指定してください。";
constexpr const char16_t* kTooLongAfter = u" の設定に保存するには長すぎる値があります。";

// The companion reads its mail over plain POP3.
constexpr int kOldPop3Port = 110;

// Hosts and ports are checked as separate lists, so their lengths may differ. With the companion
// there are four hosts and three ports, because its fixed POP3 port needs no check.
struct Endpoints {
    std::vector<std::u16string> hosts;
    std::vector<int> ports;
};

Endpoints EndpointsOf(const NewAccountSettings& s, bool withOldAccount) {
    const bool ssl = s.useSsl != 0;
    Endpoints used;
    if (s.incomingProtocol == INCOMING_IMAP) {
        used.hosts.push_back(ssl ? s.imapServerSecure : s.imapServer);
        used.ports.push_back(ssl ? s.imapSslPort : s.imapPort);
    } else {
        used.hosts.push_back(ssl ? s.popServerSecure : s.popServer);
        used.ports.push_back(ssl ? s.popSslPort : s.popPort);
    }
    used.hosts.push_back(ssl ? s.smtpServerSecure : s.smtpServer);
    used.ports.push_back(ssl ? s.smtpSslPort : s.smtpSubmissionPort);
    if (withOldAccount) {
        // This matches CompanionValuesOf: the companion's incoming host is "old" before the plain
        // POP3 server even when IMAP was chosen, and it sends through the plain submission server.
        used.hosts.push_back(u"old" + s.popServer);
        used.hosts.push_back(s.smtpServer);
        used.ports.push_back(s.smtpSubmissionPort);
    }
    return used;
}

}  // namespace

// A text with an unpaired surrogate changes on its way through UTF-8, so the comparison fails.
bool SurvivesUtf8(std::u16string_view text) { return FromUtf8(ToUtf8(text)) == text; }

bool HasControlCharacter(std::u16string_view text) {
    return std::any_of(text.begin(), text.end(), [](char16_t c) { return c < 0x20 || c == 0x7f; });
}

bool IsPlainHostName(std::u16string_view host) {
    // A whole name may have at most 253 characters; each label is limited to 63 below.
    if (host.empty() || host.size() > 253) return false;
    std::size_t label = 0;
    // The loop runs one step past the end, so the last label is closed like one ended by a dot. A
    // leading dot gives label 0 and returns before host[i - 1] is read.
    for (std::size_t i = 0; i <= host.size(); ++i) {
        if (i == host.size() || host[i] == u'.') {
            if (label == 0 || label > 63) return false;
            // host[i - label] is the label's first character, so neither end of a label may be a
            // hyphen. For example, in "a-.b" the label is 2 at the first dot, host[1] is '-', and
            // the result is false.
            if (host[i - 1] == u'-' || host[i - label] == u'-') return false;
            label = 0;
            continue;
        }
        const char16_t c = host[i];
        const bool plain = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
                           (c >= u'0' && c <= u'9') || c == u'-';
        if (!plain) return false;
        ++label;
    }
    return true;
}

bool IsPort(int port) { return port >= 1 && port <= 65535; }

LinuxAccountValues AccountValuesOf(const NewAccountSettings& s) {
    const bool ssl = s.useSsl != 0;
    LinuxAccountValues values;
    values.name = ToUtf8(s.accountName);
    values.address = ToUtf8(s.email);
    values.fullName = ToUtf8(s.displayName);
    values.imap = s.incomingProtocol == INCOMING_IMAP;
    if (values.imap) {
        values.host = ToUtf8(ssl ? s.imapServerSecure : s.imapServer);
        values.port = ssl ? s.imapSslPort : s.imapPort;
    } else {
        values.host = ToUtf8(ssl ? s.popServerSecure : s.popServer);
        values.port = ssl ? s.popSslPort : s.popPort;
    }
    values.user = ToUtf8(s.userName);
    values.ssl = ssl;
    // The STARTTLS flags apply only on plain ports, so they are cleared whenever ssl is set.
    values.incomingStartTls = !ssl && s.incomingStartTls != 0;
    values.outgoingStartTls = !ssl && s.outgoingStartTls != 0;
    values.keepOnServer = s.leaveOnServer != 0;
    values.smtpHost = ToUtf8(ssl ? s.smtpServerSecure : s.smtpServer);
    values.smtpPort = ssl ? s.smtpSslPort : s.smtpSubmissionPort;
    return values;
}

std::u16string CompanionName(const NewAccountSettings& s) { return u"old" + s.accountName; }

LinuxAccountValues CompanionValuesOf(const NewAccountSettings& s) {
    LinuxAccountValues values;
    values.name = ToUtf8(CompanionName(s));
    values.address = ToUtf8(s.email);
    values.fullName = ToUtf8(s.displayName);
    values.imap = false;
    values.host = ToUtf8(u"old" + s.popServer);
    // The port is fixed at kOldPop3Port and ssl is false, whatever the page chose.
    values.port = kOldPop3Port;
    values.user = ToUtf8(s.userName);
    values.ssl = false;
    values.keepOnServer = s.leaveOnServer != 0;
    values.smtpHost = ToUtf8(s.smtpServer);
    values.smtpPort = s.smtpSubmissionPort;
    return values;
}

std::optional<std::u16string> UnstorableReason(const NewAccountSettings& s, bool withOldAccount,
                                               const StorableRules& rules) {
    const std::u16string& program = rules.programName;
    // An empty address is refused before any other check.
    if (s.email.empty()) return kNoAddress;
    // Every text, the password included, must survive UTF-8 and fit maxValueBytes; the first one
    // that fails decides the message.
    const std::u16string* texts[] = {&s.accountName,      &s.email,           &s.displayName,
                                     &s.popServer,        &s.popServerSecure, &s.imapServer,
                                     &s.imapServerSecure, &s.smtpServer,      &s.smtpServerSecure,
                                     &s.userName,         &s.password};
    for (const std::u16string* text : texts) {
        if (!SurvivesUtf8(*text)) return program + kLosesAfter;
        // Length is counted in UTF-8 bytes. For example, 50 three-byte characters make 150 bytes
        // and fail a bound of 128.
        if (rules.maxValueBytes != 0 && ToUtf8(*text).size() > rules.maxValueBytes) {
            return program + kTooLongAfter;
        }
    }
    // A password written into a line may hold no control character; otherwise only a NUL is
    // refused.
    const bool passwordBroken = rules.passwordInLine
                                    ? HasControlCharacter(s.password)
                                    : s.password.find(u'\0') != std::u16string::npos;
    if (passwordBroken) return kControlBefore + program + kControlAfter;
    // Server names are left out of this loop, because IsPlainHostName below holds them to a
    // stricter rule.
    for (const std::u16string* text : {&s.accountName, &s.email, &s.displayName, &s.userName}) {
        if (HasControlCharacter(*text)) return kControlBefore + program + kControlAfter;
    }
    const Endpoints used = EndpointsOf(s, withOldAccount);
    for (const std::u16string& host : used.hosts) {
        if (!IsPlainHostName(host)) {
            return kBadHostBefore + host + kBadHostMiddle + program + kControlAfter;
        }
    }
    for (const int port : used.ports) {
        // Only the ports actually used are checked, so a bad port for the protocol not chosen
        // passes.
        if (!IsPort(port)) return kBadPort;
    }
    return std::nullopt;
}

}  // namespace stores
