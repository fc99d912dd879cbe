#pragma once
// One "Windows user environment": the folder that stands for the current user's part of a
// Windows machine. The environment variable KELMORA_WINDOWS_ENV chooses it; without it the
// folder is "$XDG_DATA_HOME/kelmora/windows" (or "~/.local/share/kelmora/windows"),
// created on first use. It holds:
//   registry/HKEY_CURRENT_USER.reg   the current user's registry hive
//   Program Files/                   installed programs
//   Desktop/                         the desktop folder
//   Temp/                            the temporary folder
//   windows-version                  the Windows version, "6.1" unless the file says other

#include <filesystem>
#include <optional>
#include <string>

namespace platform {

struct WindowsVersion {
    unsigned major = 6;
    unsigned minor = 1;
};

class WindowsEnvironment {
  public:
    // The environment of this process, its folders created if missing (for the user
    // alone). An environment whose folder or registry folder belongs to another user or
    // may be changed by others, or whose hive is a symbolic link, is not to be used:
    // Unsafe() says why.
    static const WindowsEnvironment& Current();

    explicit WindowsEnvironment(std::filesystem::path root);

    const std::filesystem::path& Root() const { return root_; }
    std::filesystem::path RegistryHive() const;
    std::filesystem::path ProgramFiles() const;
    std::filesystem::path Desktop() const;
    std::filesystem::path Temp() const;
    // Reads "windows-version" ("<major>.<minor>"); a missing or unreadable file gives 6.1.
    WindowsVersion Version() const;
    void SetVersion(WindowsVersion version) const;

    // Why the environment must not be used, or nothing; see Current().
    const std::optional<std::string>& Unsafe() const { return unsafe_; }

  private:
    std::filesystem::path root_;
    std::optional<std::string> unsafe_;
};

}  // namespace platform
