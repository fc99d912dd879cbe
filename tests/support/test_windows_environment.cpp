/*
 * A global test environment makes one unique temporary folder before any test runs, points
 * KELMORA_WINDOWS_ENV at it and removes it after all tests. The two helpers work on whatever root
 * platform::WindowsEnvironment::Current() reports.
 */
#include "tests/support/test_windows_environment.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "platform/files/windows_environment.h"

namespace {

namespace fs = std::filesystem;

class TestWindowsEnvironment : public testing::Environment {
  public:
    void SetUp() override {
        std::string pattern = fs::temp_directory_path() / "kelmora-desktop-tests-XXXXXX";
        // A failed assertion returns from SetUp, so the variable is never set.
        ASSERT_NE(nullptr, ::mkdtemp(pattern.data()));
        root_ = pattern;
        ::setenv("KELMORA_WINDOWS_ENV", root_.c_str(), 1);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

  private:
    fs::path root_;
};

// Registration happens during static initialization, before the tests start; gtest then owns the
// object.
[[maybe_unused]] testing::Environment* const registered =
    testing::AddGlobalTestEnvironment(new TestWindowsEnvironment);

}  // namespace

void EmptyTestWindowsEnvironment() {
    const platform::WindowsEnvironment& environment = platform::WindowsEnvironment::Current();
    // Clears the root's entries but keeps the root folder itself.
    for (const fs::directory_entry& entry : fs::directory_iterator(environment.Root())) {
        fs::remove_all(entry.path());
    }
    fs::create_directories(environment.Desktop());
    fs::create_directories(environment.ProgramFiles());
    fs::create_directories(environment.Temp());
}

std::set<std::string> TestWindowsEnvironmentContent() {
    const fs::path& root = platform::WindowsEnvironment::Current().Root();
    std::set<std::string> content;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
        // A file root/Temp/a.txt is recorded as "Temp/a.txt"; the set keeps entries sorted.
        content.insert(entry.path().lexically_relative(root).string());
    }
    return content;
}
