/*
 * Resolves the running program's path once, from the /proc/self/exe link, and keeps it for later
 * calls.
 */
#include "platform/files/program_path.h"

#include <filesystem>
#include <system_error>

namespace platform {

const std::string& ProgramPath() {
    static const std::string path = [] {
        std::error_code error;
        std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
        // When the link cannot be read, a fixed path is returned instead.
        return error ? std::string("/kelmora") : self.string();
    }();
    return path;
}

}  // namespace platform
