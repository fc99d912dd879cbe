// Thunderbird's saved passwords, written into real profile folders and read back with NSS's
// own tools (pwdecrypt, certutil from libnss3-tools).

#include "stores/thunderbird/thunderbird_logins.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <regex>

#include "tests/support/nss_tools.h"
#include "tests/support/temp_folder.h"

namespace {

using Json = nlohmann::ordered_json;
using testing_support::SetPrimaryPassword;

// Takes the base64 text of a JSON string value from logins.json and decrypts it with NSS's
// pwdecrypt tool against the profile's key database, so each check reads the secret back without
// going through the code under test.
std::string Pwdecrypt(const std::filesystem::path& folder, const Json& base64) {
    return testing_support::Pwdecrypt(folder, base64.get<std::string>());
}

// The files in the folder (and below) whose bytes hold the text.
std::vector<std::string> FilesHolding(const std::filesystem::path& folder,
                                      const std::string& text) {
    std::vector<std::string> found;
    // Reads every regular file below the folder whole, NSS's databases included, and collects only
    // file names. The tests expect an empty list, meaning the plaintext appears in no file's
    // bytes.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file() && ReadFile(entry.path()).find(text) != std::string::npos) {
            found.push_back(entry.path().filename());
        }
    }
    return found;
}

// The stat struct starts zeroed. Masking with 07777 keeps the permission bits plus setuid, setgid
// and sticky, so a comparison with 0600 fails if any other bit is set.
unsigned ModeOf(const std::filesystem::path& file) {
    struct stat info {};
    ::stat(file.c_str(), &info);
    return info.st_mode & 07777;
}

// One account's pair of logins, the POP3 server's first and the SMTP server's second. The tests
// expect them in that order in logins.json, with ids 1 and 2.
std::vector<ThunderbirdLogin> AccountLogins(const std::string& user, const std::string& password) {
    return {{Pop3LoginOrigin("pop.example.jp"), user, password},
            {SmtpLoginOrigin("smtp.example.jp"), user, password}};
}

// ASCII followed by multibyte UTF-8, so the byte search in FilesHolding would find the plaintext
// in any file that holds it.
constexpr char kPassword[] = "pw-秘密のパスワード";

}  // namespace

TEST(ThunderbirdLogins, NewProfileGetsTheIncomingAndOutgoingServersLogins) {
    TempFolder profile;
    const auto outcome = SaveThunderbirdLogins(profile.Path(), AccountLogins("taro", kPassword));
    ASSERT_EQ(outcome.result, LoginsSaveResult::Saved) << outcome.error;

    const Json data = Json::parse(ReadFile(profile / "logins.json"));
    // The two logins took ids 1 and 2, so the next free id is 3.
    EXPECT_EQ(data["nextId"], 3);
    EXPECT_EQ(data["version"], 3);
    EXPECT_EQ(data["potentiallyVulnerablePasswords"], Json::array());
    EXPECT_EQ(data["dismissedBreachAlertsByLoginGUID"], Json::object());
    ASSERT_EQ(data["logins"].size(), 2u);
    const char* hosts[] = {"mailbox://pop.example.jp", "smtp://smtp.example.jp"};
    // A lowercase-hex version 4 UUID in braces: the third group must start with 4 and the fourth
    // with 8, 9, a or b.
    const std::regex guid(
        "\\{[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}\\}");
    for (int i = 0; i < 2; ++i) {
        const Json& entry = data["logins"][i];
        SCOPED_TRACE(hosts[i]);
        EXPECT_EQ(entry["id"], i + 1);
        EXPECT_EQ(entry["hostname"], hosts[i]);
        EXPECT_EQ(entry["httpRealm"], hosts[i]);
        EXPECT_EQ(entry["formSubmitURL"], nullptr);
        EXPECT_EQ(entry["usernameField"], "");
        EXPECT_EQ(entry["passwordField"], "");
        EXPECT_EQ(entry["encType"], 1);
        EXPECT_EQ(entry["timesUsed"], 1);
        EXPECT_TRUE(std::regex_match(entry["guid"].get<std::string>(), guid)) << entry["guid"];
        // The clock is read after the save, in milliseconds since the epoch. timeCreated must fall
        // within the minute before that reading and never after it.
        const std::int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::system_clock::now().time_since_epoch())
                                     .count();
        EXPECT_GT(entry["timeCreated"].get<std::int64_t>(), now - 60'000);
        EXPECT_LE(entry["timeCreated"].get<std::int64_t>(), now);
        EXPECT_EQ(entry["timeLastUsed"], entry["timeCreated"]);
        EXPECT_EQ(entry["timePasswordChanged"], entry["timeCreated"]);
        EXPECT_EQ(Pwdecrypt(profile.Path(), entry["encryptedUsername"]), "taro");
        EXPECT_EQ(Pwdecrypt(profile.Path(), entry["encryptedPassword"]), kPassword);
    }
    // Each login gets its own guid, even when both are made in one save.
    EXPECT_NE(data["logins"][0]["guid"], data["logins"][1]["guid"]);

    EXPECT_EQ(ModeOf(profile / "logins.json"), 0600u);
    // NSS makes its databases the user's alone, whatever the umask.
    EXPECT_EQ(ModeOf(profile / "key4.db"), 0600u);
    EXPECT_EQ(ModeOf(profile / "cert9.db"), 0600u);
    EXPECT_FALSE(std::filesystem::exists(profile / "logins.json.tmp"));
    // After a whole save, neither logins.json nor the NSS databases hold the password in plain
    // bytes.
    EXPECT_EQ(FilesHolding(profile.Path(), kPassword), std::vector<std::string>{});
}

class ThunderbirdLoginPasswords : public testing::TestWithParam<const char*> {};

TEST_P(ThunderbirdLoginPasswords, RoundTripThroughTheKeyDatabase) {
    TempFolder profile;
    const std::string password = GetParam();
    const auto outcome = SaveThunderbirdLogins(
        profile.Path(), {{Pop3LoginOrigin("pop.example.jp"), "山田 taro", password}});
    ASSERT_EQ(outcome.result, LoginsSaveResult::Saved) << outcome.error;
    const Json entry = Json::parse(ReadFile(profile / "logins.json"))["logins"][0];
    EXPECT_EQ(Pwdecrypt(profile.Path(), entry["encryptedUsername"]), "山田 taro");
    EXPECT_EQ(Pwdecrypt(profile.Path(), entry["encryptedPassword"]), password);
    // This holds for every parameter, including those whose bytes need JSON escaping.
    EXPECT_EQ(FilesHolding(profile.Path(), password), std::vector<std::string>{});
}

// Cases that stress encoding: full-width and half-width Japanese, a quote and a backslash that
// JSON must escape, leading and trailing spaces, text that is itself JSON, and an emoji outside
// the Basic Multilingual Plane.
INSTANTIATE_TEST_SUITE_P(Odd, ThunderbirdLoginPasswords,
                         testing::Values("日本語のパスワード", "ｶﾀｶﾅ①～㈱髙﨑",
                                         "quote\"back\\slash", " spaces and 'single' ",
                                         "{\"json\":[1]}", "絵文字😀"));

TEST(ThunderbirdLogins, OverwriteReplacesTheLoginAndKeepsEverythingElse) {
    TempFolder profile;
    ASSERT_EQ(SaveThunderbirdLogins(profile.Path(), AccountLogins("taro", "old-password")).result,
              LoginsSaveResult::Saved);
    // The second save names only the POP3 server, so it turns the first entry to hanako and leaves
    // the SMTP entry as taro.
    ASSERT_EQ(SaveThunderbirdLogins(profile.Path(), {{Pop3LoginOrigin("pop.example.jp"), "hanako",
                                                      "hanakos-password"}})
                  .result,
              LoginsSaveResult::Saved);
    // What else a customer's file holds: keys of newer versions, a second copy of taro's
    // entry left by an old version, an entry encrypted under a key this profile lost.
    Json before = Json::parse(ReadFile(profile / "logins.json"));
    // These keys and values are ones the saver would not write itself. The whole-document
    // comparison at the end shows they come through unchanged.
    before["potentiallyVulnerablePasswords"] = Json::array({{{"encryptedPassword", "MDIE"}}});
    before["dismissedBreachAlertsByLoginGUID"] = {{"{b}", {{"timeBreachAlertDismissed", 5}}}};
    before["futureKey"] = "未来";
    // A copy of the first entry with the same hostname and encrypted values, under another guid
    // and id.
    Json stale = before["logins"][0];
    stale["guid"] = "{stale}";
    stale["id"] = 7;
    before["logins"].push_back(stale);
    before["logins"].push_back({{"id", 8},
                                {"hostname", "mailbox://pop.example.jp"},
                                {"encryptedUsername", "MDIEEPgAAAAAAAAAAAAAAAAAAAEwFA=="},
                                {"encryptedPassword", "MDIEEPgAAAAAAAAAAAAAAAAAAAEwFA=="},
                                {"encType", 1}});
    // nextId is set past the highest id, 8. The login added at the end must therefore take 9 and
    // leave nextId at 10.
    before["nextId"] = 9;
    WriteFile(profile / "logins.json", before.dump(2));

    const auto outcome = SaveThunderbirdLogins(profile.Path(), AccountLogins("taro", kPassword));
    ASSERT_EQ(outcome.result, LoginsSaveResult::Saved) << outcome.error;

    const Json after = Json::parse(ReadFile(profile / "logins.json"));
    // Expected is the hand-edited file, patched with only the fields a change of password may
    // alter per entry. Comparing whole documents then catches any other changed key, value or
    // order.
    Json expected = before;
    const Json& pop = after["logins"][0];
    const Json& smtp = after["logins"][1];
    for (int i : {0, 1}) {
        const Json& entry = after["logins"][i];
        EXPECT_EQ(Pwdecrypt(profile.Path(), entry["encryptedUsername"]), "taro");
        EXPECT_EQ(Pwdecrypt(profile.Path(), entry["encryptedPassword"]), kPassword);
        // timePasswordChanged may move only forward.
        EXPECT_GE(entry["timePasswordChanged"], before["logins"][i]["timePasswordChanged"]);
        // Only the encrypted values and the times of the change differ.
        Json& kept = expected["logins"][i];
        kept["encryptedUsername"] = entry["encryptedUsername"];
        kept["encryptedPassword"] = entry["encryptedPassword"];
        kept["timeLastUsed"] = entry["timeLastUsed"];
        kept["timePasswordChanged"] = entry["timePasswordChanged"];
    }
    // Updating a login keeps its guid and its id.
    EXPECT_EQ(pop["guid"], before["logins"][0]["guid"]);
    EXPECT_EQ(smtp["id"], 2);
    expected["logins"].erase(3);  // the stale copy
    EXPECT_EQ(after, expected);
    EXPECT_EQ(Pwdecrypt(profile.Path(), after["logins"][2]["encryptedPassword"]),
              "hanakos-password");
    EXPECT_EQ(FilesHolding(profile.Path(), kPassword), std::vector<std::string>{});

    // A login the file does not hold yet is added with the next id.
    ASSERT_EQ(
        SaveThunderbirdLogins(profile.Path(), {{SmtpLoginOrigin("smtp.example.jp"), "hanako", "x"}})
            .result,
        LoginsSaveResult::Saved);
    const Json added = Json::parse(ReadFile(profile / "logins.json"));
    ASSERT_EQ(added["logins"].size(), 5u);
    EXPECT_EQ(added["logins"][4]["id"], 9);
    EXPECT_EQ(added["nextId"], 10);
}

TEST(ThunderbirdLogins, PrimaryPasswordOnTheKeyDatabaseSavesNothing) {
    TempFolder profile;
    ASSERT_EQ(SaveThunderbirdLogins(profile.Path(), AccountLogins("taro", "old-password")).result,
              LoginsSaveResult::Saved);
    // Puts a primary password on the profile's key database with NSS's tools.
    SetPrimaryPassword(profile.Path(), "primary-パス");
    const std::string before = ReadFile(profile / "logins.json");

    // With the primary password set, the save refuses. Its error names the profile folder, and
    // logins.json stays byte for byte as before.
    const auto outcome = SaveThunderbirdLogins(profile.Path(), AccountLogins("taro", kPassword));
    EXPECT_EQ(outcome.result, LoginsSaveResult::PrimaryPasswordSet);
    EXPECT_NE(outcome.error.find(profile.Path().string()), std::string::npos) << outcome.error;
    EXPECT_EQ(ReadFile(profile / "logins.json"), before);
    EXPECT_EQ(FilesHolding(profile.Path(), kPassword), std::vector<std::string>{});
}

TEST(ThunderbirdLogins, KeyDatabaseNssCannotOpenSavesNothing) {
    TempFolder profile;
    // key4.db is present but holds text, not a database. NSS fails to open it, and the save then
    // creates no logins.json.
    WriteFile(profile / "key4.db", "this is not an SQLite database, but it is in its place\n");
    const auto outcome = SaveThunderbirdLogins(profile.Path(), AccountLogins("taro", kPassword));
    EXPECT_EQ(outcome.result, LoginsSaveResult::KeyDatabaseFailed);
    EXPECT_NE(outcome.error.find(profile.Path().string()), std::string::npos) << outcome.error;
    EXPECT_FALSE(std::filesystem::exists(profile / "logins.json"));
    EXPECT_EQ(FilesHolding(profile.Path(), kPassword), std::vector<std::string>{});
}

// One refused file: a name for test output, the exact bytes written as logins.json, and text that
// must appear in the error.
struct RefusedFile {
    const char* what;
    std::string content;
    const char* reason;
};

// Makes gtest print only the case name, not the content, which for the Huge case is 17 MiB.
void PrintTo(const RefusedFile& c, std::ostream* out) { *out << c.what; }

class ThunderbirdLoginsFileRefused : public testing::TestWithParam<RefusedFile> {};

TEST_P(ThunderbirdLoginsFileRefused, LeftAsItIs) {
    TempFolder profile;
    const std::filesystem::path file = profile / "logins.json";
    WriteFile(file, GetParam().content);

    const auto outcome = SaveThunderbirdLogins(profile.Path(), AccountLogins("taro", kPassword));
    EXPECT_EQ(outcome.result, LoginsSaveResult::LoginsFileRefused);
    // The error starts with the file's path, up to the first ": ".
    EXPECT_EQ(outcome.error.substr(0, outcome.error.find(": ")), file.string());
    EXPECT_NE(outcome.error.find(GetParam().reason), std::string::npos) << outcome.error;
    // Compared with == inside EXPECT_TRUE, so a failure prints no file content.
    EXPECT_TRUE(ReadFile(file) == GetParam().content);
    // Only logins.json may remain. No key database and no temporary file were made for a refused
    // file.
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(profile.Path())) {
        files.push_back(entry.path().filename());
    }
    EXPECT_EQ(files, std::vector<std::string>{"logins.json"});
}

// The Binary case gives its length, 19, explicitly because the literal holds a NUL that would
// otherwise end the string. Huge is 17 MiB of padding, above the 16 MiB limit named in its
// expected reason.
INSTANTIATE_TEST_SUITE_P(
    Cases, ThunderbirdLoginsFileRefused,
    testing::Values(
        RefusedFile{"CutOff", "{\"nextId\":2,\n\"logins\":[\n{\"hostname\":\"mailbox://p",
                    "3 行目が JSON として読めません"},
        RefusedFile{"Empty", "", "1 行目が JSON として読めません"},
        RefusedFile{"Binary", std::string("SQLite format 3\0\x01\x02\xff", 19),
                    "1 行目が JSON として読めません"},
        RefusedFile{"NotUtf8", "{\"logins\":[],\n\"x\":\"\xff\xfe\"}",
                    "2 行目が JSON として読めません"},
        RefusedFile{"Array", "[{\"hostname\":\"mailbox://pop.example.jp\"}]",
                    "JSON のオブジェクトがありません"},
        RefusedFile{"LoginsNotAList", "{\"logins\":{}}", "\"logins\" がリストではありません"},
        RefusedFile{"EntryNotAnObject", "{\"logins\":[\"mailbox://pop.example.jp\"]}",
                    "\"logins\" の 1 番目の項目がオブジェクトではありません"},
        RefusedFile{"EntryWithoutFields",
                    "{\"logins\":[{\"hostname\":\"a\",\"encryptedUsername\":\"b\","
                    "\"encryptedPassword\":\"c\"},{\"hostname\":\"mailbox://pop.example.jp\"}]}",
                    "\"logins\" の 2 番目の項目に文字列の \"encryptedUsername\" がありません"},
        RefusedFile{"HostnameNotText",
                    "{\"logins\":[{\"hostname\":1,\"encryptedUsername\":\"b\","
                    "\"encryptedPassword\":\"c\"}]}",
                    "\"logins\" の 1 番目の項目に文字列の \"hostname\" がありません"},
        RefusedFile{"NumberTooLarge", "{\"logins\":[],\n\"timeCreated\":222252E2646464264}",
                    "JSON として読めない数値があります"},
        RefusedFile{"NextIdNotANumber", "{\"nextId\":\"2\",\"logins\":[]}",
                    "\"nextId\" が整数ではありません"},
        RefusedFile{"Huge",
                    "{\"logins\":[],\"padding\":\"" + std::string(17 * 1024 * 1024, 'a') + "\"}",
                    "16 MiB を超えていて、保存されたパスワードのファイルとしては大きすぎます"}));

TEST(ThunderbirdLogins, FifoOrLinkInTheFilesPlaceIsRefused) {
    TempFolder profile;
    const std::filesystem::path file = profile / "logins.json";
    // A FIFO in the file's place is refused with an exact message, and is_fifo shows it still
    // stands there afterwards.
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    auto outcome = SaveThunderbirdLogins(profile.Path(), AccountLogins("taro", kPassword));
    EXPECT_EQ(outcome.result, LoginsSaveResult::LoginsFileRefused);
    EXPECT_EQ(outcome.error, file.string() + ": 通常のファイルではありません");
    EXPECT_TRUE(std::filesystem::is_fifo(file));

    std::filesystem::remove(file);
    WriteFile(profile / "elsewhere.json", "{\"logins\":[]}");
    // A link to a valid logins file is refused as well. Both the link and its target are left as
    // they were.
    std::filesystem::create_symlink(profile / "elsewhere.json", file);
    outcome = SaveThunderbirdLogins(profile.Path(), AccountLogins("taro", kPassword));
    EXPECT_EQ(outcome.result, LoginsSaveResult::LoginsFileRefused);
    EXPECT_TRUE(std::filesystem::is_symlink(file));
    EXPECT_EQ(ReadFile(profile / "elsewhere.json"), "{\"logins\":[]}");
    // No key4.db exists afterwards, so NSS's database was never created for this refusal.
    EXPECT_FALSE(std::filesystem::exists(profile / "key4.db"));
}

TEST(ThunderbirdLogins, LoginsThunderbirdCouldNotLookUpAreRefusedBeforeAnythingIsWritten) {
    // Each case should be refused: a port in the host, a space in the host, an IPv6 literal, an
    // empty host, an empty user name, and a password that is not valid UTF-8.
    const std::vector<ThunderbirdLogin> cases = {
        {Pop3LoginOrigin("pop.example.jp:110"), "taro", "pw"},
        {Pop3LoginOrigin("pop example.jp"), "taro", "pw"},
        {SmtpLoginOrigin("::1"), "taro", "pw"},
        {SmtpLoginOrigin(""), "taro", "pw"},
        {Pop3LoginOrigin("pop.example.jp"), "", "pw"},
        {Pop3LoginOrigin("pop.example.jp"), "taro", "\xff\xfe"},
    };
    for (const ThunderbirdLogin& login : cases) {
        SCOPED_TRACE(login.origin + " " + login.userName);
        TempFolder profile;
        // A valid IMAP login goes first in each call. The profile staying empty shows the whole
        // batch is checked before anything is written.
        const auto outcome = SaveThunderbirdLogins(
            profile.Path(), {{ImapLoginOrigin("imap.example.jp"), "taro", "pw"}, login});
        EXPECT_EQ(outcome.result, LoginsSaveResult::UnstorableLogin);
        EXPECT_TRUE(std::filesystem::is_empty(profile.Path()));
    }
}
