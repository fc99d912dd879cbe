/*
 * Finds the desktop folder by reading user-dirs.dirs into memory, splitting it into lines and
 * passing each line to a small parser. The parser accepts only a quoted path that is absolute or
 * starts with $HOME. The last accepted line overrides the default <home>/Desktop, and a missing
 * file gives empty content and so the default.
 */
#include "platform/files/user_desktop_folder.h"

#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>

namespace platform {
namespace {

std::string_view TrimmedLeft(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    return text;
}

// Removes prefix only when text starts with it; otherwise text is left unchanged.
bool Consume(std::string_view& text, std::string_view prefix) {
    if (text.substr(0, prefix.size()) != prefix) return false;
    text.remove_prefix(prefix.size());
    return true;
}

// The folder that one line names, when it is a desktop line of the supported form.
std::optional<std::filesystem::path> DesktopFolderOfLine(std::string_view line,
                                                         const std::filesystem::path& home) {
    line = TrimmedLeft(line);
    if (!Consume(line, "XDG_DESKTOP_DIR")) return std::nullopt;
    line = TrimmedLeft(line);
    if (!Consume(line, "=")) return std::nullopt;
    line = TrimmedLeft(line);
    if (!Consume(line, "\"")) return std::nullopt;
    const bool underHome = Consume(line, "$HOME");
    if (!underHome && (line.empty() || line.front() != '/')) return std::nullopt;
    std::string path;
    bool closed = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"') {
            closed = true;
            break;
        }
        // A backslash takes the next character literally, so an escaped quote stays in the path
        // instead of closing it. A backslash as the final character is kept as itself.
        if (line[i] == '\\' && i + 1 < line.size()) ++i;
        path += line[i];
    }
    // A line with no closing quote is not of the form.
    if (!closed) return std::nullopt;
    if (underHome) {
        // "$HOME" alone is the home folder itself; "$HOMEX" is not of the form.
        if (!path.empty() && path.front() != '/') return std::nullopt;
        // With home /home/u, "$HOME/Desk" becomes /home/u/Desk and "$HOME" alone becomes /home/u.
        path = home.string() + path;
    }
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    // Trailing slashes are cut just before this, but a lone "/" is kept, so "/x/" names /x.
    return std::filesystem::path(path);
}

}  // namespace

std::filesystem::path DesktopFolderFromUserDirs(std::string_view content,
                                                const std::filesystem::path& home) {
    std::filesystem::path folder = home / "Desktop";
    while (!content.empty()) {
        const std::size_t end = content.find('\n');
        const std::string_view line = content.substr(0, end);
        // A last line without a newline is taken whole; empty lines match nothing.
        content.remove_prefix(end == std::string_view::npos ? content.size() : end + 1);
        if (auto named = DesktopFolderOfLine(line, home)) folder = std::move(*named);
    }
    return folder;
}

std::filesystem::path UserDesktopFolder(const std::filesystem::path& home) {
    const char* configHome = ::getenv("XDG_CONFIG_HOME");
    const std::filesystem::path config =
        configHome && *configHome ? std::filesystem::path(configHome) : home / ".config";
    std::ifstream in(config / "user-dirs.dirs", std::ios::binary);
    // A file that cannot be opened reads as empty, which leaves the default.
    const std::string content(std::istreambuf_iterator<char>(in), {});
    return DesktopFolderFromUserDirs(content, home);
}

}  // namespace platform
