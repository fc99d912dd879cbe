/*
 * Loads prefs.js into a text copy plus the parsed statements, answers lookups from those
 * statements, and edits by splicing literals into the text at the byte offsets the parser
 * recorded. Each edit then reparses the whole text, so statements_ always describes text_.
 * original_ and existed_ keep the file as it was read. Save checks the disk against them, writes
 * the old content to the backup, then replaces the file. Load must succeed first: until then Set
 * and Save return errors and Remove returns false.
 */
#include "stores/thunderbird/thunderbird_prefs.h"

#include <algorithm>

#include "platform/files/atomic_file.h"
#include "platform/files/regular_file_reader.h"

namespace stores::thunderbird {
namespace {

// Used for both prefs.js and its backup.
constexpr unsigned kFileMode = 0600;

// Empty text counts as blank, so a statement that starts a line and ends it counts as alone for
// Remove.
bool IsBlank(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) {
        return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\n' || c == '\r';
    });
}

// The line end the file uses already; LF for a file without one.
std::string_view LineEndOf(std::string_view text) {
    // The first line break decides: "a\r\nb" finds '\r' at 1 followed by '\n', giving "\r\n";
    // "a\rb" gives "\r"; a text ending in a lone '\r' gives "\r".
    const std::size_t at = text.find_first_of("\r\n");
    if (at == std::string_view::npos || text[at] == '\n') return "\n";
    return at + 1 < text.size() && text[at + 1] == '\n' ? "\r\n" : "\r";
}

}  // namespace

std::string PrefsError::Message() const {
    std::string message = file.string();
    if (line > 0) message += " の " + std::to_string(line) + " 行目";
    return message + ": " + reason;
}

PrefsError ThunderbirdPrefs::Error(int line, std::string reason) const {
    return PrefsError{file_, line, std::move(reason)};
}

std::filesystem::path ThunderbirdPrefs::BackupOf(const std::filesystem::path& file) {
    return file.string() + ".kelmora-backup";
}

std::optional<PrefsError> ThunderbirdPrefs::Load(const std::filesystem::path& file) {
    *this = ThunderbirdPrefs();
    file_ = file;
    platform::RegularFileContent content = platform::ReadRegularFile(file, kMaxPrefsFileSize);
    if (content.outcome == platform::RegularFileContent::Outcome::kRefused) {
        return Error(0, content.why);
    }
    if (const auto wrong = CheckPrefsText(content.text)) return Error(wrong->line, wrong->reason);
    ParsedPrefs parsed = ParsePrefs(content.text);
    if (parsed.error) return Error(parsed.error->line, parsed.error->reason);
    // existed_ is true only when the file was actually read; any other outcome that is not
    // refused, such as a missing file, loads as empty text that Save will create.
    existed_ = content.outcome == platform::RegularFileContent::Outcome::kRead;
    original_ = content.text;
    text_ = std::move(content.text);
    statements_ = std::move(parsed.statements);
    loaded_ = true;
    return std::nullopt;
}

const PrefStatement* ThunderbirdPrefs::LastUserStatement(std::string_view name) const {
    // Scanning backwards makes the last user_pref of the name win.
    for (auto it = statements_.rbegin(); it != statements_.rend(); ++it) {
        if (it->kind == PrefKind::kUser && it->name == name) return &*it;
    }
    return nullptr;
}

const PrefStatement* ThunderbirdPrefs::Effective(std::string_view name) const {
    // A user_pref wins even over a later pref or sticky_pref; without one, the last statement of
    // the name of any kind is used.
    if (const PrefStatement* user = LastUserStatement(name)) return user;
    for (auto it = statements_.rbegin(); it != statements_.rend(); ++it) {
        if (it->name == name) return &*it;
    }
    return nullptr;
}

std::optional<PrefValue> ThunderbirdPrefs::Get(std::string_view name) const {
    const PrefStatement* statement = Effective(name);
    if (!statement) return std::nullopt;
    return statement->value;
}

std::optional<std::string> ThunderbirdPrefs::GetString(std::string_view name) const {
    const PrefStatement* statement = Effective(name);
    // A value of another type gives nothing rather than a conversion.
    if (!statement || !std::holds_alternative<std::string>(statement->value)) return std::nullopt;
    return std::get<std::string>(statement->value);
}

std::optional<std::int32_t> ThunderbirdPrefs::GetInt(std::string_view name) const {
    const PrefStatement* statement = Effective(name);
    if (!statement || !std::holds_alternative<std::int32_t>(statement->value)) {
        return std::nullopt;
    }
    return std::get<std::int32_t>(statement->value);
}

std::optional<bool> ThunderbirdPrefs::GetBool(std::string_view name) const {
    const PrefStatement* statement = Effective(name);
    if (!statement || !std::holds_alternative<bool>(statement->value)) return std::nullopt;
    return std::get<bool>(statement->value);
}

std::vector<std::string> ThunderbirdPrefs::Names(std::string_view prefix) const {
    std::vector<std::string> names;
    for (const PrefStatement& statement : statements_) {
        if (statement.name.starts_with(prefix)) names.push_back(statement.name);
    }
    // A name may appear in several statements, so the names are sorted and duplicates dropped.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

std::optional<PrefsError> ThunderbirdPrefs::Replace(std::string text) {
    // Checking the size here keeps the limit in force after edits, not only on Load.
    if (text.size() > kMaxPrefsFileSize) {
        return Error(0, "変更すると 16 MiB を超えてしまいます");
    }
    ParsedPrefs parsed = ParsePrefs(text);
    if (parsed.error) {
        // Only a fault of this program gets here: what it writes must read back.
        return Error(parsed.error->line, "変更した内容を読み直せません: " + parsed.error->reason);
    }
    text_ = std::move(text);
    statements_ = std::move(parsed.statements);
    return std::nullopt;
}

std::optional<PrefsError> ThunderbirdPrefs::Set(std::string_view name, const PrefValue& value) {
    if (!loaded_) return Error(0, "まだ読み込まれていません");
    const std::optional<std::string> nameLiteral = PrefLiteral(std::string(name));
    const std::optional<std::string> valueLiteral = PrefLiteral(value);
    if (!nameLiteral || !valueLiteral) {
        return Error(0, "設定の名前や文字列に NUL 文字は使えません");
    }
    const PrefStatement* user = LastUserStatement(name);
    // An equal value leaves text_ unchanged, so Save stays a no-op.
    if (user && user->value == value) return std::nullopt;
    std::string text;
    if (user) {
        // Only the value's bytes are replaced; the name, spacing and comments around it stay as
        // written.
        text = text_.substr(0, user->valueBegin) + *valueLiteral + text_.substr(user->valueEnd);
    } else {
        const std::string_view lineEnd = LineEndOf(text_);
        text = text_;
        // Ensures the new statement starts on a line of its own, using the file's own line end.
        if (!text.empty() && text.back() != '\n' && text.back() != '\r') text += lineEnd;
        text += "user_pref(" + *nameLiteral + ", " + *valueLiteral + ");";
        text += lineEnd;
    }
    return Replace(std::move(text));
}

bool ThunderbirdPrefs::Remove(std::string_view name) {
    if (!loaded_) return false;
    std::string text = text_;
    bool removed = false;
    // Offsets refer to text_ while erasing happens in the copy; going from the end keeps earlier
    // offsets valid.
    for (auto it = statements_.rbegin(); it != statements_.rend(); ++it) {
        if (it->kind != PrefKind::kUser || it->name != name) continue;
        const std::string_view before(text_.data() + it->linesBegin, it->begin - it->linesBegin);
        const std::string_view after(text_.data() + it->end, it->linesEnd - it->end);
        const bool alone = IsBlank(before) && IsBlank(after);
        const std::size_t from = alone ? it->linesBegin : it->begin;
        const std::size_t to = alone ? it->linesEnd : it->end;
        text.erase(from, to - from);
        removed = true;
    }
    // Returns true only when something was removed and the reparse succeeded; otherwise text_ is
    // unchanged.
    return removed && !Replace(std::move(text));
}

std::optional<PrefsError> ThunderbirdPrefs::CheckUnchanged() const {
    if (!loaded_) return Error(0, "読み込まれていないため、書き込みません");
    const platform::RegularFileContent now = platform::ReadRegularFile(file_, kMaxPrefsFileSize);
    const bool exists = now.outcome == platform::RegularFileContent::Outcome::kRead;
    if (now.outcome == platform::RegularFileContent::Outcome::kRefused) return Error(0, now.why);
    // Existence counts too: a file that appeared or vanished since Load is a change.
    if (exists != existed_ || now.text != original_) {
        return Error(0,
                     "読み込んだ後に変更されたため（Thunderbird が保存した可能性があります）、"
                     "今の内容のままにしました。もう一度お試しください");
    }
    return std::nullopt;
}

std::optional<PrefsError> ThunderbirdPrefs::Save() {
    if (!loaded_) return Error(0, "読み込まれていないため、書き込みません");
    // With no changes, neither the backup nor the file is written.
    if (text_ == original_) return std::nullopt;
    if (std::optional<PrefsError> changed = CheckUnchanged()) return changed;
    std::string error;
    // The backup is written before the new content, so a failure here leaves prefs.js untouched.
    if (existed_ && !platform::ReplaceFileContent(BackupOf(file_), original_, kFileMode, error)) {
        return Error(0, "控えを保存できません: " + error);
    }
    if (!platform::ReplaceFileContent(file_, text_, kFileMode, error)) return Error(0, error);
    // Later Save and CheckUnchanged calls then compare against what was just written.
    original_ = text_;
    existed_ = true;
    return std::nullopt;
}

}  // namespace stores::thunderbird
