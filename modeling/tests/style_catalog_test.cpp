/*
 * Exercises CStyleCatalog, which reads a style list and a folder tree from a catalogue image built
 * by WriteCatalogImage. The tests read the image from memory or from STYLES.DAT in the program
 * folder. They walk the tree item by item with NextTreeItem, or build it whole with Tree. They
 * also check that a malformed image is refused and leaves the earlier contents in place.
 */
#include "modeling/style_catalog.h"

#include <gtest/gtest.h>

#include "test_folder.h"

namespace qv {
namespace {

using styles::FolderCode;
using styles::WriteCatalogImage;

// A folder code's top bit gives its level: 0x80000000 is 0, 0x40000000 is 1, 0x20000000 is 2, and
// the low bits are the id. A code without these bits is a leaf: level -1, with the code as its id.
TEST(StyleCatalog, FolderCodesGiveLevelAndPicture) {
    const struct {
        uint32_t code;
        int level, id;
    } cases[] = {{0x80000000u, 0, 0}, {0x40000003u, 1, 3}, {0x20000001u, 2, 1}, {42, -1, 42}};
    for (auto c : cases) {
        CStyleCatalog cat;
        // The level 0 and level 1 folders before the case's row make any of the three levels a
        // legal next step.
        auto image = WriteCatalogImage({{42, "Any"}}, {{0x80000000u, "top"}, {0x40000000u, "one"}, {c.code, "x"}});
        ASSERT_TRUE(cat.LoadImage(image.data(), image.size())) << c.code;
        ASSERT_TRUE(cat.Lock());
        int level = 0, id = 0;
        std::string text;
        for (int k = 0; k < 3; ++k) ASSERT_TRUE(cat.NextTreeItem(&level, &id, &text));
        EXPECT_EQ(level, c.level) << c.code;
        EXPECT_EQ(id, c.id) << c.code;
        EXPECT_EQ(text, "x");
        // Past the last item NextTreeItem fails and empties the text.
        EXPECT_FALSE(cat.NextTreeItem(&level, &id, &text));
        EXPECT_EQ(text, "");
    }
}

TEST(StyleCatalog, ListAndTreeFromTheProgramFolder) {
    const std::string dir = testing::UseTestProgramFolder();
    ASSERT_TRUE(styles::WriteFile(
        dir + "STYLES.DAT",
        WriteCatalogImage({{0, "Plain"}, {5, "Swing"}, {2, "Ballad"}},
                          {{2, "Ballad"},  // a leaf before any folder sits at the top
                           {FolderCode(0, 1), "Jazz"},
                           {5, "Swing"},
                           {0, "Plain"},
                           {FolderCode(1, 2), "Slow"},
                           {2, "Ballad"},
                           {FolderCode(0, 3), "Pop"}})));
    CStyleCatalog cat;
    // The catalogue is not loaded by hand here; it is expected to read STYLES.DAT from the program
    // folder set above.
    EXPECT_EQ(cat.Count(), 3);
    // Six is the length of "Ballad", the longest of the three names.
    EXPECT_EQ(cat.LongestName(), 6u);
    std::vector<StyleEntry> list;
    ASSERT_TRUE(cat.Styles(&list));
    ASSERT_EQ(list.size(), 3u);
    // The list keeps file order: Plain, Swing, Ballad.
    EXPECT_EQ(list[1].id, 5u);
    EXPECT_EQ(list[2].name, "Ballad");

    std::vector<StyleTreeNode> tree;
    ASSERT_TRUE(cat.Tree(&tree));
    // Ballad is a leaf before any folder, then come the level 0 folders Jazz and Pop.
    ASSERT_EQ(tree.size(), 3u);
    EXPECT_FALSE(tree[0].folder);
    EXPECT_EQ(tree[1].text, "Jazz");
    EXPECT_EQ(tree[1].id, 1);
    EXPECT_EQ(tree[2].text, "Pop");
    const auto& jazz = tree[1].children;
    // Swing and Plain come out sorted, ahead of the level 1 folder Slow, which holds Ballad.
    ASSERT_EQ(jazz.size(), 3u);
    EXPECT_EQ(jazz[0].text, "Plain") << "leaves sorted";
    EXPECT_EQ(jazz[1].text, "Swing");
    EXPECT_TRUE(jazz[2].folder);
    ASSERT_EQ(jazz[2].children.size(), 1u);
    EXPECT_EQ(jazz[2].children[0].id, 2);
}

TEST(StyleCatalog, MalformedFilesLeaveTheCatalogueAsItWas) {
    // The catalogue holds one style, so a Count of 1 after each refusal shows the old contents
    // survived.
    const auto good = WriteCatalogImage({{1, "One"}}, {{FolderCode(0, 0), "F"}, {1, "One"}});
    CStyleCatalog cat;
    ASSERT_TRUE(cat.LoadImage(good.data(), good.size()));
    // Copies the good image and overwrites bytes starting at offset at.
    auto patched = [&](size_t at, std::vector<uint8_t> bytes) {
        auto v = good;
        std::copy(bytes.begin(), bytes.end(), v.begin() + long(at));
        return v;
    };
    // Each case is named by what it breaks. The cases are the header, a count or name length
    // reaching past the end, a tree cut off, a jump from level 0 to level 2, an odd folder code,
    // and an image too short for its header.
    const std::vector<std::pair<const char*, std::vector<uint8_t>>> cases = {
        {"magic", patched(0, {'Q', 'V', 'L', 'X'})},
        {"count past the end", patched(4, {9, 0, 0, 0})},
        {"name past the end", patched(12, {200})},
        {"no tree terminator", std::vector<uint8_t>(good.begin(), good.end() - 4)},
        {"level jump", WriteCatalogImage({{1, "One"}}, {{FolderCode(0, 0), "F"}, {FolderCode(2, 0), "G"}})},
        {"folder without high bits", WriteCatalogImage({{1, "One"}}, {{0x9000, "odd"}})},
        {"short", {'Q', 'V', 'L'}},
    };
    for (const auto& [what, image] : cases) {
        EXPECT_FALSE(cat.LoadImage(image.data(), image.size())) << what;
        EXPECT_EQ(cat.Count(), 1) << what;
    }
    std::vector<StyleEntry> list;
    ASSERT_TRUE(cat.Styles(&list));
    EXPECT_EQ(list[0].name, "One");

    CStyleCatalog missing;
    // A missing file fails to load.
    EXPECT_FALSE(missing.Load("/nonexistent/STYLES.DAT"));
    // An empty catalogue still loads, yet Styles refuses it.
    const auto none = WriteCatalogImage({}, {});
    ASSERT_TRUE(missing.LoadImage(none.data(), none.size()));
    EXPECT_FALSE(missing.Styles(&list)) << "a catalogue without styles cannot fill the list";
}

}  // namespace
}  // namespace qv
