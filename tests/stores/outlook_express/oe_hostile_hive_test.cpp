// COEAccountManager over hostile files in the hive's place: each is refused with a message
// that names the file and says what is wrong, or read as stated, and none is changed. Each
// case lists the accounts in a child process with a memory limit and a deadline, so that a
// reading that hangs or grows without bound fails the case instead of the whole run.

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>

#include "platform/text/text.h"
#include "stores/store_results.h"
#include "tests/stores/outlook_express/oe_store_test.h"

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kHeader = "Windows Registry Editor Version 5.00\n\n";
constexpr std::string_view kAccounts =
    "[HKEY_CURRENT_USER\\Software\\Microsoft\\Internet Account Manager\\Accounts";

// An account key with the values the account manager lists.
std::string AccountSection(const std::string& id, const std::string& name,
                           const std::string& email) {
    return std::string(kAccounts) + "\\" + id + "]\n" +
           (name.empty() ? "" : "\"Account Name\"=\"" + name + "\"\n") +
           (email.empty() ? "" : "\"SMTP Email Address\"=\"" + email + "\"\n") +
           "\"SMTP Server\"=\"smtp.example.jp\"\n";
}

struct Outcome {
    int result = -1;
    std::size_t listed = 0;
    std::string failure;
    std::string names;  // the listed names, each followed by '|'
};

struct HostileCase {
    const char* what;
    // Puts the hostile file in the hive's place.
    std::function<void(const fs::path& hive)> make;
    int result;
    // What the store's failure says after the hive's path; empty when it lists.
    std::string failure;
    std::string names;
};

void PrintTo(const HostileCase& c, std::ostream* out) { *out << c.what; }

// Text at the hive's path.
std::function<void(const fs::path&)> Text(std::string text) {
    return [text](const fs::path& hive) { WriteFile(hive, text); };
}

// A large text, made when its case runs: every test of the program builds the table.
std::function<void(const fs::path&)> Generated(std::string (*make)()) {
    return [make](const fs::path& hive) { WriteFile(hive, make()); };
}

// A fingerprint of what stands at the path, to see that nothing changed it.
std::string Fingerprint(const fs::path& path) {
    struct stat facts {};
    if (::lstat(path.c_str(), &facts) != 0) return "missing";
    std::string print = std::to_string(facts.st_mode) + ":" + std::to_string(facts.st_size);
    if (S_ISLNK(facts.st_mode)) return print + ":" + fs::read_symlink(path).string();
    if (S_ISREG(facts.st_mode) && facts.st_size < (std::int64_t{1} << 26)) {
        return print + ":" + ReadFile(path);
    }
    return print;
}

class HostileHive : public OEStore, public testing::WithParamInterface<HostileCase> {
  protected:
    // Lists the store's accounts in a child process; nothing when the child did not end
    // by itself (a crash, the memory limit, the deadline).
    std::optional<Outcome> ListInChild() {
        int channel[2];
        if (::pipe(channel) != 0) return std::nullopt;
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(channel[0]);
            // Enough for a hive of 64 MiB read as stated, too little for room made ahead
            // for millions of values that the file only pretends to have.
            // (AddressSanitizer maps terabytes of shadow memory at start, beyond any such
            // limit; in the sanitizer build the limit is left to the normal build.)
#ifndef __SANITIZE_ADDRESS__
            const rlimit memory{std::size_t{512} << 20, std::size_t{512} << 20};
            ::setrlimit(RLIMIT_AS, &memory);
#endif
            ::alarm(120);  // only against a hang
            CSmtpAccountList list;
            const int result = store_.EnumAccounts(list);
            std::string report =
                std::to_string(result) + "\n" + platform::ToUtf8(store_.ListingFailure()) + "\n";
            for (const auto& account : list) report += platform::ToUtf8(account->name) + "|";
            report = std::to_string(list.size()) + "\n" + report;
            for (std::string_view rest = report; !rest.empty();) {
                const ssize_t written = ::write(channel[1], rest.data(), rest.size());
                if (written <= 0) ::_exit(2);
                rest.remove_prefix(written);
            }
            ::_exit(0);
        }
        ::close(channel[1]);
        std::string report;
        char buffer[4096];
        for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) > 0;) {
            report.append(buffer, n);
        }
        ::close(channel[0]);
        int status = 0;
        ::waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
        Outcome outcome;
        const std::size_t first = report.find('\n'), second = report.find('\n', first + 1),
                          third = report.find('\n', second + 1);
        outcome.listed = std::stoul(report.substr(0, first));
        outcome.result = std::stoi(report.substr(first + 1, second - first - 1));
        outcome.failure = report.substr(second + 1, third - second - 1);
        outcome.names = report.substr(third + 1);
        return outcome;
    }
};

TEST_P(HostileHive, IsRefusedWithItsMessageOrReadAsStatedAndLeftUnchanged) {
    const HostileCase& c = GetParam();
    c.make(hive_);
    const std::string before = Fingerprint(hive_);

    const std::optional<Outcome> outcome = ListInChild();
    ASSERT_TRUE(outcome) << "the listing crashed, ran out of memory or hung";
    EXPECT_EQ(outcome->result, c.result);
    if (c.failure.empty()) {
        EXPECT_EQ(outcome->failure, "");
    } else {
        EXPECT_EQ(outcome->failure, hive_.string() + ": " + c.failure);
    }
    EXPECT_EQ(outcome->names, c.names);
    EXPECT_EQ(Fingerprint(hive_), before) << "the file was changed";
}

std::string Deep(std::size_t levels) {
    std::string line = "[HKEY_CURRENT_USER";
    for (std::size_t i = 0; i < levels; ++i) line += "\\k";
    return line + "]\n";
}

// Keys named only by the key below them, each line adding 512 levels of long names.
std::string ManyImpliedKeys() {
    std::string text(kHeader);
    const std::string name(255, 'n');
    for (int line = 0; line < 100; ++line) {
        text += "[HKEY_CURRENT_USER\\" + std::to_string(line);
        for (int level = 1; level < 512; ++level) text += "\\" + name;
        text += "]\n";
    }
    return text;
}

// One key with many values: read in linear time.
std::string ManyValues() {
    std::string text = std::string(kHeader) + AccountSection("00000001", "many", "m@example.jp");
    for (int i = 0; i < 200000; ++i) text += "\"V" + std::to_string(i) + "\"=dword:1\n";
    return text;
}

// One key with one value written over and over, up to nearly 64 MiB: refused at its second
// line, without first making room for millions of values.
std::string OneValueAgainAndAgain() {
    std::string text = std::string(kHeader) + "[HKEY_CURRENT_USER\\Software]\n";
    const std::string_view line = "@=dword:1\n";
    while (text.size() + line.size() < (std::size_t{64} << 20)) text += line;
    return text;
}

const HostileCase kCases[] = {
    {"a key nested 100,000 levels deep",
     Generated([] { return std::string(kHeader) + Deep(100000); }), STORE_FAILED,
     "3 行目: 512 階層より深いキーがあります（ファイルは変更していません）", ""},
    {"a key nested 512 levels deep is fine",
     Text(std::string(kHeader) + Deep(512) + AccountSection("00000001", "ok", "ok@example.jp")),
     STORE_OK, "", "ok|"},
    {"a FIFO", [](const fs::path& hive) { ASSERT_EQ(::mkfifo(hive.c_str(), 0600), 0); },
     STORE_FAILED, "通常のファイルではありません（ファイルは変更していません）", ""},
    {"a link to /dev/zero", [](const fs::path& hive) { fs::create_symlink("/dev/zero", hive); },
     STORE_FAILED, "シンボリックリンクのため読みません（ファイルは変更していません）", ""},
    {"a folder", [](const fs::path& hive) { fs::create_directory(hive); }, STORE_FAILED,
     "通常のファイルではありません（ファイルは変更していません）", ""},
    {"a file of 64 MiB and one byte",
     [](const fs::path& hive) {
         WriteFile(hive, std::string(kHeader));
         fs::resize_file(hive, (std::uintmax_t{64} << 20) + 1);
     },
     STORE_FAILED, "64 MiB を超える大きさです（ファイルは変更していません）", ""},
    {"a file of exactly 64 MiB is fine",
     [](const fs::path& hive) {
         std::string text =
             std::string(kHeader) + AccountSection("00000001", "large", "l@example.jp");
         text.resize(std::size_t{64} << 20, '\n');
         WriteFile(hive, text);
     },
     STORE_OK, "", "large|"},
    {"a key line ending in ]]",
     Text(std::string(kHeader) + std::string(kAccounts) + "\\00000002]]\n"), STORE_FAILED,
     "3 行目: 「]」を含むキー名があります（ファイルは変更していません）", ""},
    {"a NUL in a value's name",
     Text(std::string(kHeader) + AccountSection("00000001", "a", "a@example.jp") +
          "\"Account\\x0000Name\"=\"b\"\n"),
     STORE_FAILED, "7 行目: 値の名前に NUL 文字があります（ファイルは変更していません）", ""},
    {"a NUL in a key's name",
     Text(std::string(kHeader) + std::string(kAccounts) + "\\0000" + std::string(1, '\0') + "1]\n"),
     STORE_FAILED, "3 行目: 制御文字を含むキー名があります（ファイルは変更していません）", ""},
    {"many keys named only by the keys below them", Generated(ManyImpliedKeys), STORE_FAILED,
     "3 行目: 下のキーだけで名前が決まるキーが多すぎます（ファイルは変更していません）", ""},
    {"a key with 200,000 values", Generated(ManyValues), STORE_OK, "", "many|"},
    {"one value millions of times", Generated(OneValueAgainAndAgain), STORE_FAILED,
     "5 行目: キーにすでにある値がもう一度あります（ファイルは変更していません）", ""},
    // The store lists what the account manager has; the wizard leaves such accounts out of
    // its list.
    {"an account without a name and address",
     Text(std::string(kHeader) + AccountSection("00000001", "", "") +
          AccountSection("00000002", "named", "n@example.jp")),
     STORE_OK, "", "|named|"},
};

INSTANTIATE_TEST_SUITE_P(Files, HostileHive, testing::ValuesIn(kCases));

}  // namespace
