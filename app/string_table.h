#pragma once
// The program's string table: the texts the program shows, by their resource numbers.

#include <string>

inline constexpr const char16_t* IDS_APP_TITLE = u"ケルモラ";  // 57344
inline constexpr const char16_t* IDS_SOCKETS_INIT_FAILED =
    u"Windows ソケットの初期化に失敗しました。";  // 103
inline constexpr const char16_t* IDS_CLOSE_RUNNING_MAILER =
    u"現在起動中の %1を終了してもよろしいですか？";                          // 104
inline constexpr const char16_t* IDS_WINDOWS_MAIL = u"Windowsメール";        // 105
inline constexpr const char16_t* IDS_OUTLOOK_EXPRESS = u"OutlookExpress";    // 106
inline constexpr const char16_t* IDS_OUTLOOK = u"Microsoft Office Outlook";  // 108
inline constexpr const char16_t* IDS_MAILER_MUST_CLOSE =
    u"設定を行うにはメーラーの終了が必要です。設定をキャンセルします。";  // 120

// Shown when a Linux mail program that was asked to close still runs; %1 is the program.
// Nothing has been changed.
inline constexpr const char16_t* IDS_MAILER_STILL_RUNNING =
    u"%1を終了できませんでした。%1を終了してから、もう一度お試しください。";

// Shown when the customer refuses the deletion of Outlook's existing accounts.
inline constexpr const char16_t* IDS_NO_ADDITIONAL_OUTLOOK_ACCOUNT =
    u"本ツールでは、追加でアカウントを設定することはできません。\n手動で設定を行ってください。";

// Shown when Outlook mode finds no Outlook program file; nothing is changed.
inline constexpr const char16_t* IDS_OUTLOOK_NOT_FOUND =
    u"Microsoft Office Outlook（Outlook.exe）が見つからないため、Outlook にはアカウントを"
    u"設定できません。";

// Shown on the error screen when the mail program's store did not take the account.
inline constexpr const char16_t* IDS_ACCOUNT_NOT_CREATED =
    u"メールソフトにアカウントを作成できませんでした。\n"
    u"メールソフトの設定をご確認の上、もう一度お試しください。";

// Shown on the error screen when a value of the account is one the mail program's store
// cannot hold as it is; nothing was changed.
inline constexpr const char16_t* IDS_SETTINGS_UNSTORABLE =
    u"メールソフトに保存できない文字、または長すぎる値が含まれているため、"
    u"アカウントを作成できませんでした。\n"
    u"既存のアカウントは変更されていません。";

// Shown on the finish screen when the account was created but could not be made the default.
inline constexpr const char16_t* IDS_NOT_MADE_DEFAULT =
    u"ただし、このアカウントを既定のアカウントにできませんでした。"
    u"メールソフトで既定のアカウントに設定してください。";

// Shown when the mail program's accounts cannot be read; %1 is the mail program, %2 says
// which file and which line.
inline constexpr const char16_t* IDS_ACCOUNTS_UNREADABLE =
    u"%1のアカウントを読み込めませんでした。アカウントを保存しているファイルを"
    u"読み取れないため、設定を続けられません。\n\n%2\n\n"
    u"問題を解決してから、もう一度「同意する」を押してください。解決のしかたがわからない"
    u"場合は、このメッセージの内容をプロバイダーのサポート窓口にお知らせください。";

// Shown at start-up when the folder of the Windows environment may be changed by others.
inline constexpr const char16_t* IDS_UNSAFE_ENVIRONMENT =
    u"作業用のフォルダーがほかのユーザーに変更されるおそれがあるため、起動できません。\n\n%1";

// Shown at start-up when no mail program that the wizard supports is installed; %1 names
// them all. Then IDS_HOW_TO_INSTALL_MAIL_PROGRAM, %1 the preferred program, and the command
// that installs it. The wizard ends without changing anything.
inline constexpr const char16_t* IDS_NO_MAIL_PROGRAM =
    u"このコンピューターには、ケルモラがアカウントを設定できるメールソフト（%1）が"
    u"インストールされていません。\nメールソフトをインストールしてから、もう一度ケルモラを"
    u"起動してください。";
inline constexpr const char16_t* IDS_HOW_TO_INSTALL_MAIL_PROGRAM =
    u"Debian では、端末で次のコマンドを実行すると %1 をインストールできます。";

// A string with its "%1" replaced by the insert.
std::u16string FormatString1(std::u16string format, const std::u16string& insert);
