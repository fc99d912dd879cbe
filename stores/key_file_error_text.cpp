/*
 * Turns a GLib key file GError into a Japanese message. An error of another domain, or a code
 * other than unknown encoding or parse, gets a general text. For a parse error whose message
 * quotes something, that text is named, and so is its 1-based line number when `content` holds it.
 */
#include "stores/key_file_error_text.h"

#include <algorithm>

namespace {

// The text between the first pair of quotes of GLib's message (“…”, or 「…」 where GLib
// speaks Japanese); nothing when it quotes nothing.
std::string_view Quoted(std::string_view message) {
    // The curly pair is tried first. An opening mark with no closing one falls through to the
    // corner brackets.
    for (const auto& [open, close] : {std::pair<std::string_view, std::string_view>{"“", "”"},
                                      std::pair<std::string_view, std::string_view>{"「", "」"}}) {
        const std::size_t begin = message.find(open);
        if (begin == std::string_view::npos) continue;
        const std::size_t from = begin + open.size();
        const std::size_t end = message.find(close, from);
        if (end != std::string_view::npos) return message.substr(from, end - from);
    }
    return {};
}

// The number of the first line of `content` that holds `line`; 0 when none does.
std::size_t LineNumberOf(std::string_view content, std::string_view line) {
    if (line.empty()) return 0;
    std::size_t number = 1;
    // `start <= size` lets a last line without a newline be searched. For "a\nb" and "b", the
    // second pass finds it and returns 2.
    for (std::size_t start = 0; start <= content.size(); ++number) {
        std::size_t end = content.find('\n', start);
        if (end == std::string_view::npos) end = content.size();
        if (content.substr(start, end - start).find(line) != std::string_view::npos) return number;
        start = end + 1;
    }
    return 0;
}

}  // namespace

std::string KeyFileErrorText(const GError* error, std::string_view content) {
    if (!error || error->domain != G_KEY_FILE_ERROR) return "設定ファイルとして読めません";
    const std::string_view quoted = Quoted(error->message ? error->message : "");
    switch (error->code) {
        case G_KEY_FILE_ERROR_UNKNOWN_ENCODING:
            return "UTF-8 ではない文字が含まれています";
        case G_KEY_FILE_ERROR_PARSE: {
            if (quoted.empty()) return "設定ファイルの書式に合わない行があります";
            const std::size_t number = LineNumberOf(content, quoted);
            // With no line found, the prefix is dropped but the quoted text is kept.
            const std::string where = number > 0 ? std::to_string(number) + " 行目の" : "";
            return where + "「" + std::string(quoted) + "」は設定ファイルの書式に合っていません";
        }
        default:
            return "設定ファイルとして読めません";
    }
}
