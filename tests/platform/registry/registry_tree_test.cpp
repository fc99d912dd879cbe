/*
 * Checks RegistryTree's in-memory key hierarchy. Lookups ignore case, and Create keeps the stored
 * spelling of keys that already exist while adding the missing ones with the caller's spelling.
 * Subkeys lists only direct children, sorted by upper-cased name. KeyPathProblem returns a message
 * for a path the hive file cannot hold, or nothing when the path is acceptable.
 */
#include "platform/registry/registry_tree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform {
namespace {

// Reduces keys to their full paths so that whole lists can be compared at once.
std::vector<std::u16string> Paths(const std::vector<const RegistryKey*>& keys) {
    std::vector<std::u16string> paths;
    for (const RegistryKey* key : keys) paths.push_back(key->path);
    return paths;
}

TEST(RegistryTree, SubkeysAreTheDirectChildrenInTheOrderOfTheirUpperCaseNames) {
    RegistryTree tree;
    tree.Create(u"A\\b\\deep\\deeper");
    tree.Create(u"A\\C");
    tree.Create(u"A\\a");
    tree.Create(u"A_after");
    tree.Create(u"AB");
    // Looking up "a" finds "A". Its children sort as A, b, C because the names are compared in
    // upper case. The deeper keys under b are not listed.
    EXPECT_EQ(Paths(tree.Subkeys(u"a")), (std::vector<std::u16string>{u"A\\a", u"A\\b", u"A\\C"}));
    // Upper-casing decides this order. 'B' (0x42) sorts before '_' (0x5F), so AB comes before
    // A_after.
    EXPECT_EQ(Paths(tree.Subkeys(u"")), (std::vector<std::u16string>{u"A", u"AB", u"A_after"}));
    EXPECT_EQ(Paths(tree.Subkeys(u"A\\b\\deep\\deeper")), std::vector<std::u16string>{});
    EXPECT_EQ(Paths(tree.Subkeys(u"Missing")), std::vector<std::u16string>{});
    for (std::size_t i = 0; i < 3; ++i) {
        // Subkey returns the child's own name. substr(2) strips the leading "A\" from the full
        // path to get the same text.
        EXPECT_EQ(tree.Subkey(u"A", i), tree.Subkeys(u"A")[i]->path.substr(2));
    }
}

TEST(RegistryTree, CreateNamesMissingKeysBelowTheCaseOfTheirParents) {
    RegistryTree tree;
    tree.Create(u"Software\\Kelmora");
    const RegistryKey& key = tree.Create(u"SOFTWARE\\kelmora\\One\\Two\\Three");
    EXPECT_EQ(key.path, u"Software\\Kelmora\\One\\Two\\Three");
    EXPECT_EQ(tree.Find(u"software\\kelmora\\one")->path, u"Software\\Kelmora\\One");
    // Six keys: Software, Kelmora, One, Two and Three, plus the root.
    EXPECT_EQ(tree.Keys().size(), 6u);  // the root and five keys
    // Right below a key that exists, and at the top.
    EXPECT_EQ(tree.Create(u"SOFTWARE\\KELMORA\\Four").path, u"Software\\Kelmora\\Four");
    // Creating a key that already exists returns the existing key itself.
    EXPECT_EQ(&tree.Create(u"software\\kelmora\\four"), tree.Find(u"Software\\Kelmora\\Four"));
    EXPECT_EQ(tree.Create(u"Top").path, u"Top");
    // Two more than before: Four and Top.
    EXPECT_EQ(tree.Keys().size(), 8u);
}

TEST(RegistryTree, KeyPathsAreCheckedAgainstTheLimitsOfTheHivesFile) {
    std::u16string deepest = u"k";
    // This builds 512 levels, one k plus 511 more from the loop. That is the deepest path
    // accepted.
    for (int level = 1; level < 512; ++level) deepest += u"\\k";
    const struct {
        std::u16string path;
        std::optional<std::string> problem;
    } cases[] = {
        {u"", std::nullopt},
        {deepest, std::nullopt},
        {deepest + u"\\k", "512 階層より深いキーがあります"},
        {std::u16string(255, u'n'), std::nullopt},
        {std::u16string(256, u'n'), "255 文字より長いキー名があります"},
        {u"A\\\\B", "名前が空のキーがあります"},
        {u"A\\", "名前が空のキーがあります"},
        {u"A]", "「]」を含むキー名があります"},
        {u"[A", std::nullopt},
        {std::u16string(u"A\0B", 3), "制御文字を含むキー名があります"},
        {u"A\x7F", "制御文字を含むキー名があります"},
    };
    for (const auto& c : cases) {
        // A nullopt means the path is accepted. The path's length is printed, because the paths
        // themselves can be huge.
        EXPECT_EQ(KeyPathProblem(c.path), c.problem) << c.path.size();
    }
}

}  // namespace
}  // namespace platform
