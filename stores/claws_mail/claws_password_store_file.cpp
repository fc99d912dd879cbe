/*
 * Keeps passwordstorerc as lines with their own line ends. Parse puts the lines before the first
 * account-like header into a preamble and starts a block at each later '[' line. Text joins all
 * lines back unchanged. Get and Set act on the first block of a name, while Remove drops every
 * block of that name.
 */
#include "stores/claws_mail/claws_password_store_file.h"

namespace stores::claws_mail {

namespace {

std::string_view WithoutLineEnd(std::string_view line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    return line;
}

// The name is the header without its '[' and from its last ']' on; "[account:3]\n" gives
// "account:3", and a header without ']' keeps the rest of the line.
std::string HeaderName(std::string_view line) {
    std::string_view inner = WithoutLineEnd(line).substr(1);
    const std::size_t close = inner.rfind(']');
    return std::string(close == std::string_view::npos ? inner : inner.substr(0, close));
}

}  // namespace

ClawsPasswordStoreFile ClawsPasswordStoreFile::Parse(std::string_view text) {
    // An empty file reads as kNewFileText, so the version line is there on the next write.
    if (text.empty()) text = kNewFileText;
    ClawsPasswordStoreFile file;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        // Each line keeps its '\n'; a last line without one stays without one.
        const std::size_t length = end == std::string_view::npos ? text.size() : end + 1;
        std::string line(text.substr(0, length));
        text.remove_prefix(length);
        // The version line is no block of passwords.
        if (line.starts_with('[') && !line.starts_with("[config_version:")) {
            file.blocks_.push_back({HeaderName(line), {}});
        }
        if (file.blocks_.empty()) {
            file.preamble_.push_back(std::move(line));
        } else {
            file.blocks_.back().lines.push_back(std::move(line));
        }
    }
    return file;
}

std::string ClawsPasswordStoreFile::Text() const {
    std::string text;
    for (const std::string& line : preamble_) text += line;
    for (const Block& block : blocks_) {
        for (const std::string& line : block.lines) text += line;
    }
    return text;
}

std::optional<std::string> ClawsPasswordStoreFile::Get(std::string_view block,
                                                       std::string_view kind) const {
    const std::string start = std::string(kind) + " ";
    for (const Block& b : blocks_) {
        if (b.name != block) continue;
        // Index 0 is the header line, so the search starts at 1.
        for (std::size_t i = 1; i < b.lines.size(); ++i) {
            if (b.lines[i].starts_with(start)) {
                return std::string(WithoutLineEnd(b.lines[i]).substr(start.size()));
            }
        }
        return std::nullopt;
    }
    return std::nullopt;
}

void ClawsPasswordStoreFile::Set(std::string_view block, std::string_view kind,
                                 std::string_view value) {
    const std::string start = std::string(kind) + " ";
    const std::string line = start + std::string(value) + "\n";
    for (Block& b : blocks_) {
        if (b.name != block) continue;
        for (std::size_t i = 1; i < b.lines.size(); ++i) {
            if (b.lines[i].starts_with(start)) {
                b.lines[i] = line;
                return;
            }
        }
        // A last line without a line end gets one, so the added line starts a line of its own.
        if (!b.lines.back().ends_with('\n')) b.lines.back() += '\n';
        b.lines.push_back(line);
        return;
    }
    // The new block goes at the end, after the line before it, in the last block or the preamble,
    // is ended.
    std::vector<std::string>& last = blocks_.empty() ? preamble_ : blocks_.back().lines;
    if (!last.empty() && !last.back().ends_with('\n')) last.back() += '\n';
    blocks_.push_back({std::string(block), {"[" + std::string(block) + "]\n", line}});
}

void ClawsPasswordStoreFile::Remove(std::string_view block) {
    std::erase_if(blocks_, [&](const Block& b) { return b.name == block; });
}

std::string ClawsPasswordStoreFile::AccountBlock(int id) { return "account:" + std::to_string(id); }

}  // namespace stores::claws_mail
