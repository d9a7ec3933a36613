/*
 * Tests how the application settings are read and written through an in-memory store. It covers
 * every default on an empty store, the clamping or fallback of each stored value, the bare-name
 * check on list files, colour parsing, and the round trip of the keys written at shutdown.
 * ReadAllSettings writes its results into globals shared by all tests. Each case therefore resets
 * those globals, the transform settings and the store before it reads.
 */
#include "ui/app_settings.h"

#include <gtest/gtest.h>

#include "document/doc.h"

namespace qv {
namespace {

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetSettingsDefaults();
        // Ctrls2 starts from the lane mask before each read, as the shutdown test repeats by hand
        // after ResetSettingsDefaults.
        g_nCtrls2 = kControllersLaneMask;
    }
    // Values are keyed by section and key together, so the same key name in two sections stays
    // separate.
    void Set(const char* section, const char* key, const std::string& v) { store.values[{section, key}] = v; }
    MemorySettingsStore store;
    SystemColors sys;
    TransformSettings transform;
};

TEST_F(SettingsTest, EmptyStoreGivesEveryDefault) {
    ReadAllSettings(store, sys, transform);
    EXPECT_EQ(g_nHZoom, 8);
    EXPECT_EQ(g_nVZoomPhr, 1);
    EXPECT_EQ(g_nVZoomCtr, 1);
    EXPECT_EQ(g_nPrmHdrWidth, (std::array<int, 7>{30, 128, 24, 40, 128, 48, 48}));
    EXPECT_EQ(g_szPatchesFile, "gm.prg");
    EXPECT_EQ(g_szCtrlsFile, "gm.ctl");
    EXPECT_EQ(g_szDrumsFile, "gmnotes.drm");
    EXPECT_EQ(g_nMidiDev, -1);
    EXPECT_EQ(transform.byExprCtrl, 11);
    EXPECT_EQ(g_byPhraseCtrl, 50);
    EXPECT_EQ(transform.nThinThreshold, (std::array<int, 5>{1, 4, 4, 8, 2}));
    EXPECT_EQ(transform.bThinEnable, (std::array<int, 5>{1, 1, 1, 1, 1}));
    EXPECT_EQ(g_nFontHeight, 15);
    EXPECT_EQ(g_Colors[kClrVel], MakeRgb(104, 210, 240));
    EXPECT_EQ(g_Colors[kClrWndNorm], sys.window);
    EXPECT_EQ(g_Colors[kClrGrid1], sys.buttonFace);
    EXPECT_EQ(g_nCtrls1, 124);
    EXPECT_EQ(g_nCtrls2, 252);
    EXPECT_EQ(g_nGrid1, 0);
    EXPECT_EQ(g_nGrid2, 8);
    EXPECT_EQ(g_szLastDir, "");
    // Reading must not write back, so the count of writes stays at zero.
    EXPECT_EQ(store.writes, 0) << "reading writes nothing";
}

TEST_F(SettingsTest, StoredValuesAreClampedOrFallBack) {
    struct Case {
        const char* section;
        const char* key;
        const char* stored;
        const int* global;
        int expected;
    };
    // The expression and phrase controllers are copied into these int statics after each read, so
    // every case can compare its result through one const int pointer.
    static int expr, phrase;
    // The expected values show each key's rule. HZoom clamps to 1..24 (0 gives 1, 30 gives 24).
    // Expr outside 0..127 falls back to 11. FontHeight falls back to 15 when out of range or not a
    // number, yet accepts 18. A number too big for int, as in the last row, also falls back to the
    // default 8.
    const Case cases[] = {
        {"State", "HZoom", "0", &g_nHZoom, 1},
        {"State", "HZoom", "30", &g_nHZoom, 24},
        {"State", "VZoomPhr", "9", &g_nVZoomPhr, 8},
        {"State", "VZoomCtr", "-4", &g_nVZoomCtr, 1},
        {"State", "ScrollCtr", "-5", &g_nScrollCtr, 0},
        {"State", "ScrollPhr", "77", &g_nScrollPhr, 77},
        {"State", "PrmHdr3", "-1", &g_nPrmHdrWidth[3], 40},
        {"State", "PrmHdr4", "100000", &g_nPrmHdrWidth[4], kMaxPrmColumnWidth},
        {"State", "PrmHdr1", "2147483647", &g_nPrmHdrWidth[1], kMaxPrmColumnWidth},
        {"State", "PrmHdr2", "2048", &g_nPrmHdrWidth[2], 2048},
        {"Options", "SysExDelay", "10001", &g_nSysExDelay, 0},
        {"Options", "SysExDelay", "10000", &g_nSysExDelay, 10000},
        {"Options", "SysExReact", "-1", &g_nSysExReact, 0},
        {"Options", "aoV0", "0", &transform.nThinThreshold[0], 1},
        {"Options", "aoV4", "100", &transform.nThinThreshold[4], 64},
        {"Options", "aoB2", "0", &transform.bThinEnable[2], 0},
        {"Options", "Expr", "267", &expr, 11},
        {"Options", "Expr", "128", &expr, 11},
        {"Options", "Expr", "-1", &expr, 11},
        {"Options", "Expr", "7", &expr, 7},
        {"Options", "Phrase", "300", &phrase, 50},
        {"Options", "Phrase", "127", &phrase, 127},
        {"Options", "FontHeight", "8", &g_nFontHeight, 15},
        {"Options", "FontHeight", "19", &g_nFontHeight, 15},
        {"Options", "FontHeight", "18", &g_nFontHeight, 18},
        {"Options", "FontHeight", "nine", &g_nFontHeight, 15},
        {"State", "Grid1", "11", &g_nGrid1, 0},
        {"State", "Grid2", "-1", &g_nGrid2, 8},
        {"State", "Grid2", "10", &g_nGrid2, 10},
        {"State", "Ctrls1", "255", &g_nCtrls1, 124},
        {"State", "Ctrls2", "4", &g_nCtrls2, 4},
        {"State", "HZoom", "99999999999999", &g_nHZoom, 8},
    };
    for (const Case& c : cases) {
        // SetUp, a fresh transform and a cleared store keep one case's stored value from leaking
        // into the next case.
        SetUp();
        transform = TransformSettings{};
        store.values.clear();
        Set(c.section, c.key, c.stored);
        ReadAllSettings(store, sys, transform);
        // These copies must come after the read, because the table points at the statics and not
        // at the read results.
        expr = transform.byExprCtrl;
        phrase = g_byPhraseCtrl;
        EXPECT_EQ(*c.global, c.expected) << c.section << "/" << c.key << " = " << c.stored;
    }
}

TEST_F(SettingsTest, NameListFilesMustBeBareNames) {
    // Patches and Drums hold paths with directory parts, so both fall back to their defaults; only
    // the bare name for Controllers is taken.
    Set("Options", "Patches", "../../etc/passwd");
    Set("Options", "Controllers", "my.ctl");
    Set("Options", "Drums", "/tmp/x.drm");
    ReadAllSettings(store, sys, transform);
    EXPECT_EQ(g_szPatchesFile, "gm.prg");
    EXPECT_EQ(g_szCtrlsFile, "my.ctl");
    EXPECT_EQ(g_szDrumsFile, "gmnotes.drm");
}

TEST_F(SettingsTest, FontFaceIsCutTo31Characters) {
    // A 40-character face name keeps only its first 31 characters.
    Set("Options", "FontFaceName", std::string(40, 'F'));
    ReadAllSettings(store, sys, transform);
    EXPECT_EQ(g_szFontFace, std::string(31, 'F'));
}

TEST_F(SettingsTest, ColoursParseAsThreeIntegersOrKeepTheDefault) {
    struct Case {
        const char* text;
        ColorRef expected;
    } cases[] = {
        {"300,0,0", MakeRgb(44, 0, 0)},
        {"1,2", MakeRgb(104, 210, 240)},
        {"", MakeRgb(104, 210, 240)},
        {"a,b,c", MakeRgb(104, 210, 240)},
        {"0x10, 010, 3", MakeRgb(16, 8, 3)},
        {"1 ,2,3", MakeRgb(104, 210, 240)},  // the comma must follow the number
        {"-1,256,7trailing", MakeRgb(255, 0, 7)},
        {"99999999999999999999,0,0", MakeRgb(255, 0, 0)},
    };
    // The cases show that a part outside a byte keeps its low 8 bits (300 gives 44, -1 gives 255,
    // 256 gives 0). Hex and octal prefixes are read and text after the third number is ignored.
    // Fewer than three numbers, letters, or an empty string leave the default colour.
    for (const auto& c : cases) {
        SetUp();
        Set("Colors", "Vel", c.text);
        ReadAllSettings(store, sys, transform);
        EXPECT_EQ(g_Colors[kClrVel], c.expected) << '"' << c.text << '"';
    }
    ColorRef kept = 5;
    // A 300-digit string is refused, and the colour passed in is left unchanged.
    EXPECT_FALSE(ReadProfileColor(std::string(300, '1'), kept));
    EXPECT_EQ(kept, 5u);
}

TEST_F(SettingsTest, EveryColourKeyRoundTrips) {
    // Each key i gets its own colour (i, 2i, 3i), so a key read into the wrong slot shows up as a
    // mismatch.
    for (int i = 0; i < kColorCount; ++i) Set("Colors", kColorKeys[i], FormatProfileColor(MakeRgb(i, 2 * i, 3 * i)));
    ReadAllSettings(store, sys, transform);
    for (int i = 0; i < kColorCount; ++i) EXPECT_EQ(g_Colors[i], MakeRgb(i, 2 * i, 3 * i)) << kColorKeys[i];
}

TEST_F(SettingsTest, ShutdownKeysComeBackAtTheNextStart) {
    g_szLastDir = "/home/u/songs";
    g_nCtrls1 = 8;
    g_nCtrls2 = 128;
    g_nGrid1 = 3;
    g_nGrid2 = 5;
    g_nScrollPhr = 40;
    g_nScrollCtr = 9;
    g_nPrmHdrWidth[6] = 77;
    g_nHZoom = 12;
    // Both writers run before the reset. The read must then bring back every value, and PrmHdr6
    // must be stored under its own key.
    WriteShutdownSettings(store);
    WriteZoomSettings(store);
    ResetSettingsDefaults();
    // Ctrls2 is set to 252 by hand, as SetUp does, so the expected 128 can only come from the
    // store.
    g_nCtrls2 = 252;
    ReadAllSettings(store, sys, transform);
    EXPECT_EQ(g_szLastDir, "/home/u/songs");
    EXPECT_EQ(g_nCtrls1, 8);
    EXPECT_EQ(g_nCtrls2, 128);
    EXPECT_EQ(g_nGrid1, 3);
    EXPECT_EQ(g_nGrid2, 5);
    EXPECT_EQ(g_nScrollPhr, 40);
    EXPECT_EQ(g_nScrollCtr, 9);
    EXPECT_EQ(g_nPrmHdrWidth[6], 77);
    EXPECT_EQ(g_nHZoom, 12);
    EXPECT_EQ(store.values.count({"State", "PrmHdr6"}), 1u);
}

}  // namespace
}  // namespace qv
