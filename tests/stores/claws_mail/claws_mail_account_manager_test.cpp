// Claws Mail's store as the wizard uses it, on real homes: accountrc as Sylpheed's store
// writes it (sylpheed_account_manager_test.cpp) with the keys Claws Mail adds, clawsrc's salt,
// and passwordstorerc, whose values are decrypted here with the openssl command (PBKDF2 and
// AES-256-CBC), independently of the store's own GnuTLS code.

#include "stores/claws_mail/claws_mail_account_manager.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>

#include <string>

#include "platform/text/text.h"
#include "stores/account_replacement.h"
#include "stores/claws_mail/claws_password_cipher.h"
#include "stores/store_results.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using platform::ToUtf8;

// Salt written into clawsrc by the tests that seed a home, and handed to the openssl checks so
// that they derive the same key as the store must.
constexpr const char* kSalt =
    "q83vEjRWeJCrze8SNFZ4kKvN7xI0VniQq83vEjRWeJCrze8SNFZ4kKvN7xI0VniQq83vEjRWeJCrze8SNFZ4kA==";

// Runs a shell command through popen and returns all it printed on standard output. If popen
// fails, the result is empty, and the comparison that uses it then fails.
std::string CommandOutput(const std::string& command) {
    std::string out;
    // Reading in 4096-byte chunks until fread returns 0 takes output of any length. Appending by
    // count also keeps any NUL bytes the command prints.
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t read = 0;
        while ((read = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0) out.append(buffer, read);
        ::pclose(pipe);
    }
    return out;
}

// Decodes base64 with GLib and writes each byte as two lowercase hex digits, the form openssl's
// hexsalt option takes. A 64-byte value gives 128 characters, which is how the first test checks
// the length of the salt.
std::string Hex(const std::string& base64) {
    gsize size = 0;
    guchar* bytes = g_base64_decode(base64.c_str(), &size);
    std::string hex;
    for (gsize i = 0; i < size; ++i) {
        char two[3];
        // Three chars: the two digits and snprintf's terminating NUL.
        std::snprintf(two, sizeof(two), "%02x", bytes[i]);
        hex += two;
    }
    g_free(bytes);
    return hex;
}

// What the openssl command makes of a stored value: the key by PBKDF2-HMAC-SHA1 of
// "passkey0", AES-256-CBC decrypted under a zero IV, the first block dropped, up to the NUL.
std::string OpensslDecrypted(const std::string& stored, const std::string& salt) {
    // A stored value reads "{AES-256-CBC,rounds}base64". The round count is the text between the
    // comma and the closing brace, so "{AES-256-CBC,50000}..." gives "50000".
    const std::size_t close = stored.find('}');
    const std::string rounds = stored.substr(stored.find(',') + 1, close - stored.find(',') - 1);
    // openssl kdf prints the key as colon-separated hex ending in a newline. tr strips both, so -K
    // receives one 64-digit string for the 32-byte key.
    std::string key = CommandOutput(
        "openssl kdf -keylen 32 -kdfopt digest:SHA1 -kdfopt pass:passkey0 "
        "-kdfopt hexsalt:" +
        Hex(salt) + " -kdfopt iter:" + rounds + " PBKDF2 | tr -d ':\\n'");
    // printf %s adds no newline or escape to the base64. -A reads it as a single line, and -nopad
    // keeps the NUL padding so that the search below finds the end.
    const std::string plain = CommandOutput(
        "printf %s '" + stored.substr(close + 1) +
        "' | openssl enc -d -aes-256-cbc -nopad -base64 -A -iv 00000000000000000000000000000000 "
        "-K " +
        key);
    // Output of one block or less cannot hold a password. Returning the size in parentheses
    // matches no expected password and shows what came back.
    if (plain.size() <= 16) return "(" + std::to_string(plain.size()) + " bytes)";
    // In CBC only the first block depends on the IV. Dropping those 16 random bytes leaves the
    // rest correct under a zero IV, whatever IV the writer used.
    const std::string rest = plain.substr(16);
    // The password is padded with NUL bytes, so it ends at the first NUL. The UTF-8 bytes of
    // "Sakura-秘密-2026" all come before it.
    return rest.substr(0, rest.find('\0'));
}

// A POP3 account with SMTP authentication. The Japanese display name and password show whether
// UTF-8 survives into accountrc and through the cipher.
NewAccountSettings Sakura() {
    NewAccountSettings s;
    s.accountName = s.email = u"sakura@tk.kelnet.test";
    s.displayName = u"佐藤 さくら";
    s.popServer = u"pop.tk.kelnet.test";
    s.smtpServer = u"smtp.tk.kelnet.test";
    s.userName = u"sakura";
    s.password = u"Sakura-秘密-2026";
    s.smtpAuth = 1;
    return s;
}

// Masks with 07777 so that setuid, setgid or sticky bits would also fail the 0600 and 0700 checks.
// Returns -1 when stat fails.
int Mode(const fs::path& path) {
    struct stat facts {};
    if (::stat(path.c_str(), &facts) != 0) return -1;
    return static_cast<int>(facts.st_mode & 07777);
}

// The value of the line beginning with `start` in the text.
std::string LineValue(const std::string& text, const std::string& start) {
    // Only matches that follow a newline count, so a key cannot be matched in the middle of
    // another line. A line at the very start of the text is never found, which is why the tests
    // look only at keys below a header.
    const std::size_t at = text.find("\n" + start);
    if (at == std::string::npos) return {};
    const std::size_t from = at + 1 + start.size();
    // If no newline follows, find gives npos and substr takes the rest of the text.
    return text.substr(from, text.find('\n', from) - from);
}

// Each test gets a new temporary home. The fixture does not create the .claws-mail settings
// folder.
class ClawsMailStore : public testing::Test {
  protected:
    fs::path Settings() const { return home_ / ".claws-mail"; }
    SylpheedStoreLocation Location() const {
        return {home_.Path(), Settings(), home_ / "claws-socket"};
    }

    TempFolder home_;
};

// In an empty home, Open and one replacement must create accountrc, folderlist.xml, clawsrc with a
// new salt, and passwordstorerc.
TEST_F(ClawsMailStore, ANeverStartedClawsMailGetsASaltAndThePasswordEncryptedAsItDoes) {
    CClawsMailAccountManager store(Location());
    ASSERT_EQ(STORE_OK, store.Open());
    ASSERT_EQ(STORE_OK, ReplaceAccounts(store, {{}, Sakura(), true, false}));
    // The password was stored, so there is no note for the finish screen.
    EXPECT_EQ(u"", store.PasswordNote());

    const std::string accountrc = ReadFile(Settings() / "accountrc");
    // The password goes only to passwordstorerc, never into accountrc.
    EXPECT_EQ(std::string::npos, accountrc.find("\npassword=")) << accountrc;
    EXPECT_NE(std::string::npos, accountrc.find("\nssl_certs_auto_accept=1\n")) << accountrc;
    EXPECT_NE(std::string::npos, accountrc.find("\nprotocol=0\n")) << accountrc;
    EXPECT_TRUE(fs::exists(Settings() / "folderlist.xml"));
    const std::string clawsrc = ReadFile(Settings() / "clawsrc");
    // Position 0: clawsrc begins with the [Common] header, and the salt is its first key.
    EXPECT_EQ(0u, clawsrc.find("[Common]\nmaster_passphrase_salt=")) << clawsrc;
    const std::string salt = LineValue(clawsrc, "master_passphrase_salt=");
    // 128 hex digits means the generated salt decodes to 64 bytes.
    EXPECT_EQ(128u, Hex(salt).size()) << salt;
    EXPECT_EQ("50000", LineValue(clawsrc, "master_passphrase_pbkdf2_rounds="));
    const std::string passwords = ReadFile(Settings() / "passwordstorerc");
    EXPECT_EQ(0u, passwords.find("[config_version:4]\n\n[account:1]\nrecv {AES-256-CBC,50000}"))
        << passwords;
    const std::string recv = LineValue(passwords, "recv ");
    // 16 random bytes and the password padded to 128: 144 bytes, 192 characters of base64.
    EXPECT_EQ(std::string("{AES-256-CBC,50000}").size() + 192, recv.size()) << recv;
    // The receive and send lines each hold the password, and each is decrypted on its own by
    // openssl.
    EXPECT_EQ("Sakura-秘密-2026", OpensslDecrypted(recv, salt));
    EXPECT_EQ("Sakura-秘密-2026", OpensslDecrypted(LineValue(passwords, "send "), salt));
    // Every written file must be 0600 and the settings folder 0700.
    for (const char* file : {"accountrc", "clawsrc", "passwordstorerc", "folderlist.xml"}) {
        EXPECT_EQ(0600, Mode(Settings() / file)) << file;
    }
    EXPECT_EQ(0700, Mode(Settings()));
}

// A home that Claws Mail has already used. clawsrc must stay byte for byte, the other account's
// password line must stay, and the new account takes the next number.
TEST_F(ClawsMailStore, TheSaltAndTheOtherPasswordsOfARunClawsMailStay) {
    fs::create_directories(Settings());
    const std::string clawsrc = std::string("[Common]\nuse_master_passphrase=0\n") +
                                "master_passphrase_salt=" + kSalt +
                                "\nmaster_passphrase_pbkdf2_rounds=1000\nenable_aspell=0\n";
    WriteFile(Settings() / "clawsrc", clawsrc);
    // The test only needs this line to stay as it is, so its value need not decrypt.
    const std::string other = "[account:3]\nrecv {AES-256-CBC,2000}kept\n";
    WriteFile(Settings() / "passwordstorerc", "[config_version:4]\n\n" + other);
    WriteFile(Settings() / "accountrc",
              "[Account: 3]\naccount_name=jiro\naddress=jiro@kelmail.example\nprotocol=3\n");
    WriteFile(Settings() / "folderlist.xml", "<folderlist />\n");
    CClawsMailAccountManager store(Location());
    ASSERT_EQ(STORE_OK, store.Open());
    CSmtpAccountList list;
    ASSERT_EQ(STORE_OK, store.EnumAccounts(list));
    ASSERT_EQ(1u, list.size());  // IMAP is 3, as in Sylpheed
    NewAccountSettings settings = Sakura();
    settings.incomingProtocol = INCOMING_IMAP;
    settings.imapServer = u"imap.tk.kelnet.test";
    settings.incomingStartTls = 1;
    ASSERT_EQ(STORE_OK, ReplaceAccounts(store, {{}, settings, true, false}));

    // Byte for byte, including use_master_passphrase=0, the 1000 rounds and the unrelated key.
    EXPECT_EQ(clawsrc, ReadFile(Settings() / "clawsrc"));
    const std::string passwords = ReadFile(Settings() / "passwordstorerc");
    // The new section follows account 3 directly, with the existing text kept ahead of it.
    EXPECT_EQ(0u, passwords.find("[config_version:4]\n\n" + other + "[account:4]\nrecv "))
        << passwords;
    // LineValue cut the "{AES-256-CBC,1000}" prefix off with the start. insert puts it back so
    // that the rounds can be read. This shows the store used the existing salt and 1000 rounds,
    // not 50000.
    EXPECT_EQ("Sakura-秘密-2026",
              OpensslDecrypted(
                  LineValue(passwords, "recv {AES-256-CBC,1000}").insert(0, "{AES-256-CBC,1000}"),
                  kSalt));
    const std::string accountrc = ReadFile(Settings() / "accountrc");
    // Account 4, one more than the existing account 3.
    EXPECT_NE(std::string::npos, accountrc.find("[Account: 4]\n")) << accountrc;
    EXPECT_NE(std::string::npos,
              accountrc.find("\nprotocol=3\nreceive_server=imap.tk.kelnet.test\n"))
        << accountrc;
    // STARTTLS on the plain IMAP port, the outgoing server plain.
    for (const char* line : {"\nimap_port=143\n", "\nssl_imap=2\n", "\nssl_smtp=0\n"}) {
        EXPECT_NE(std::string::npos, accountrc.find(line)) << line << "\n" << accountrc;
    }
}

// When clawsrc turns the primary passphrase on, the account is written without its password. No
// passwordstorerc appears, clawsrc is unchanged, and the note asks the user to type the password
// once.
TEST_F(ClawsMailStore, WithAPrimaryPassphraseTheAccountIsSavedWithoutThePassword) {
    fs::create_directories(Settings());
    const std::string clawsrc = std::string("[Common]\nuse_master_passphrase=1\n") +
                                "master_passphrase_salt=" + kSalt + "\n";
    WriteFile(Settings() / "clawsrc", clawsrc);
    CClawsMailAccountManager store(Location());
    ASSERT_EQ(STORE_OK, store.Open());
    ASSERT_EQ(STORE_OK, ReplaceAccounts(store, {{}, Sakura(), true, false}));
    EXPECT_EQ(
        u"Claws Mail の起動時に一度だけパスワードを入力してください（パスワードは保存されて"
        u"いません）。",
        store.PasswordNote());
    EXPECT_FALSE(fs::exists(Settings() / "passwordstorerc"));
    EXPECT_EQ(clawsrc, ReadFile(Settings() / "clawsrc"));
    // The user name is still written, so only the password has to be typed.
    EXPECT_NE(std::string::npos, ReadFile(Settings() / "accountrc").find("\nuser_id=sakura\n"));
}

// The other direction: a value the openssl command encrypted as Claws Mail does.
TEST(ClawsPasswordCipher, ReadsAValueMadeByOpenssl) {
    // Same key derivation as OpensslDecrypted, with 1000 rounds and the fixed salt.
    const std::string key = CommandOutput(
        "openssl kdf -keylen 32 -kdfopt digest:SHA1 -kdfopt pass:passkey0 -kdfopt hexsalt:" +
        Hex(kSalt) + " -kdfopt iter:1000 PBKDF2 | tr -d ':\\n'");
    // 16 bytes of anything, the password, NUL bytes to 128.
    const std::string encrypted = CommandOutput(
        "{ printf 'ABCDEFGHIJKLMNOP'; printf 'pass word'; head -c 119 /dev/zero; } | openssl "
        "enc -aes-256-cbc -nopad -base64 -A -iv 0f0e0d0c0b0a09080706050403020100 -K " +
        key);
    // 16 bytes + 9 for "pass word" + 119 NULs = 144, nine whole blocks as -nopad needs. The IV is
    // not zero, so this passes only if the decrypter discards the first block.
    EXPECT_EQ(std::optional<std::string>("pass word"),
              stores::claws_mail::DecryptClawsPassword("{AES-256-CBC,1000}" + encrypted, kSalt));
    // A value too short to hold the prefix block and the padded password gives nullopt.
    EXPECT_EQ(std::nullopt,
              stores::claws_mail::DecryptClawsPassword("{AES-256-CBC,1000}short", kSalt));
    // Without the brace prefix no cipher is named, and the result is nullopt.
    EXPECT_EQ(std::nullopt, stores::claws_mail::DecryptClawsPassword("plain", kSalt));
}

}  // namespace
