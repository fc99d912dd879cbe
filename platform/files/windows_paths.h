#pragma once
// Windows paths in the Windows environment. Drive C: is the environment's root folder, so
// "C:\Program Files\Windows Mail\winmail.exe" is "<root>/Program Files/Windows Mail/
// winmail.exe". The program works with Windows paths, as it would on Windows; the
// stand-ins that touch files turn them into paths of this machine.

#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

// Shell special folders.
inline constexpr int CSIDL_DESKTOP = 0x00;
inline constexpr int CSIDL_PROGRAM_FILES = 0x26;

// The folder's Windows path ("C:\Program Files"), or false for an unknown folder.
bool SHGetSpecialFolderPathW(int csidl, std::u16string* path);

// The temporary folder's Windows path, with a trailing backslash, like GetTempPathW.
std::u16string GetTempPathW();

// This machine's path for a Windows path on drive C: (either slash, any case of "C:");
// an empty path for anything else (other drives, relative paths, UNC names).
std::filesystem::path HostPath(std::u16string_view windowsPath);
// The Windows path of a path inside the environment's root; empty for one outside it.
std::u16string WindowsPath(const std::filesystem::path& hostPath);

// Removes the last component and its backslash: "C:\a\b.exe" becomes "C:\a", "C:\a"
// becomes "C:\". True when something was removed.
bool PathRemoveFileSpecW(std::u16string& path);

// Whether a file or folder exists at the Windows path.
bool PathFileExistsW(std::u16string_view path);

}  // namespace platform
