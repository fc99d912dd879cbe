#pragma once
// The account properties of the mail programs' account manager (mail_account_manager.h).
// A property tag holds the property's number in its upper 16 bits and its value type in the
// lower 16 bits. Text and password properties go through GetPropSz / SetPropSz, numbers and
// booleans through GetPropDw / SetPropDw.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

inline constexpr std::uint32_t TYPE_DWORD = 1001;
inline constexpr std::uint32_t TYPE_STRING = 1008;
inline constexpr std::uint32_t TYPE_BOOL = 1013;
inline constexpr std::uint32_t TYPE_PASS = 1014;

inline constexpr std::uint32_t AP_ACCOUNT_NAME = 0x123503F0;
inline constexpr std::uint32_t AP_RAS_CONNECTION_TYPE = 0x123903E9;
inline constexpr std::uint32_t AP_IMAP_SERVER = 0x129803F0;
inline constexpr std::uint32_t AP_IMAP_USERNAME = 0x129903F0;
inline constexpr std::uint32_t AP_IMAP_PASSWORD = 0x129A03F6;
inline constexpr std::uint32_t AP_IMAP_PORT = 0x129D03E9;
inline constexpr std::uint32_t AP_IMAP_SSL = 0x129E03F5;
inline constexpr std::uint32_t AP_POP3_SERVER = 0x13C403F0;
inline constexpr std::uint32_t AP_POP3_USERNAME = 0x13C503F0;
inline constexpr std::uint32_t AP_POP3_PASSWORD = 0x13C603F6;
inline constexpr std::uint32_t AP_POP3_PORT = 0x13C903E9;
inline constexpr std::uint32_t AP_POP3_SSL = 0x13CA03F5;
inline constexpr std::uint32_t AP_POP3_LEAVE_ON_SERVER = 0x13CC03F5;
inline constexpr std::uint32_t AP_SMTP_SERVER = 0x142803F0;
inline constexpr std::uint32_t AP_SMTP_USE_SICILY = 0x142C03E9;
inline constexpr std::uint32_t AP_SMTP_PORT = 0x142D03E9;
inline constexpr std::uint32_t AP_SMTP_SSL = 0x142E03F5;
inline constexpr std::uint32_t AP_SMTP_DISPLAY_NAME = 0x143003F0;
inline constexpr std::uint32_t AP_SMTP_EMAIL_ADDRESS = 0x143203F0;

// Values of AP_RAS_CONNECTION_TYPE and AP_SMTP_USE_SICILY.
inline constexpr std::uint32_t CONNECTION_TYPE_INETSETTINGS = 3;
inline constexpr std::uint32_t SMTP_AUTH_USE_POP3ORIMAP_SETTINGS = 2;

constexpr std::uint32_t PropertyType(std::uint32_t tag) { return tag & 0xFFFF; }
constexpr bool IsTextProperty(std::uint32_t tag) {
    return PropertyType(tag) == TYPE_STRING || PropertyType(tag) == TYPE_PASS;
}
constexpr bool IsNumberProperty(std::uint32_t tag) {
    return PropertyType(tag) == TYPE_DWORD || PropertyType(tag) == TYPE_BOOL;
}

// The registry value that holds the property in an account's key, "POP3 Server" for
// AP_POP3_SERVER; nothing for a property the account manager does not know.
std::optional<std::u16string_view> PropertyValueName(std::uint32_t tag);

// The UTF-16 text of a text property's value given in code page 932; nothing for bytes that
// are not code page 932 or hold a NUL, which a C string cannot carry.
std::optional<std::u16string> PropertyText(std::string_view codePage932);

}  // namespace platform
