#pragma once
// A Linux mail program that the wizard sets the account up in, behind one interface, so that
// the flows treat every such program alike: chosen once at start (mail_program_choice.h),
// then asked for its store, its name on screen, whether it runs and to close, its launcher
// and its test mail.

#include <chrono>
#include <memory>
#include <string>
#include <vector>

class CAccountManager;

// The test mail's subject and body, as the Windows mail programs get them (UTF-8).
inline constexpr const char* kTestMailSubject = "メールスタート・テスト";
inline constexpr const char* kTestMailBody = "テストです";

// The Desktop Entry launcher that the wizard places on the desktop for the program.
struct LauncherEntry {
    std::string fileName;           // "kelmora-thunderbird.desktop"
    std::string name;               // shown under the icon
    std::vector<std::string> exec;  // the command line, program first
    std::string icon;               // a theme's icon name or an absolute file
    std::string comment;
};

class LinuxMailer {
  public:
    virtual ~LinuxMailer() = default;

    // The program's name as the screens and boxes show it ("Thunderbird").
    virtual std::u16string Name() const = 0;
    // The finish screen's picture of the program: page/gifs/icon_<id>.gif.
    virtual std::u16string PictureId() const = 0;

    // A new store for the program's accounts of this user, not yet opened.
    virtual std::unique_ptr<CAccountManager> MakeStore() const = 0;

    // Whether the program runs on what `store` (one of MakeStore's) reads and writes, so that
    // what the wizard saves would be lost or overwritten.
    virtual bool Runs(const CAccountManager& store) const = 0;
    // Asks the running program to close, as its own window's close button would, and waits
    // at most `limit` for it to end, the wizard's window painting meanwhile. True when it no
    // longer runs.
    virtual bool Close(const CAccountManager& store, std::chrono::milliseconds limit) const = 0;

    // What the finish screen adds for this program once the account is saved in `store`
    // (how a program that runs gets to the new account); empty when nothing.
    virtual std::u16string FinishNote(const CAccountManager& /*store*/) const { return {}; }

    virtual LauncherEntry Launcher() const = 0;
    // The command line that opens the program's window for a new message to `address`.
    virtual std::vector<std::string> TestMailCommand(const std::u16string& address) const = 0;
};

// Removes what a launcher save of the program that was stopped midway left on the desktop.
// Only for the wizard holding the single-instance lock, which no other can be saving.
void RemoveUnfinishedLinuxLauncher(const LinuxMailer& mailer);

// The mail program for `program` (mail_program_choice.h); nothing for the Windows
// environment.
enum class LinuxMailProgram;
std::unique_ptr<LinuxMailer> MakeLinuxMailer(LinuxMailProgram program);
