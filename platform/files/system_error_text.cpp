/*
 * Turns an errno value into Japanese text for the customer. Common file errors get a fixed phrase,
 * and any other number is shown as a number. In both cases the symbolic name follows, when the C
 * library knows it.
 */
#include "platform/files/system_error_text.h"

#include <errno.h>
#include <string.h>

namespace platform {
namespace {

// Errors that mean the same to the user share one phrase (EACCES and EPERM, EMFILE and ENFILE,
// EBUSY and ETXTBSY). nullptr marks a number that has no phrase.
const char* Words(int error) {
    switch (error) {
        case EACCES:
        case EPERM:
            return "アクセスが許可されていません";
        case ENOENT:
            return "ファイルまたはフォルダーがありません";
        case ENOTDIR:
            return "途中のフォルダーがフォルダーではありません";
        case EISDIR:
            return "ファイルではなくフォルダーです";
        case ENOSPC:
            return "ディスクの空き容量が足りません";
        case EDQUOT:
            return "ディスクの使用量の上限に達しています";
        case EROFS:
            return "読み取り専用の場所です";
        case EIO:
            return "ディスクの読み書きでエラーが起きました";
        case ELOOP:
            return "シンボリックリンクです";
        case ENAMETOOLONG:
            return "名前が長すぎます";
        case EEXIST:
            return "同じ名前のものがすでにあります";
        case EMFILE:
        case ENFILE:
            return "開いているファイルが多すぎます";
        case EBUSY:
        case ETXTBSY:
            return "使用中です";
        case EFBIG:
            return "ファイルが大きすぎます";
        case ENOMEM:
            return "メモリーが足りません";
        case EXDEV:
            return "別のディスクにあります";
        default:
            return nullptr;
    }
}

}  // namespace

std::string SystemErrorText(int error) {
    const char* words = Words(error);
    // strerrorname_np is a GNU extension that returns nullptr for a number it does not know; then
    // no parenthesized name is appended.
    const char* name = ::strerrorname_np(error);
    if (!words)
        return "エラー番号 " + std::to_string(error) +
               (name ? "（" + std::string(name) + "）" : "");
    return std::string(words) + (name ? "（" + std::string(name) + "）" : "");
}

std::string AboutFile(const std::string& file, const std::string& why) { return file + ": " + why; }

}  // namespace platform
