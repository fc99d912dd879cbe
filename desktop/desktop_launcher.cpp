#include "desktop/desktop_launcher.h"

#include <glib.h>

#include <memory>

#include "platform/files/atomic_file.h"
#include "platform/files/user_desktop_folder.h"

namespace {

constexpr char kGroup[] = "Desktop Entry";
// Desktops start a launcher from the user's desktop folder only when it is executable.
constexpr unsigned kLauncherMode = 0755;

// The characters that make the format quote an argument.
constexpr std::string_view kReservedCharacters = " \t\n\"'\\><~|&;$*?#()`";
// The characters that a backslash escapes inside a quoted argument.
constexpr std::string_view kEscapedInQuotes = "\"`$\\";

struct KeyFileDeleter {
    void operator()(GKeyFile* keyFile) const { g_key_file_free(keyFile); }
};

bool IsUtf8(std::string_view text) {
    return g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr);
}

std::string DesktopExecArgument(std::string_view argument) {
    std::string doubled;
    for (char c : argument) {
        if (c == '%') doubled += '%';
        doubled += c;
    }
    if (!argument.empty() && argument.find_first_of(kReservedCharacters) == std::string::npos) {
        return doubled;
    }
    std::string quoted = "\"";
    for (char c : doubled) {
        if (kEscapedInQuotes.find(c) != std::string_view::npos) quoted += '\\';
        quoted += c;
    }
    return quoted + '"';
}

bool IsPlainFileName(std::string_view fileName) {
    constexpr std::string_view kSuffix = ".desktop";
    return fileName.size() > kSuffix.size() && fileName.find('/') == std::string_view::npos &&
           fileName.find('\0') == std::string_view::npos &&
           fileName.substr(fileName.size() - kSuffix.size()) == kSuffix;
}

}  // namespace

std::filesystem::path UserDesktopFolder(const std::filesystem::path& home) {
    return platform::UserDesktopFolder(home);
}

std::string DesktopExecLine(const std::vector<std::string>& argv) {
    std::string line;
    for (const std::string& argument : argv) {
        if (!line.empty()) line += ' ';
        line += DesktopExecArgument(argument);
    }
    return line;
}

bool WriteDesktopLauncher(const std::filesystem::path& folder, std::string_view fileName,
                          std::string_view name, const std::vector<std::string>& exec,
                          std::string_view icon, std::string_view comment, std::string& error) {
    if (!IsPlainFileName(fileName)) {
        error = "not a launcher's file name: " + std::string(fileName);
        return false;
    }
    if (exec.empty() || exec.front().empty()) {
        error = "no program to launch";
        return false;
    }
    bool allUtf8 = IsUtf8(name) && IsUtf8(icon) && IsUtf8(comment);
    for (const std::string& argument : exec) allUtf8 = allUtf8 && IsUtf8(argument);
    if (!allUtf8) {
        error = "a launcher's text is not UTF-8";
        return false;
    }

    // The key file escapes backslashes, line breaks and leading spaces of each value.
    std::unique_ptr<GKeyFile, KeyFileDeleter> keyFile(g_key_file_new());
    GKeyFile* entry = keyFile.get();
    g_key_file_set_string(entry, kGroup, "Type", "Application");
    g_key_file_set_string(entry, kGroup, "Version", "1.0");
    g_key_file_set_string(entry, kGroup, "Name", std::string(name).c_str());
    if (!comment.empty())
        g_key_file_set_string(entry, kGroup, "Comment", std::string(comment).c_str());
    g_key_file_set_string(entry, kGroup, "Exec", DesktopExecLine(exec).c_str());
    if (!icon.empty()) g_key_file_set_string(entry, kGroup, "Icon", std::string(icon).c_str());
    g_key_file_set_boolean(entry, kGroup, "Terminal", FALSE);
    g_key_file_set_string(entry, kGroup, "Categories", "Network;Email;");
    gsize length = 0;
    std::unique_ptr<gchar, decltype(&g_free)> data(g_key_file_to_data(entry, &length, nullptr),
                                                   &g_free);

    // The replacement renames over the name, so a symbolic link there is replaced, not followed.
    return platform::ReplaceFileContent(folder / std::string(fileName),
                                        std::string_view(data.get(), length), kLauncherMode, error);
}

void RemoveUnfinishedDesktopLauncher(const std::filesystem::path& folder,
                                     std::string_view fileName) {
    if (!IsPlainFileName(fileName)) return;
    platform::RemoveUnfinishedReplacement(folder / std::string(fileName));
}
