#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "modeling/conv_recipe.h"
#include "modeling/modeler_params.h"
#include "modeling/pad_model.h"
#include "modeling/source_analysis.h"
#include "songmodel/midi_track.h"
#include "songmodel/song.h"
#include "songmodel/working_set.h"

namespace qv {
namespace {

TEST(StyleDescription, MarksSetPadAxesAndNameRowSeven) {
    struct Case {
        const char* text;
        const char* visible;
        const char* name;
        int32_t axes[4];
    } cases[] = {
        {"Smooth legato%2365$Bend depth", "Smooth legato", "Bend depth", {2, 3, 6, 5}},
        {"Plain", "Plain", "Variable", {0, 1, 4, 7}},
        {"Ax%9x17", "Ax", "Variable", {0, 1, 1, 7}},          // 9 and x leave their axes
        {"A%01xx%xx45", "A", "Variable", {0, 1, 4, 5}},       // a second group goes on
        {"Cut%3", "Cut", "Variable", {3, 1, 4, 7}},           // ends inside the group
        {"Cut%", "Cut", "Variable", {0, 1, 4, 7}},
        {"$Only %1234 name", "", "Only %1234 name", {0, 1, 4, 7}},  // marks after "$" are the name
        {"Both%6$", "Both", "Variable", {6, 1, 4, 7}},        // inside a group "$" is no mark
    };
    for (const Case& c : cases) {
        int32_t axes[4] = {0, 1, 4, 7};
        StyleDescription d = ParseStyleDescription(c.text, axes);
        EXPECT_EQ(d.visible, c.visible) << c.text;
        EXPECT_EQ(d.variableName, c.name) << c.text;
        for (int i = 0; i < 4; ++i) EXPECT_EQ(axes[i], c.axes[i]) << c.text << " axis " << i;
    }
}

class ModelerParams : public ::testing::Test {
protected:
    void SetUp() override { Header({1, 1, 1, 1, 0, 1, 1, 1}, {0, 1, 0, 1, 0, 1}, {0, 90, 80, 70}); }
    // Availability, default keep flags and default initial values of the loaded style.
    void Header(std::initializer_list<uint8_t> avail, std::initializer_list<uint32_t> keep,
                std::initializer_list<int16_t> values) {
        auto& h = style.header;
        h.fill(0);
        std::memcpy(h.data(), "QV21", 4);
        size_t i = 0;
        for (uint8_t a : avail) h[74 + i++] = a;
        i = 0;
        for (uint32_t k : keep) {
            std::memcpy(&h[82 + 4 * i], &k, 4);
            ++i;
        }
        i = 0;
        for (int16_t v : values) {
            std::memcpy(&h[106 + 2 * i], &v, 2);
            ++i;
        }
    }
    ConversionRecipe style;
    TransformParams p = TransformParams::Defaults();
};

TEST_F(ModelerParams, StyleLoadResetsRowsUnlessTheUserKeepsThem) {
    p.depth[3] = 150;
    p.on[2] = 0;
    p.initialValue[1] = 5;
    LoadStyleParams(style, &p, true);
    EXPECT_EQ(p.available[4], 0);
    EXPECT_EQ(p.depth[3], 150);
    EXPECT_EQ(p.on[2], 0);
    EXPECT_EQ(p.initialValue[1], 5);
    LoadStyleParams(style, &p, false);
    EXPECT_EQ(p.depth[3], 100);
    EXPECT_EQ(p.on[2], 1);
    const int32_t flags[6] = {1, 1, 0, 1, 0, 1}, values[4] = {120, 90, 80, 70};
    EXPECT_TRUE(std::equal(flags, flags + 6, p.initialFlags));
    EXPECT_TRUE(std::equal(values, values + 4, p.initialValue));
}

TEST_F(ModelerParams, RndTogglesAvailableRowsBetweenTwentyAndZero) {
    LoadStyleParams(style, &p, false);
    EXPECT_TRUE(RndColumn(&p));
    for (int k = 0; k < 7; ++k) EXPECT_EQ(p.rnd[k], k == 4 ? 20 : 0) << k;  // row 4 is not offered
    EXPECT_TRUE(RndColumn(&p));
    for (int k = 0; k < 7; ++k) EXPECT_EQ(p.rnd[k], 20) << k;
    // Only rows that take part count as a change.
    for (int k = 0; k < 8; ++k) p.on[k] = 0;
    EXPECT_FALSE(RndColumn(&p));
    EXPECT_EQ(p.rnd[0], 0);
    p.rnd[1] = 7;  // not all 20: the target is 20
    p.on[1] = 1;
    EXPECT_TRUE(RndColumn(&p));
    EXPECT_EQ(p.rnd[0], 20);
}

TEST_F(ModelerParams, InitialColumnCycles) {
    std::fill(p.initialFlags, p.initialFlags + 6, 0);
    EXPECT_TRUE(InitialColumn(style, &p));
    EXPECT_EQ(std::count(p.initialFlags, p.initialFlags + 6, 1), 6);
    EXPECT_TRUE(InitialColumn(style, &p));  // all six down: the style's defaults
    const int32_t flags[6] = {1, 1, 0, 1, 0, 1};
    EXPECT_TRUE(std::equal(flags, flags + 6, p.initialFlags));
    EXPECT_EQ(p.initialValue[2], 80);
    EXPECT_TRUE(InitialColumn(style, &p));  // some down: all up
    EXPECT_EQ(std::count(p.initialFlags, p.initialFlags + 6, 0), 6);
    // A style that keeps everything: all six down go all up.
    Header({1, 1, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1}, {0, 90, 80, 70});
    std::fill(p.initialFlags, p.initialFlags + 6, 1);
    EXPECT_TRUE(InitialColumn(style, &p));
    EXPECT_EQ(std::count(p.initialFlags, p.initialFlags + 6, 0), 6);
}

TEST_F(ModelerParams, MuteAndDepthColumns) {
    LoadStyleParams(style, &p, false);
    EXPECT_TRUE(MuteColumn(&p));
    for (int k = 0; k < 8; ++k) EXPECT_EQ(p.on[k], k == 4 ? 1 : 0) << k;
    EXPECT_TRUE(MuteColumn(&p));
    for (int k = 0; k < 8; ++k) EXPECT_EQ(p.on[k], 1) << k;
    EXPECT_FALSE(DepthColumn(&p));
    p.depth[7] = 3;
    EXPECT_TRUE(DepthColumn(&p));
    EXPECT_EQ(p.depth[7], 100);
    std::fill(p.available, p.available + 8, 0);
    EXPECT_FALSE(MuteColumn(&p));
}

TEST(ModelerEditor, RangesAndTypedValues) {
    struct Case {
        int id, lo, hi;
    } ranges[] = {{kIdInitTempo, 10, 250}, {kIdInitVelocity, 0, 127}, {kIdInitPan, 0, 127},
                  {kIdDepthFirst, 0, 200}, {kIdDepthFirst + 7, 0, 200}, {kIdRndFirst + 6, 0, 30}};
    for (const Case& c : ranges) {
        int lo = -1, hi = -1;
        ASSERT_TRUE(EditRange(c.id, &lo, &hi)) << c.id;
        EXPECT_EQ(lo, c.lo) << c.id;
        EXPECT_EQ(hi, c.hi) << c.id;
    }
    int lo, hi;
    EXPECT_FALSE(EditRange(kIdRndFirst + 7, &lo, &hi));  // row 7 has no randomness
    EXPECT_FALSE(EditRange(kIdDelWheel, &lo, &hi));
    int v = 55;
    EXPECT_TRUE(ParseEditValue("200", 0, 200, &v));
    EXPECT_EQ(v, 200);
    for (const char* bad : {"300", "", "-1", "1x", " 5", "9999999"}) {
        v = 55;
        EXPECT_FALSE(ParseEditValue(bad, 0, 200, &v)) << bad;
        EXPECT_EQ(v, 55);
    }
    EXPECT_FALSE(ParseEditValue("9", 10, 250, &v));
}

TEST(ParameterPad, ThumbPlaceRoundsHalfStepsUpward) {
    // A field 73 pixels wide: 100 steps are 36.5 pixels.
    PadGeometry g = MakePadGeometry(0, 0, 96, 96);
    ASSERT_EQ(g.fieldRight - g.fieldLeft, 73);
    PadAxes a;
    int x, y;
    a.xValue = 200;
    a.yValue = 0;
    ThumbTopLeft(g, a, &x, &y);
    EXPECT_EQ(x + 10, g.cx + 37);
    EXPECT_EQ(y + 10, g.cy + 36);  // -36.5 truncates to -36, and y grows downwards
    a.xValue = 0;
    a.xEnabled = false;
    ThumbTopLeft(g, a, &x, &y);
    EXPECT_EQ(x + 10, g.cx);  // a fixed axis stays at the centre
    EXPECT_EQ(RoundToInt(-36.5), -36);
    EXPECT_EQ(RoundToInt(36.49), 36);
}

TEST(ParameterPad, DragAndKeysFollowTheStoringRule) {
    PadAxes a;
    EXPECT_EQ(PadDrag(&a, 5, -3), kPadBoth);
    EXPECT_EQ(a.xValue, 105);
    EXPECT_EQ(a.yValue, 103);  // upwards increases
    EXPECT_EQ(PadDrag(&a, 500, 0), kPadX);
    EXPECT_EQ(a.xValue, 200);
    EXPECT_EQ(PadDrag(&a, 1, 0), kPadNone);  // clamped: nothing to tell
    // One row on both axes moves along the diagonal, X first.
    PadAxes same;
    same.yRow = same.xRow;
    EXPECT_EQ(PadDrag(&same, 4, -9), kPadX);
    EXPECT_EQ(same.xValue, 104);
    EXPECT_EQ(same.yValue, 104);
    EXPECT_EQ(PadDrag(&same, 0, -2), kPadY);
    EXPECT_EQ(same.xValue, 106);
    // An axis whose row is off does not move.
    PadAxes off;
    off.xEnabled = false;
    EXPECT_EQ(PadDrag(&off, 7, -7), kPadY);
    EXPECT_EQ(off.xValue, 100);
    EXPECT_EQ(PadKeyPress(&a, kPadKeyHome), kPadBoth);
    EXPECT_EQ(a.xValue, 100);
    EXPECT_EQ(PadKeyPress(&a, kPadKeyUp), kPadY);
    EXPECT_EQ(a.yValue, 101);
    EXPECT_EQ(PadKeyPress(&off, kPadKeyLeft), kPadNone);
}

// Notes in ticks at division 120 (q = 15): start, key, duration.
std::vector<EventRecord> Notes(std::initializer_list<std::array<uint32_t, 3>> notes) {
    std::vector<EventRecord> v;
    for (auto& n : notes) v.push_back(EventRecord::Note(n[0], uint8_t(n[1]), 100, n[2], 0));
    return v;
}

SourceAnalysis Analyze(std::vector<EventRecord> r, int division = 120, int num = 4, int power = 2) {
    r.push_back(EventRecord::End(100000));
    SourceAnalysis a;
    EXPECT_TRUE(AnalyzeBlock(r.data(), r.size(), division, num, power, 11, &a));
    return a;
}

TEST(SourceAnalysis, ScoreTypeFromOverlaps) {
    struct Case {
        const char* what;
        std::vector<EventRecord> notes;
        const char* score;
    } cases[] = {
        {"single notes", Notes({{0, 60, 120}, {120, 62, 120}, {240, 64, 120}}), "Solo"},
        {"legato touch", Notes({{0, 60, 130}, {120, 62, 130}, {240, 64, 120}}), "Solo"},  // less than q
        {"two-note chords", Notes({{0, 60, 120}, {0, 64, 120}, {120, 62, 120}, {120, 65, 120}}), "Poly-2"},
        {"melody and a triad",
         Notes({{0, 60, 120}, {120, 62, 120}, {240, 60, 120}, {240, 64, 120}, {240, 67, 120}}), "Solo/Poly-3"},
        {"only short notes", Notes({{0, 60, 10}, {20, 62, 14}}), "Not recognized"},
    };
    for (auto& c : cases) EXPECT_EQ(Analyze(c.notes).text[kAnScoreType], c.score) << c.what;
}

TEST(SourceAnalysis, TracksOfTheCombinedBlockAreWalkedOneByOne) {
    // Two melodies selected together: each track's notes keep their song times in the block.
    std::vector<EventRecord> r = Notes({{0, 60, 120}, {120, 62, 120}, {0, 48, 120}, {120, 50, 120}});
    r.push_back(EventRecord::End(480));
    const std::vector<CombinedPart> parts = {{-1, 0, 0}, {0, 0, 2}, {1, 2, 2}};
    SourceAnalysis a;
    ASSERT_TRUE(AnalyzeBlock(r.data(), r.size(), 120, 4, 2, 11, &a, &parts));
    EXPECT_EQ(a.text[kAnScoreType], "Solo");
}

// Part by part the figures are those of the whole set in one block: ranges over every track and
// the tempo part, the polyphony of each track alone, the initial state at the range start.
TEST(SourceAnalysis, WorkingSetPartByPartMatchesTheCombinedBlock) {
    CSong song;
    song.m_pConductor = std::make_unique<CMidiTrack>(-1);
    song.m_pConductor->Alloc(3);
    EventRecord* c = song.m_pConductor->Lock();
    c[0] = EventRecord::Tempo(0, 90);
    c[1] = EventRecord::Tempo(600, 132);
    c[2] = EventRecord::End(2000);
    song.m_pConductor->m_nEventCount = 2;
    song.m_pConductor->Unlock();
    const std::vector<std::vector<EventRecord>> tracks = {
        // A solo line with expression, and a controller before the range start.
        {EventRecord::ChannelMessage(0, 0xB0, 11, 50), EventRecord::Note(200, 60, 70, 120, 0),
         EventRecord::Note(320, 62, 80, 120, 0), EventRecord::ChannelMessage(400, 0xB0, 11, 90)},
        // Triads, with a phrase marker; and a short note that no polyphony walk takes.
        {EventRecord::Note(200, 48, 100, 240, 1), EventRecord::Note(200, 52, 100, 240, 1),
         EventRecord::Note(200, 55, 110, 240, 1), EventRecord::Marker(300, false, 1),
         EventRecord::Note(500, 40, 20, 5, 1)},
        {},
    };
    for (size_t i = 0; i < tracks.size(); ++i) {
        auto t = std::make_unique<CMidiTrack>(int(i));
        t->Alloc(tracks[i].size() + 1);
        EventRecord* r = t->Lock();
        std::copy(tracks[i].begin(), tracks[i].end(), r);
        r[tracks[i].size()] = EventRecord::End(2000);
        t->m_nEventCount = uint32_t(tracks[i].size());
        t->Unlock();
        song.m_Tracks.push_back(std::move(t));
    }
    for (uint32_t from : {0u, 100u, 700u}) {
        CWorkingSet ws;
        ws.AttachSong(&song, {0, 1, 2}, from, 1500);
        ASSERT_TRUE(ws.Extract());
        QvHandle h = ws.BuildCombined();
        ASSERT_TRUE(h);
        const std::vector<CombinedPart> parts = ws.CombinedParts();
        SourceAnalysis whole, byPart;
        ASSERT_TRUE(AnalyzeBlock(static_cast<const EventRecord*>(h->data), mem::Size(h) / sizeof(EventRecord), 120,
                                 4, 2, 11, &whole, &parts));
        mem::Free(h);
        ASSERT_TRUE(AnalyzeWorkingSet(ws, 120, 4, 2, 11, &byPart));
        for (int i = 0; i < kAnalysisItems; ++i) EXPECT_EQ(byPart.text[i], whole.text[i]) << from << " item " << i;
        if (from == 0) {
            EXPECT_EQ(byPart.text[kAnScoreType], "Solo/Poly-3");
            EXPECT_EQ(byPart.text[kAnTempo], "90...132");
        }
    }
}

TEST(SourceAnalysis, RangesMeterAndMissingKinds) {
    std::vector<EventRecord> r = Notes({{0, 48, 60}, {60, 72, 480}});
    r[1].b[4] = 30;
    r.insert(r.begin(), EventRecord::Tempo(0, 96));
    r.push_back(EventRecord::Tempo(480, 140));
    r.push_back(EventRecord::ChannelMessage(500, 0xB0, 11, 64));
    r.push_back(EventRecord::Marker(520, false, 0));
    SourceAnalysis a = Analyze(r, 120, 3, 3);
    EXPECT_EQ(a.text[kAnTempo], "96...140");
    EXPECT_EQ(a.text[kAnDurations], "1/8...1/1");  // an eighth and a whole note
    EXPECT_EQ(a.text[kAnVelocity], "30...100");
    EXPECT_EQ(a.text[kAnExpression], "64");
    EXPECT_EQ(a.text[kAnPhraseMarkers], "YES");
    EXPECT_EQ(a.text[kAnKeys], "48...72");
    EXPECT_EQ(a.text[kAnTimeBase], "120");
    EXPECT_EQ(a.text[kAnMeter], "3/8");
    SourceAnalysis bare = Analyze(Notes({{0, 60, 120}}), 120, 0, 2);
    EXPECT_EQ(bare.text[kAnTempo], "No data");
    EXPECT_EQ(bare.text[kAnExpression], "No data");
    EXPECT_EQ(bare.text[kAnPhraseMarkers], "NO");
    EXPECT_EQ(bare.text[kAnMeter], "Indifferent");
    SourceAnalysis empty = Analyze({}, 120);
    EXPECT_EQ(empty.text[kAnDurations], "No data");
    EXPECT_EQ(empty.text[kAnKeys], "No data");
    // Below 32 ticks a quarter the durations still have names.
    EXPECT_EQ(Analyze(Notes({{0, 60, 24}}), 24).text[kAnDurations], "1/4");
}

TEST(SourceAnalysis, PolyphonyOverALongSongAtATinyTimeBase) {
    // Division 4 steps one tick at a time; a pedal note under a long melody must not stall it.
    std::vector<EventRecord> r = Notes({{0, 36, 60000}});
    for (uint32_t t = 0; t < 60000; t += 4) r.push_back(EventRecord::Note(t, 60, 100, 4, 0));
    SortTrackEvents(r.data(), r.size());
    r.push_back(EventRecord::End(70000));
    bool solo = true;
    int poly = 0;
    AnalyzePolyphony(r.data(), r.size(), 4, &solo, &poly);
    EXPECT_EQ(poly, 2);
    EXPECT_FALSE(solo);
}

TEST(SourceAnalysis, CountOverlapsNumbersTheFollowers) {
    std::vector<EventRecord> r = Notes({{0, 60, 100}, {10, 62, 10}, {20, 64, 10}, {100, 65, 10}});
    r.push_back(EventRecord::End(200));
    EXPECT_EQ(CountOverlaps(&r[0], r.data() + r.size()), 3);
    EXPECT_EQ(r[1].b[7] >> 4, 2);
    EXPECT_EQ(r[2].b[7] >> 4, 3);
    EXPECT_EQ(r[3].b[7] >> 4, 0);  // starts at the end: not overlapped
    EXPECT_EQ(CountOverlaps(&r[1], r.data() + r.size()), 3);  // its own number + 1
    EXPECT_EQ(CountOverlaps(&r[3], r.data() + r.size()), 1);
}

}  // namespace
}  // namespace qv
