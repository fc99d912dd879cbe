#include "platform/files/windows_environment.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

namespace platform {
namespace {

namespace fs = std::filesystem;

// The value of an environment variable that is set and not empty.
const char* Variable(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}

fs::path HomeFolder() {
    if (const char* home = Variable("HOME")) return home;
    const passwd* user = getpwuid(getuid());
    return user && user->pw_dir ? user->pw_dir : "/";
}

fs::path ChooseRoot() {
    if (const char* chosen = Variable("KELMORA_WINDOWS_ENV")) return chosen;
    // A relative XDG_DATA_HOME is to be ignored.
    const char* data = Variable("XDG_DATA_HOME");
    const fs::path dataHome =
        data && fs::path(data).is_absolute() ? fs::path(data) : HomeFolder() / ".local" / "share";
    return dataHome / "kelmora" / "windows";
}

// Creates a folder (and its parents) if missing; a new folder gets the given mode.
void CreateFolder(const fs::path& folder, mode_t mode) {
    std::error_code ignored;
    fs::create_directories(folder.parent_path(), ignored);
    ::mkdir(folder.c_str(), mode);
}

}  // namespace

const WindowsEnvironment& WindowsEnvironment::Current() {
    static const WindowsEnvironment environment = [] {
        WindowsEnvironment e(ChooseRoot());
        CreateFolder(e.Root(), 0700);
        CreateFolder(e.RegistryHive().parent_path(), 0700);
        CreateFolder(e.ProgramFiles(), 0755);
        CreateFolder(e.Desktop(), 0755);
        CreateFolder(e.Temp(), 0755);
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
    if (file >> version.major >> dot >> version.minor && dot == '.') return version;
    return WindowsVersion{};
}

void WindowsEnvironment::SetVersion(WindowsVersion version) const {
    CreateFolder(root_, 0700);
    std::ofstream(root_ / "windows-version") << version.major << '.' << version.minor << '\n';
}

}  // namespace platform
