#include "platform/windows/top_level_windows.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>

namespace platform {
namespace {

// Without a display there is nothing to find or close, and the program goes on. (The
// connection is opened on first use; no other test in this program opens it.)
TEST(TopLevelWindowsWithoutDisplay, FindNothingAndCloseNothing) {
    const char* display = getenv("DISPLAY");
    const std::optional<std::string> saved =
        display ? std::optional<std::string>(display) : std::nullopt;
    unsetenv("DISPLAY");

    EXPECT_FALSE(FindWindowW(u"Outlook Express Browser Class", nullptr));
    EXPECT_FALSE(FindWindowW(nullptr, nullptr));
    int visited = 0;
    EXPECT_FALSE(EnumWindows([&](TopLevelWindow) { return ++visited > 0; }));
    EXPECT_EQ(visited, 0);
    EXPECT_EQ(GetWindowTextW({1}), u"");
    EXPECT_FALSE(IsWindow({1}));
    EXPECT_FALSE(CloseTopLevelWindow({1}));

    if (saved) setenv("DISPLAY", saved->c_str(), 1);
}

}  // namespace
}  // namespace platform
