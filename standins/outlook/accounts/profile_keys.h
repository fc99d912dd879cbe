#pragma once
// Where Outlook keeps its mail profiles in the current user's registry, as the stand-ins
// for Outlook read and write them:
//   <kOutlookProfilesKey>                     value "DefaultProfile" names the default
//     <profile name>\<kMailAccountsKey>\<id>  one key per mail account; <id> is the
//                                             account's id as eight decimal digits
// An account key holds the values below, as REG_SZ or REG_DWORD.

namespace platform {

inline constexpr const char16_t* kOutlookProfilesKey =
    u"Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows Messaging Subsystem\\Profiles";
inline constexpr const char16_t* kMailAccountsKey = u"9375CFF0413111d3B88A00104B2A6676";

inline constexpr const char16_t* kAccountNameValue = u"Account Name";       // REG_SZ
inline constexpr const char16_t* kEmailValue = u"Email";                    // REG_SZ
inline constexpr const char16_t* kDisplayNameValue = u"Display Name";       // REG_SZ
inline constexpr const char16_t* kPop3ServerValue = u"POP3 Server";         // REG_SZ
inline constexpr const char16_t* kImapServerValue = u"IMAP Server";         // REG_SZ
inline constexpr const char16_t* kSmtpServerValue = u"SMTP Server";         // REG_SZ
inline constexpr const char16_t* kUserNameValue = u"User Name";             // REG_SZ
inline constexpr const char16_t* kIncomingPortValue = u"Incoming Port";     // REG_DWORD
inline constexpr const char16_t* kSmtpPortValue = u"SMTP Port";             // REG_DWORD
inline constexpr const char16_t* kSmtpUseAuthValue = u"SMTP Use Auth";      // REG_DWORD
inline constexpr const char16_t* kUseSslValue = u"Use SSL";                 // REG_DWORD
inline constexpr const char16_t* kLeaveOnServerValue = u"Leave on Server";  // REG_DWORD

}  // namespace platform
