/*
 * Checks that WriteDesktopLauncher writes a desktop entry whose raw lines, file mode and parsed
 * values come out as expected, that it replaces a symbolic link or leftover temporary file in its
 * place without touching what the link points at, and that it refuses bad names, empty commands
 * and a name that is not valid UTF-8. It also checks that UserDesktopFolder finds the desktop
 * folder from user-dirs.dirs the same way xdg-user-dir does. Each written file is read back two
 * ways: LineOf compares the escaped text as stored, while GLib's key file reader and ReadExecArgv
 * undo the escaping. Outside tools run through RunChild, and their checks are skipped when the
 * tool is not on the PATH.
 */
#include "desktop/desktop_launcher.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// exitStatus stays -1 when the child was killed by a signal or could not be spawned at all.
struct ChildResult {
    int exitStatus = -1;
    std::string output;  // stdout and stderr together
};

// Runs a program of the PATH with `env` added to this process's environment; nothing when the
// program is not installed.
std::optional<ChildResult> RunChild(
    const std::vector<std::string>& argv,
    const std::vector<std::pair<std::string, std::string>>& env = {}) {
    // Looking the program up first turns a missing tool into nullopt, so callers can skip its
    // checks instead of reading a spawn error as a failed result.
    gchar* program = g_find_program_in_path(argv.front().c_str());
    if (!program) return std::nullopt;
    g_free(program);
    std::vector<gchar*> args;
    // g_spawn_sync takes non-const strings; they stay owned by argv, which outlives the call, and
    // the array must end with nullptr.
    for (const std::string& arg : argv) args.push_back(const_cast<gchar*>(arg.c_str()));
    args.push_back(nullptr);
    // A copy of this process's environment; TRUE makes each pair in env replace any value already
    // set.
    gchar** envp = g_get_environ();
    for (const auto& [key, value] : env)
        envp = g_environ_setenv(envp, key.c_str(), value.c_str(), TRUE);
    gchar* out = nullptr;
    gchar* err = nullptr;
    gint status = -1;
    GError* error = nullptr;
    const gboolean ran = g_spawn_sync(nullptr, args.data(), envp, G_SPAWN_SEARCH_PATH, nullptr,
                                      nullptr, &out, &err, &status, &error);
    g_strfreev(envp);
    ChildResult result;
    if (ran) {
        result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.output = std::string(out ? out : "") + (err ? err : "");
    } else {
        // On a spawn failure the GError text becomes the output and exitStatus keeps -1.
        result.output = error->message;
        g_error_free(error);
    }
    g_free(out);
    g_free(err);
    return result;
}

// Searching for "\n" + key + "=" matches only a whole key at the start of a line, so "Name" does
// not match "GenericName=", and a key on the very first line (the group header's place) is never
// found. Returns the line without its newline, or empty when absent.
std::string LineOf(const std::string& content, const std::string& key) {
    const std::size_t start = content.find("\n" + key + "=");
    if (start == std::string::npos) return {};
    // With "[Desktop Entry]\nName=Mail\n", start is 15 and the next newline is at 25, so
    // substr(16, 9) gives "Name=Mail". On a last line with no newline, find gives npos and the
    // length wraps to a huge value, so substr takes the rest.
    return content.substr(start + 1, content.find('\n', start + 1) - start - 1);
}

// The command line as the format's reader takes it: the string value unescaped, split by the
// shell's quoting rules, and each "%%" read as "%".
std::vector<std::string> ReadExecArgv(GKeyFile* keyFile) {
    gchar* exec = g_key_file_get_string(keyFile, "Desktop Entry", "Exec", nullptr);
    if (!exec) return {};
    gchar** argv = nullptr;
    std::vector<std::string> result;
    // A command line the shell rules cannot parse gives an empty vector, the same as a missing
    // Exec key.
    if (g_shell_parse_argv(exec, nullptr, &argv, nullptr)) {
        for (gchar** arg = argv; *arg; ++arg) {
            std::string plain;
            for (const char* c = *arg; *c; ++c) {
                plain += *c;
                // Skipping the second '%' collapses each pair once: "100%%" reads as "100%", and
                // "%%%%" as "%%".
                if (c[0] == '%' && c[1] == '%') ++c;
            }
            result.push_back(plain);
        }
        g_strfreev(argv);
    }
    g_free(exec);
    return result;
}

std::string StringOf(GKeyFile* keyFile, const char* key) {
    gchar* value = g_key_file_get_string(keyFile, "Desktop Entry", key, nullptr);
    // "<missing>" tells an absent key apart from an empty value.
    std::string result = value ? value : "<missing>";
    g_free(value);
    return result;
}

TEST(DesktopLauncher, IsValidAndReadsBackToTheExactNamesAndCommandLine) {
    const struct {
        std::string name;
        std::vector<std::string> exec;
        std::string comment;
        // Exec values are escaped twice: arguments with spaces or special characters are
        // double-quoted with a backslash before ", $, ` and \, each % becomes %%, and then every
        // backslash is doubled as in any string value. So /opt/a\b/thunderbird is stored as
        // "/opt/a\\\\b/thunderbird", while Name only doubles backslashes and writes a leading
        // space as \s.
        std::string nameLine;  // as it stands in the file
        std::string execLine;
    } cases[] = {
        {"Thunderbird",
         {"/usr/bin/thunderbird"},
         "メールを読み書きします",
         "Name=Thunderbird",
         "Exec=/usr/bin/thunderbird"},
        {"サンプル光 メール",
         {"/opt/メール ソフト/thunderbird", "-P", "default"},
         "",
         "Name=サンプル光 メール",
         "Exec=\"/opt/メール ソフト/thunderbird\" -P default"},
        {"It's \"TB\" \\ 100%",
         {"/opt/it's \"tb\"/thunderbird"},
         "a \"quoted\" comment",
         "Name=It's \"TB\" \\\\ 100%",
         "Exec=\"/opt/it's \\\\\"tb\\\\\"/thunderbird\""},
        {"Mail",
         {"/opt/$HOME/`tb`/thunderbird"},
         "",
         "Name=Mail",
         "Exec=\"/opt/\\\\$HOME/\\\\`tb\\\\`/thunderbird\""},
        {"Mail",
         {"/opt/a\\b/thunderbird"},
         "",
         "Name=Mail",
         "Exec=\"/opt/a\\\\\\\\b/thunderbird\""},
        {"Mail",
         {"/opt/100%/thunderbird", "-compose", "to='a b',subject=%u"},
         "",
         "Name=Mail",
         "Exec=/opt/100%%/thunderbird -compose \"to='a b',subject=%%u\""},
        {" leading space", {"/opt/tb", ""}, "", "Name=\\sleading space", "Exec=/opt/tb \"\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.execLine);
        // A fresh folder per case, so each case's file and mode are checked alone.
        TempFolder folder;
        std::string error;
        ASSERT_TRUE(WriteDesktopLauncher(folder.Path(), "thunderbird.desktop", c.name, c.exec,
                                         "thunderbird", c.comment, error))
            << error;
        const fs::path file = folder / "thunderbird.desktop";
        const std::string content = ReadFile(file);
        EXPECT_EQ(LineOf(content, "Name"), c.nameLine) << content;
        EXPECT_EQ(LineOf(content, "Exec"), c.execLine) << content;
        EXPECT_EQ(LineOf(content, "Type"), "Type=Application");
        EXPECT_EQ(LineOf(content, "Version"), "Version=1.0");
        EXPECT_EQ(LineOf(content, "Terminal"), "Terminal=false");
        EXPECT_EQ(LineOf(content, "Categories"), "Categories=Network;Email;");
        // The group header must be the first line, which also gives LineOf the newline it needs
        // before every key.
        EXPECT_EQ(content.substr(0, 16), "[Desktop Entry]\n");

        struct stat facts {};
        ASSERT_EQ(::lstat(file.c_str(), &facts), 0);
        EXPECT_TRUE(S_ISREG(facts.st_mode));
        // Masking with 07777 means the setuid, setgid and sticky bits must also be clear, not only
        // the permissions equal rwxr-xr-x.
        EXPECT_EQ(facts.st_mode & 07777, 0755u);

        if (auto validated = RunChild({"desktop-file-validate", file.string()})) {
            EXPECT_EQ(validated->exitStatus, 0) << validated->output;
            // Empty output makes any warning from the validator fail the case, not only errors.
            EXPECT_EQ(validated->output, "");
        }

        GKeyFile* keyFile = g_key_file_new();
        ASSERT_TRUE(g_key_file_load_from_file(keyFile, file.c_str(), G_KEY_FILE_NONE, nullptr));
        EXPECT_EQ(StringOf(keyFile, "Name"), c.name);
        EXPECT_EQ(StringOf(keyFile, "Icon"), "thunderbird");
        // An empty comment must leave the Comment key out of the file entirely.
        EXPECT_EQ(StringOf(keyFile, "Comment"), c.comment.empty() ? "<missing>" : c.comment);
        EXPECT_EQ(ReadExecArgv(keyFile), c.exec);
        g_key_file_free(keyFile);
    }
    // The skip comes after every case has run, so the other checks still count and only the report
    // says validation was not done.
    if (!RunChild({"desktop-file-validate", "--help"})) {
        GTEST_SKIP() << "desktop-file-validate is not installed; the launchers were not validated";
    }
}

TEST(DesktopLauncher, ReplacesASymbolicLinkInItsPlaceWithoutWritingThrough) {
    TempFolder folder;
    const fs::path target = folder / "elsewhere.txt";
    WriteFile(target, "not a launcher");
    fs::create_symlink(target, folder / "thunderbird.desktop");
    WriteFile(folder / "thunderbird.desktop.tmp", "left by a stop");
    fs::create_symlink(target, folder / "other.desktop.tmp");

    // Removes the leftover temporary for another name even though it is a link; symlink_status
    // looks at the link itself, so a removed link is not mistaken for its still-present target.
    RemoveUnfinishedDesktopLauncher(folder.Path(), "other.desktop");
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder / "other.desktop.tmp")));

    std::string error;
    ASSERT_TRUE(WriteDesktopLauncher(folder.Path(), "thunderbird.desktop", "Thunderbird",
                                     {"/usr/bin/thunderbird"}, "thunderbird", "", error))
        << error;
    // The target's text is unchanged, so the launcher replaced the link instead of writing through
    // it.
    EXPECT_EQ(ReadFile(target), "not a launcher");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(folder / "thunderbird.desktop")));
    EXPECT_FALSE(fs::exists(folder / "thunderbird.desktop.tmp"));
}

TEST(DesktopLauncher, RefusesANameOutsideTheFolderOrAMissingProgram) {
    TempFolder folder;
    std::string error;
    // A name climbing out of the folder, one without the .desktop suffix, one that is only the
    // suffix, and an empty one.
    for (const char* name : {"../thunderbird.desktop", "thunderbird", ".desktop", ""}) {
        EXPECT_FALSE(WriteDesktopLauncher(folder.Path(), name, "Mail", {"/usr/bin/thunderbird"}, "",
                                          "", error))
            << name;
    }
    EXPECT_FALSE(WriteDesktopLauncher(folder.Path(), "mail.desktop", "Mail", {}, "", "", error));
    EXPECT_FALSE(
        WriteDesktopLauncher(folder.Path(), "mail.desktop", "\xff", {"/bin/true"}, "", "", error));
    // None of the refused calls may leave any file behind, not even a temporary one.
    EXPECT_TRUE(fs::is_empty(folder.Path()));
}

// XDG_CONFIG_HOME set for one test, restored after it.
class DesktopLauncherFolder : public testing::Test {
  protected:
    void SetUp() override {
        // Whether the variable was set at all is kept apart from its value, so TearDown can unset
        // it rather than leave an empty value.
        if (const char* old = ::getenv("XDG_CONFIG_HOME")) saved_ = old;
    }
    void TearDown() override {
        if (saved_) {
            ::setenv("XDG_CONFIG_HOME", saved_->c_str(), 1);
        } else {
            ::unsetenv("XDG_CONFIG_HOME");
        }
    }

  private:
    std::optional<std::string> saved_;
};

TEST_F(DesktopLauncherFolder, IsTheOneThatUserDirsNamesAsXdgUserDirReadsIt) {
    const struct {
        std::optional<std::string> userDirs;  // nothing: no file
        std::string folder;                   // "<home>" stands for the home folder
    } cases[] = {
        {"XDG_DESKTOP_DIR=\"$HOME/デスクトップ\"\n", "<home>/デスクトップ"},
        {"XDG_DESKTOP_DIR=\"/srv/desktops/花子\"\n", "/srv/desktops/花子"},
        {std::nullopt, "<home>/Desktop"},
        {"", "<home>/Desktop"},
        {"# This file is written by xdg-user-dirs-update\n"
         "# XDG_DESKTOP_DIR=\"$HOME/commented\"\n"
         "XDG_DOWNLOAD_DIR=\"$HOME/ダウンロード\"\n"
         "XDG_DESKTOP_DIR=\"$HOME/Desk top\"\n"
         "XDG_MUSIC_DIR=\"$HOME/Music\"\n",
         "<home>/Desk top"},
        {"XDG_DESKTOP_DIR=\"$HOME/first\"\nXDG_DESKTOP_DIR=\"$HOME/second\"\n", "<home>/second"},
        {"XDG_DESKTOP_DIR=\"$HOME/a \\\"q\\\" \\$x\"\n", "<home>/a \"q\" $x"},
    };
    // The cases cover $HOME expansion, an absolute path, a missing or empty file falling back to
    // <home>/Desktop, commented lines and other keys being ignored, a later duplicate winning, and
    // backslash escapes inside the quotes.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.userDirs.value_or("<no file>"));
        TempFolder home;
        const fs::path config = home / "config";
        fs::create_directories(config);
        if (c.userDirs) WriteFile(config / "user-dirs.dirs", *c.userDirs);
        ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        std::string expected = c.folder;
        // Only a leading "<home>" (6 characters) is replaced by this case's home folder.
        if (expected.rfind("<home>", 0) == 0) expected.replace(0, 6, home.Path().string());

        EXPECT_EQ(UserDesktopFolder(home.Path()).string(), expected);
        // xdg-user-dir gets the same HOME and XDG_CONFIG_HOME through its environment, and prints
        // the folder followed by a newline.
        if (auto tool =
                RunChild({"xdg-user-dir", "DESKTOP"},
                         {{"HOME", home.Path().string()}, {"XDG_CONFIG_HOME", config.string()}})) {
            EXPECT_EQ(tool->output, expected + "\n");
        }
    }
}

TEST_F(DesktopLauncherFolder, ReadsTheConfigFolderInTheHomeWhenXdgConfigHomeIsUnset) {
    TempFolder home;
    fs::create_directories(home / ".config");
    WriteFile(home / ".config" / "user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/デスクトップ\"\n");
    ::unsetenv("XDG_CONFIG_HOME");
    // With XDG_CONFIG_HOME unset, the file is read from .config in the given home folder.
    EXPECT_EQ(UserDesktopFolder(home.Path()), home / "デスクトップ");
}

}  // namespace
