/*
 * Tests loading of conversion recipe files. A recipe image built by the styles test helpers is
 * written into a test program folder, and LoadConversionFile reads it back by number. The tests
 * check the parsed steps, the header text, flag and value accessors, and the path and
 * duration-name helpers. A malformed image must return kRecipeBadFormat and leave the recipe
 * loaded before it unchanged, so one object is loaded from a good file first and then reused for
 * the bad ones.
 */
#include "modeling/conv_recipe.h"

#include <gtest/gtest.h>

#include "test_folder.h"

namespace qv {
namespace {

using styles::BuildHeader;
using styles::HeaderFields;
using styles::WriteRecipeImage;
using testing::Row;

// Builds three rows: converter 46 with a 1552-byte blob of sevens, converter 13, which the loader
// skips, and converter 59, stored disabled. Both tempo bounds are 60, so the tempo text collapses
// to one value.
std::vector<uint8_t> SampleRecipe() {
    HeaderFields h;
    h.tempo[0] = 60;
    h.tempo[1] = 60;
    h.durations[0] = 32;
    h.durations[1] = 128;
    h.velocity[0] = -5;
    h.velocity[1] = 3;
    h.timeBase = 120;
    h.meter = "4/4";
    h.actions[1] = "Solo Transf.";
    h.description = "Gentle swing.";
    h.available[5] = 0;
    h.keep[2] = 0;
    h.initial[3] = -2;
    std::vector<styles::RecipeRow> rows = {Row(46, std::vector<uint8_t>(1552, 7)), Row(13), Row(59, {}, 1)};
    rows[0].depths[3] = {80, -4};
    return WriteRecipeImage(BuildHeader(h), rows);
}

TEST(ConvRecipe, LoadsRowsAndHeaderFromTheProgramFolder) {
    const std::string dir = testing::UseTestProgramFolder();
    ASSERT_TRUE(styles::WriteFile(dir + "00007.CNV", SampleRecipe()));
    ConversionRecipe recipe;
    ASSERT_EQ(LoadConversionFile(7, recipe), kRecipeOk);
    const auto& steps = recipe.steps;
    EXPECT_STREQ(steps[0].name, "step 46");
    EXPECT_EQ(steps[0].number, 46);
    EXPECT_EQ(steps[0].blobSize, 1552);
    EXPECT_EQ(steps[0].blob[1551], 7);
    EXPECT_GE(steps[0].blob.size(), kMinBlobStorage);
    // The blob buffer holds at least kMinBlobStorage bytes, so index 1552 lies past the stored
    // size but still inside the buffer, and it must read zero.
    EXPECT_EQ(steps[0].blob[1552], 0) << "padding behind a stored blob is zero";
    EXPECT_EQ(steps[0].depths[3].depth, 80);
    EXPECT_EQ(steps[0].depths[3].random, -4);
    EXPECT_TRUE(steps[0].IsActive());
    EXPECT_FALSE(steps[1].IsActive()) << "converter 13 is skipped";
    EXPECT_FALSE(steps[2].IsActive()) << "disabled";
    EXPECT_EQ(steps[3].number, kEmptyConverter);

    // Item 8 turns the stored durations 32 and 128 into the names 1/4 and 1/1. Unset items 0 and
    // 15 and the out-of-range -1 give empty text.
    const std::pair<int, const char*> texts[] = {
        {1, "Solo Transf."}, {0, ""}, {5, "Gentle swing."}, {6, "4/4"}, {7, "60"},
        {8, "1/4...1/1"}, {9, "-5...3"}, {14, "120"}, {15, ""}, {-1, ""}};
    for (auto [item, text] : texts) EXPECT_EQ(GetCnvHeaderText(recipe, item), text) << "item " << item;
    EXPECT_EQ(GetCnvHeaderFlag(recipe, 4), 1);
    EXPECT_EQ(GetCnvHeaderFlag(recipe, 5), 0);
    EXPECT_EQ(GetCnvHeaderFlag(recipe, 8), 0);
    // Value 2 reads keep[2], cleared to 0 above, and value 9 reads initial[3], set to -2.
    EXPECT_EQ(GetCnvHeaderValue(recipe, 2), 0);
    EXPECT_EQ(GetCnvHeaderValue(recipe, 1), 1);
    EXPECT_EQ(GetCnvHeaderValue(recipe, 9), -2);
    EXPECT_EQ(GetCnvHeaderValue(recipe, 10), 0);
    // Number -1 returns kRecipeOk without replacing anything, so the steps loaded above stay.
    EXPECT_EQ(LoadConversionFile(-1, recipe), kRecipeOk);
    EXPECT_EQ(recipe.steps[0].number, 46) << "-1 loads nothing";
}

TEST(ConvRecipe, PathsAndTexts) {
    testing::UseTestProgramFolder();
    // Numbers are padded to five digits, and 123456 shows that wider numbers keep every digit.
    EXPECT_EQ(RecipePath(7), std::string(QV_TEST_PROGRAM_FOLDER) + "/STYLES/00007.CNV");
    EXPECT_EQ(RecipePath(123456), std::string(QV_TEST_PROGRAM_FOLDER) + "/STYLES/123456.CNV");
    // A range with equal names prints one name, as 1000 and 1000 give 8/1. Ticks 0 and 1 both name
    // 1/64T, and DurationName also gives that name for -3.
    EXPECT_EQ(FormatDurationRange(8, 60), "1/16...1/2");
    EXPECT_EQ(FormatDurationRange(1000, 1000), "8/1");
    EXPECT_EQ(FormatDurationRange(0, 1), "1/64T...1/64T");
    EXPECT_STREQ(DurationName(21), "1/8");
    EXPECT_STREQ(DurationName(22), "1/4T");
    EXPECT_STREQ(DurationName(-3), "1/64T");

    std::array<uint8_t, kCnvHeaderSize> h{};
    std::memset(&h[58], 'x', 16 + 8);  // the meter field without its terminator
    // With no terminator the meter text stops at 16 characters instead of running into the next 8
    // bytes.
    EXPECT_EQ(CnvHeaderText(h, 6), std::string(16, 'x'));
    EXPECT_EQ(CnvHeaderText(h, 14), "Indifferent");
}

TEST(ConvRecipe, MalformedFilesKeepTheLoadedRecipe) {
    const std::string dir = testing::UseTestProgramFolder();
    ASSERT_TRUE(styles::WriteFile(dir + "00017.CNV", SampleRecipe()));
    ConversionRecipe recipe;
    ASSERT_EQ(LoadConversionFile(17, recipe), kRecipeOk);
    const std::string description = GetCnvHeaderText(recipe, 5);

    const auto good = SampleRecipe();
    auto with = [&](size_t at, std::vector<uint8_t> bytes) {
        auto v = good;
        std::copy(bytes.begin(), bytes.end(), v.begin() + long(at));
        return v;
    };
    // The first row starts at 714, after the row count word at 712. With the 7-character name
    // "step 46", the blob size word sits at 714 + 2 + 7 + 2 = 725.
    const size_t row0 = 714;
    const size_t row0Size = row0 + 2 + 7 + 2;  // name length, name, number: the blob size word
    // Read as signed little-endian words, 0x8000 makes the blob size negative and 0x7FFF makes it
    // run past the file; 0xFFFF gives a negative name length.
    std::vector<std::pair<const char*, std::vector<uint8_t>>> cases = {
        {"magic", with(0, {'S', 'A', 'C', 'X'})},
        {"header size", with(4, {0xC1, 0x02})},
        {"header magic", with(6, {'Q', 'V', '2', '2'})},
        {"too many rows", with(712, {65, 0})},
        {"name too long", with(row0, {64, 0})},
        {"negative name", with(row0, {0xFF, 0xFF})},
        {"negative blob size", with(row0Size, {0x00, 0x80})},
        {"blob past the end", with(row0Size, {0xFF, 0x7F})},
        {"truncated in the pairs", std::vector<uint8_t>(good.begin(), good.end() - 3)},
        {"truncated in the header", std::vector<uint8_t>(good.begin(), good.begin() + 300)},
        {"empty", {}},
    };
    // Every bad image, empty and truncated ones included, must fail without touching the
    // description or the first step loaded from file 17.
    for (const auto& [what, image] : cases) {
        ASSERT_TRUE(styles::WriteFile(dir + "00008.CNV", image));
        EXPECT_EQ(LoadConversionFile(8, recipe), kRecipeBadFormat) << what;
        EXPECT_EQ(GetCnvHeaderText(recipe, 5), description) << what;
        EXPECT_EQ(recipe.steps[0].number, 46) << what;
        EXPECT_EQ(recipe.steps[0].blobSize, 1552) << what;
    }
    EXPECT_EQ(LoadConversionFile(99998, recipe), kRecipeCantOpen);
    EXPECT_EQ(recipe.steps[0].number, 46);
}

TEST(ConvRecipe, EmptyChainAndShortBlobs) {
    const std::string dir = testing::UseTestProgramFolder();
    ASSERT_TRUE(styles::WriteFile(dir + "00009.CNV", WriteRecipeImage(BuildHeader({}), {})));
    ConversionRecipe recipe;
    ASSERT_EQ(LoadConversionFile(9, recipe), kRecipeOk);
    for (const auto& s : recipe.steps) EXPECT_EQ(s.number, kEmptyConverter);
    // A blob stored shorter than its converter's layout is padded, never read past.
    ASSERT_TRUE(styles::WriteFile(dir + "00009.CNV", WriteRecipeImage(BuildHeader({}), {Row(51, {1, 2})})));
    ASSERT_EQ(LoadConversionFile(9, recipe), kRecipeOk);
    EXPECT_EQ(recipe.steps[0].blobSize, 2);
    // blobSize stays at the stored 2, while the buffer is at least 1806 bytes.
    EXPECT_GE(recipe.steps[0].blob.size(), 1806u);
}

}  // namespace
}  // namespace qv
