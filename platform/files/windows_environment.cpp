/*
 * Picks the environment's root folder from environment variables, and creates and vets its folders
 * once per process. Current builds the single instance. The path accessors only join fixed names
 * onto root_, while Version and SetVersion touch the disk on every call.
 */
#include "platform/files/windows_environment.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "platform/files/private_folder.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// The value of an environment variable that is set and not empty.
const char* Variable(const char* name) {
    const char* value = std::getenv(name);
    // An empty value is treated like an unset one.
    return value && *value ? value : nullptr;
}

fs::path HomeFolder() {
    if (const char* home = Variable("HOME")) return home;
    const passwd* user = getpwuid(getuid());
    // When HOME is empty or unset, falls back to the password database, then to "/".
    return user && user->pw_dir ? user->pw_dir : "/";
}

fs::path ChooseRoot() {
    // The explicit choice wins and is used exactly as given.
    if (const char* chosen = Variable("KELMORA_WINDOWS_ENV")) return chosen;
    // A relative XDG_DATA_HOME is to be ignored.
    const char* data = Variable("XDG_DATA_HOME");
    const fs::path dataHome =
        data && fs::path(data).is_absolute() ? fs::path(data) : HomeFolder() / ".local" / "share";
    return dataHome / "kelmora" / "windows";
}

}  // namespace

const WindowsEnvironment& WindowsEnvironment::Current() {
    // Built once, on the first call, by a static initializer.
    static const WindowsEnvironment environment = [] {
        WindowsEnvironment e(ChooseRoot());
        CreatePrivateFolder(e.Root());
        e.unsafe_ = UnsafeFolderReason(e.Root());
        // When the root is unfit, no subfolder is created and unsafe_ keeps the root's reason.
        if (e.unsafe_) return e;  // nothing is made in a folder that others can change
        for (const fs::path& folder :
             {e.RegistryHive().parent_path(), e.ProgramFiles(), e.Desktop(), e.Temp()}) {
            CreatePrivateFolder(folder);
        }
        // After creation only the registry folder and then the hive are judged. The other
        // subfolders are created but not checked.
        e.unsafe_ = UnsafeFolderReason(e.RegistryHive().parent_path());
        if (!e.unsafe_) e.unsafe_ = UnsafeFileReason(e.RegistryHive());
        return e;
    }();
    return environment;
}

WindowsEnvironment::WindowsEnvironment(std::filesystem::path root) : root_(std::move(root)) {}

fs::path WindowsEnvironment::RegistryHive() const {
    return root_ / "registry" / "HKEY_CURRENT_USER.reg";
}
fs::path WindowsEnvironment::ProgramFiles() const { return root_ / "Program Files"; }
fs::path WindowsEnvironment::Desktop() const { return root_ / "Desktop"; }
fs::path WindowsEnvironment::Temp() const { return root_ / "Temp"; }

WindowsVersion WindowsEnvironment::Version() const {
    std::ifstream file(root_ / "windows-version");
    WindowsVersion version;
    char dot = 0;
    // "6.1" gives major 6 and minor 1. A missing file, "6" alone or "6,1" fails the stream or the
    // dot test and gives the default 6.1.
    if (file >> version.major >> dot >> version.minor && dot == '.') return version;
    return WindowsVersion{};
}

void WindowsEnvironment::SetVersion(WindowsVersion version) const {
    CreatePrivateFolder(root_);
    // The root is created first, so that the write also works for an environment built directly,
    // whose root Current never made. A failed write is not reported.
    std::ofstream(root_ / "windows-version") << version.major << '.' << version.minor << '\n';
}

}  // namespace platform
