/*
 * Reads a PRF file, decoded from the ANSI code page, into upper-cased sections and keys. It checks
 * that the file names a profile and a POP3 or IMAP first account, then writes that profile inside
 * one registry-hive transaction. WriteProfile removes any old profile tree and creates the single
 * account key, and a callback fills that key from the file's [Account1] keys. The default-profile
 * value is set last. Any failing step abandons the transaction, and ERROR_ALREADY_EXISTS from
 * WriteProfile becomes its own error message.
 */
#include "standins/outlook/profile_import.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <vector>

#include "platform/base/win32_errors.h"
#include "platform/registry/registry.h"
#include "platform/registry/registry_hive.h"
#include "platform/text/text.h"
#include "standins/outlook/accounts/profile_keys.h"

namespace platform {
namespace {

// Section name to its keys and values, names in upper case as Outlook compares them.
using Sections = std::map<std::u16string, std::map<std::u16string, std::u16string>>;

// A later duplicate of a key replaces the earlier one, and a repeated section header merges into
// the same map. A value keeps everything after the first '=' unchanged, so "A=b=c" gives key A the
// value "b=c".
Sections ParseSections(const std::u16string& text) {
    Sections sections;
    std::u16string section;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(u'\n', start);
        if (end == std::u16string::npos) end = text.size();
        std::u16string line = text.substr(start, end - start);
        start = end + 1;
        // Accepts both CRLF and LF line ends.
        if (!line.empty() && line.back() == u'\r') line.pop_back();
        if (line.empty() || line[0] == u';') continue;
        if (line.front() == u'[' && line.back() == u']') {
            section = UpperCaseName(line.substr(1, line.size() - 2));
            sections[section];
            continue;
        }
        const std::size_t equals = line.find(u'=');
        if (equals == std::u16string::npos) continue;
        sections[section][UpperCaseName(line.substr(0, equals))] = line.substr(equals + 1);
    }
    return sections;
}

std::optional<std::u16string> Find(const Sections& sections, const char16_t* section,
                                   const char16_t* key) {
    const auto s = sections.find(UpperCaseName(section));
    if (s == sections.end()) return std::nullopt;
    const auto k = s->second.find(UpperCaseName(key));
    if (k == s->second.end()) return std::nullopt;
    return k->second;
}

// Reads leading decimal digits, or hex digits after 0x or 0X, and stops at the first other
// character. A missing key or a text with no digits gives 0. For example "995" and "0x3E3" both
// give 995, and "25 " gives 25.
std::uint32_t Number(const std::optional<std::u16string>& text) {
    if (!text) return 0;
    std::uint32_t value = 0;
    std::u16string_view digits = *text;
    int base = 10;
    if (digits.starts_with(u"0x") || digits.starts_with(u"0X")) {
        base = 16;
        digits.remove_prefix(2);
    }
    for (const char16_t c : digits) {
        int digit;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (base == 16 && c >= u'a' && c <= u'f')
            digit = c - u'a' + 10;
        else if (base == 16 && c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        else
            break;
        value = value * base + digit;
    }
    return value;
}

bool IsYes(const std::optional<std::u16string>& text) {
    // Accepts Yes or True in any case; a missing key or any other text counts as no.
    return text && (UpperCaseName(*text) == u"YES" || UpperCaseName(*text) == u"TRUE");
}

// Deletes the key with every key below it.
long DeleteTree(HKEY parent, const std::u16string& path) {
    HKEY key = nullptr;
    if (const long opened = RegOpenKeyExW(parent, path, &key)) return opened;
    std::u16string child;
    long result;
    // Always enumerates index 0, because deleting a child shifts the next one down to that index.
    // The loop ends with ERROR_NO_MORE_ITEMS once no children remain.
    while ((result = RegEnumKeyExW(key, 0, &child)) == ERROR_SUCCESS) {
        if ((result = DeleteTree(key, child)) != ERROR_SUCCESS) break;
    }
    RegCloseKey(key);
    // Any enumeration or child-deletion error other than running out of children is passed up, and
    // this key is then left in place.
    if (result != ERROR_NO_MORE_ITEMS) return result;
    return RegDeleteKeyW(parent, path);
}

// Inside the open transaction: replaces the profile at `profileKey` (only when `overwrite`
// allows) by one mail account whose values `fill` sets on the account's key.
long WriteProfile(const std::u16string& profileKey, bool overwrite,
                  const std::function<long(HKEY)>& fill) {
    HKEY existing = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, profileKey, &existing) == ERROR_SUCCESS) {
        RegCloseKey(existing);
        if (!overwrite) return ERROR_ALREADY_EXISTS;
        // The old tree goes first so that accounts of the replaced profile do not survive next to
        // the new one.
        if (const long deleted = DeleteTree(HKEY_CURRENT_USER, profileKey)) return deleted;
    }
    HKEY account = nullptr;
    // The single account gets id 1, written as the eight digits 00000001 that profile_keys.h
    // describes.
    const std::u16string accountKey = profileKey + u'\\' + kMailAccountsKey + u"\\00000001";
    if (const long created = RegCreateKeyExW(HKEY_CURRENT_USER, accountKey, &account)) {
        return created;
    }
    const long filled = fill(account);
    // The key is closed whether or not filling it succeeded; the caller sees the fill result.
    RegCloseKey(account);
    return filled;
}

}  // namespace

bool ImportProfileFile(const std::filesystem::path& file, std::string& error) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = "cannot open the profile file " + file.string();
        return false;
    }
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Only a stream error fails here. An empty file reads as empty text and fails later for
    // lacking a profile name.
    if (in.bad()) {
        error = "cannot read the profile file " + file.string();
        return false;
    }
    const Sections sections = ParseSections(FromAnsiCodePage(bytes));

    const std::optional<std::u16string> profile = Find(sections, u"General", u"ProfileName");
    // One key name below the profiles key: a backslash would reach into another profile,
    // and what the registry refuses in a key name would leave nothing to write.
    if (!profile || profile->find(u'\\') != std::u16string::npos || profile->empty() ||
        KeyPathProblem(*profile)) {
        error = "the profile file names no usable profile ([General] ProfileName)";
        return false;
    }
    const std::optional<std::u16string> kind =
        Find(sections, u"Internet Account List", u"Account1");
    // The account type is compared without regard to case: IMAP_I_Mail selects IMAP and I_Mail
    // selects POP3. Any other type, or no Account1 entry, ends the import.
    const bool imap = kind && UpperCaseName(*kind) == u"IMAP_I_MAIL";
    if (!kind || (!imap && UpperCaseName(*kind) != u"I_MAIL")) {
        error = "the profile file lists no POP3 or IMAP account ([Internet Account List])";
        return false;
    }
    // The protocol prefixes the account's key names. IMAP reads IMAPServer, IMAPUserName, IMAPPort
    // and IMAPUseSSL, and POP3 reads the same names starting with POP3.
    const std::u16string protocol = imap ? u"IMAP" : u"POP3";
    auto account = [&](const std::u16string& key) {
        return Find(sections, u"Account1", key.c_str());
    };
    const std::optional<std::u16string> name = account(u"AccountName");
    if (!name || name->empty()) {
        error = "the profile file's account has no name ([Account1] AccountName)";
        return false;
    }

    const std::u16string profileKey = std::u16string(kOutlookProfilesKey) + u'\\' + *profile;
    const bool overwrite = IsYes(Find(sections, u"General", u"OverwriteProfile"));
    const bool makeDefault = IsYes(Find(sections, u"General", u"DefaultProfile"));
    // The whole profile in one change: removing the old one and writing the new one through
    // the registry's own calls, which refuse what the hive could not hold.
    const std::shared_ptr<RegistryHive> hive = RegistryHive::Current();
    // If the transaction cannot begin, all writing is skipped and the code falls through to the
    // registry error below.
    long saved = hive->BeginTransaction();
    if (saved == ERROR_SUCCESS) {
        saved = WriteProfile(profileKey, overwrite, [&](HKEY key) {
            long result = ERROR_SUCCESS;
            const auto set = [&](const char16_t* value, RegistryValue data) {
                // After the first failure the remaining values are skipped, so result keeps that
                // first error.
                if (result == ERROR_SUCCESS) result = RegSetValueExW(key, value, std::move(data));
            };
            auto text = [&](const char16_t* value, const std::u16string& from) {
                set(value, RegistryValue::String(account(from).value_or(u"")));
            };
            auto number = [&](const char16_t* value, const std::u16string& from) {
                set(value, RegistryValue::Dword(Number(account(from))));
            };
            text(kAccountNameValue, u"AccountName");
            text(kEmailValue, u"EmailAddress");
            text(kDisplayNameValue, u"DisplayName");
            text(imap ? kImapServerValue : kPop3ServerValue, protocol + u"Server");
            text(kSmtpServerValue, u"SMTPServer");
            text(kUserNameValue, protocol + u"UserName");
            number(kIncomingPortValue, protocol + u"Port");
            number(kSmtpPortValue, u"SMTPPort");
            number(kSmtpUseAuthValue, u"SMTPUseAuth");
            number(kUseSslValue, protocol + u"UseSSL");
            // Leave on Server is written only for POP3 accounts.
            if (!imap) number(kLeaveOnServerValue, u"LeaveOnServer");
            return result;
        });
        if (saved == ERROR_SUCCESS && makeDefault) {
            HKEY profiles = nullptr;
            // Creating opens the profiles key, which already exists because the profile was just
            // created below it.
            saved = RegCreateKeyExW(HKEY_CURRENT_USER, kOutlookProfilesKey, &profiles);
            if (saved == ERROR_SUCCESS) {
                saved =
                    RegSetValueExW(profiles, u"DefaultProfile", RegistryValue::String(*profile));
                RegCloseKey(profiles);
            }
        }
        if (saved == ERROR_SUCCESS) {
            saved = hive->CommitTransaction();
        } else {
            // Abandoning also discards the deletion of an old profile, so a failed import leaves
            // the registry as it was.
            hive->AbandonTransaction();
        }
    }
    if (saved == ERROR_ALREADY_EXISTS) {
        error = "a profile of that name exists and the file does not say OverwriteProfile=Yes";
        return false;
    }
    if (saved != ERROR_SUCCESS) {
        error =
            "cannot write the profile into the registry: " + RegistryHive::Current()->LastError();
        return false;
    }
    return true;
}

}  // namespace platform
