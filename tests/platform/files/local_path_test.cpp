/*
 * Checks ParseLocalPath against a table of Windows paths. A full path on drive C is accepted,
 * normalised into its Text() form and split into components. Other drives, relative paths, rooted
 * paths without a drive, UNC paths, drive-relative and empty paths, and names holding |, :, ? or a
 * tab are refused.
 */
#include "platform/files/local_path.h"

#include <gtest/gtest.h>

#include <optional>

#include "platform/text/text.h"

namespace platform {
namespace {

TEST(LocalPath, TakesFullPathsOnDriveCApart) {
    // Worked case: "c:/a//b/./c/../d/" gets its drive letter upper-cased and backslashes; the
    // empty and "." parts are dropped, ".." removes c and the trailing slash goes, giving
    // "C:\a\b\d" with three components; "C:\..\a" stops at the root and keeps one.
    const struct {
        std::u16string_view path;
        std::optional<std::u16string_view> text;  // nothing when refused
        // Counts the names after the drive, so the bare root "C:\" has none.
        std::size_t components;
    } cases[] = {
        {u"C:\\Program Files\\Windows Mail\\winmail.exe",
         u"C:\\Program Files\\Windows Mail\\winmail.exe", 3},
        {u"c:/a//b/./c/../d/", u"C:\\a\\b\\d", 3},
        {u"C:\\", u"C:\\", 0},
        {u"C:/", u"C:\\", 0},
        {u"C:\\..\\a", u"C:\\a", 1},
        {u"C:\\プログラム\\メール ソフト\\起動.exe", u"C:\\プログラム\\メール ソフト\\起動.exe", 3},
        {u"D:\\a.exe", std::nullopt, 0},
        {u"a\\b.exe", std::nullopt, 0},
        {u"\\a\\b.exe", std::nullopt, 0},
        {u"\\\\server\\share\\a.exe", std::nullopt, 0},
        {u"C:a.exe", std::nullopt, 0},
        {u"C:", std::nullopt, 0},
        {u"", std::nullopt, 0},
        {u"C:\\a|b", std::nullopt, 0},
        {u"C:\\a:b", std::nullopt, 0},
        {u"C:\\a?\\b", std::nullopt, 0},
        {u"C:\\a\tb", std::nullopt, 0},
    };
    for (const auto& c : cases) {
        const std::optional<LocalPath> path = ParseLocalPath(c.path);
        // ASSERT rather than EXPECT, so a refused path is never dereferenced below; the message
        // names the input.
        ASSERT_EQ(c.text.has_value(), path.has_value()) << ToUtf8(c.path);
        if (!path) continue;
        EXPECT_EQ(*c.text, path->Text()) << ToUtf8(c.path);
        EXPECT_EQ(c.components, path->components.size()) << ToUtf8(c.path);
    }
}

}  // namespace
}  // namespace platform
