// The headless geometry of the time panes: snap rule, tick/pixel/key mapping, lanes, zoom limits,
// scroll clamps, hit tests, the rubber band and the first visible event.
#include <gtest/gtest.h>

#include <vector>

#include "ui/pane_geometry.h"
#include "ui/rubber_band.h"
#include "ui/snap_grid.h"

namespace qv {
namespace {

TEST(SnapGrid, RuleCases) {
    struct Case {
        long t;
        int g;
        long m, d, end, want;
    } cases[] = {
        {59, 4, 480, 120, 4800, 0},     // nearer the earlier point
        {60, 4, 480, 120, 4800, 0},     // a tie goes to the earlier point
        {61, 4, 480, 120, 4800, 120},
        {240, 0, 480, 120, 4800, 0},    // measure grid, tie
        {241, 0, 480, 120, 4800, 480},
        {300, 1, 360, 120, 3600, 480},  // 3/4: the whole step runs past the next bar
        {400, 1, 360, 120, 3600, 360},
        {1003, 8, 480, 120, 4800, 990},
        {4790, 0, 480, 120, 4800, 4800},
        {4790, 0, 480, 120, 4500, 4500},  // cut at the song end
        {50, 12, 480, 120, 4800, 0},      // past the table: a measure
        {300, -3, 480, 120, 4800, 480},
        {7, 10, 480, 7, 4800, 7},         // a step of 0 becomes 1
    };
    for (const Case& c : cases)
        EXPECT_EQ(SnapToGrid(c.t, c.g, c.m, c.d, c.end), c.want) << "t " << c.t << " g " << c.g << " m " << c.m;
}

TEST(SnapGrid, StepsRestartAtEveryMeasure) {
    // Quarter triplets (80 ticks) do not divide a 3/4 bar of 330 ticks: the grid restarts at 330.
    const GridPoints p = GridAround(335, 5, 330, 120);
    EXPECT_EQ(p.lower, 330);
    EXPECT_EQ(p.upper, 410);
    EXPECT_EQ(GridStep(3, 480, 120), 160);
    EXPECT_EQ(GridStep(9, 480, 120), 20);
    EXPECT_EQ(GridStep(0, 360, 120), 360);
}

TEST(SnapGrid, ElevenNamesInDialogOrder) {
    EXPECT_STREQ(g_pszGridNames[0], "Measure");
    EXPECT_STREQ(g_pszGridNames[8], "Sixteenth");
    EXPECT_STREQ(g_pszGridNames[10], "32nd");
    EXPECT_EQ(ValidGridIndex(11), 0);
    EXPECT_EQ(ValidGridIndex(10), 10);
}

TEST(TimeAxis, TickPixelMappingAtSeveralZooms) {
    struct Case {
        int zoom;
        long tpm, tick, x;
    } cases[] = {
        {1, 480, 480, 20},  {1, 480, 479, 19},  {8, 480, 480, 160}, {8, 480, 1, 0},
        {8, 480, 3, 1},     {24, 480, 240, 240}, {3, 360, 360, 60}, {8, 1920, 1920 * 100, 16000},
    };
    for (const Case& c : cases) {
        TimeAxis a{c.zoom * kGridUnit, c.tpm, 200};
        EXPECT_EQ(a.X(c.tick), c.x) << "zoom " << c.zoom << " tick " << c.tick;
        // Back from the pixel: the first tick of that pixel, which maps to the same pixel.
        EXPECT_EQ(a.X(a.Tick(c.x)), c.x);
        EXPECT_LE(a.Tick(c.x), c.tick);
    }
}

TEST(KeyAxis, BandsAndHitTest) {
    const TimeAxis axis{kGridUnit, 480, 10};
    KeyAxis v1{1};
    EXPECT_EQ(v1.Top(60), 68);
    EXPECT_EQ(v1.Height() + kHeaderHeight, 148);
    struct Case {
        int v;
        long x, y;
        long tick;
        int key;
        bool ok;
    } cases[] = {
        {1, 0, 68, 0, 60, true},      {1, 0, 0, 0, 128, false},   // the band above key 127
        {1, 0, 1, 0, 127, true},      {4, 20, 4 * 68 + 3, 480, 60, true},
        {4, 199, 511, 4776, 1, true}, {1, 200, 68, 4800, 60, false},  // past the song end
        {8, -1, 68, -24, 120, false},  // left of the song start
    };
    for (const Case& c : cases) {
        const NoteHit h = NotesHitTest(axis, KeyAxis{c.v}, c.x, c.y);
        EXPECT_EQ(h.tick, c.tick) << c.x << "," << c.y;
        EXPECT_EQ(h.key, c.key) << c.x << "," << c.y;
        EXPECT_EQ(h.ok, c.ok) << c.x << "," << c.y;
    }
}

TEST(Lanes, ValuesAndHitTest) {
    EXPECT_EQ(LaneValueY(kLaneVelocity, 64, 64), 32);
    EXPECT_EQ(LaneValueY(kLaneWheel, 255, 64), 32 - 31);
    EXPECT_EQ(LaneValueY(kLaneTempo, 250, 64), 0);
    EXPECT_TRUE(IsSingleLane(128));
    EXPECT_FALSE(IsSingleLane(132));
    EXPECT_FALSE(IsSingleLane(0));

    const TimeAxis axis{kGridUnit, 480, 10};
    struct Case {
        int lane;
        long y;
        int value;
        bool ok;
    } cases[] = {
        // Two pixels per value step at height 64 for the 7-bit lanes.
        {kLaneVelocity, 0, 128, false}, {kLaneVelocity, 1, 126, true}, {kLaneVelocity, 63, 2, true},
        {kLaneVelocity, 64, 0, false},  {kLaneWheel, 0, 256, true},    {kLaneWheel, 32, 0, true},
        {kLaneWheel, 64, -256, true},   {kLaneTempo, 24, 156, true},   {kLaneTempo, 63, 3, false},
        {kLaneExpression, 64, 0, true},
    };
    for (const Case& c : cases) {
        const CtrlHit h = CtrlHitTest(axis, LaneScaleOf(c.lane, 64), 64, 40, c.y);
        EXPECT_EQ(h.tick, 960);
        EXPECT_EQ(h.value, c.value) << "lane " << c.lane << " y " << c.y;
        EXPECT_EQ(h.ok, c.ok) << "lane " << c.lane << " y " << c.y;
    }
}

TEST(Zoom, LargestHorizontalZoom) {
    struct Case {
        int measures;
        long extent;
        int want;
    } cases[] = {
        {100, 31743, 15}, {10, 31743, 24}, {0, 31743, 24},
        {2000, 31743, 1},  // integer division gives 0: still zoom 1
        {1587, 31743, 1}, {1586, 31743, 1}, {793, 31743, 2},
    };
    for (const Case& c : cases) EXPECT_EQ(MaxHZoom(c.measures, c.extent), c.want) << c.measures;
}

TEST(Zoom, RulerNumbersEveryMeasureOnlyWhereTheyFit) {
    struct Case {
        int measureWidth, numberWidth, want;
    } cases[] = {
        {20, 14, 1}, {20, 15, 2}, {20, 34, 2}, {20, 35, 4}, {20, 500, 4},  // zoom 1
        {40, 34, 1}, {40, 35, 2}, {160, 40, 1}, {0, 10, 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RulerNumberStep(c.measureWidth, c.numberWidth), c.want) << c.measureWidth << " " << c.numberWidth;
}

TEST(Scroll, CenterAndClampAtTheEdges) {
    struct Case {
        long pos, client, extent, want;
    } cases[] = {
        {500, 200, 2000, 400},  {50, 200, 2000, 0},     {1990, 200, 2000, 1800},
        {300, 800, 400, 0},     // the pane is larger than its content: never negative
        {0, 0, 0, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(CenterScroll(c.pos, c.client, c.extent), c.want) << c.pos;
    EXPECT_EQ(ClampScroll(-5, 10, 100), 0);
}

TEST(Scroll, EnsureVisible) {
    EXPECT_EQ(EnsureVisibleScroll(150, 100, 200, 160, false), -1);
    EXPECT_EQ(EnsureVisibleScroll(300, 100, 200, 160, false), -1);  // the right edge counts as visible
    EXPECT_EQ(EnsureVisibleScroll(301, 100, 200, 160, false), 102);
    EXPECT_EQ(EnsureVisibleScroll(50, 100, 200, 160, false), 50);
    EXPECT_EQ(EnsureVisibleScroll(500, 0, 200, 160, true), 480);
    EXPECT_EQ(EnsureVisibleScroll(500, 0, 10, 160, true), 500);  // the measure start would hide it
}

TEST(RubberBand, OvershootScrollsAndEdgesHold) {
    // Past the right edge: scrolled by the overshoot, cursor back one pixel inside.
    RubberBand::Step s = RubberBand::Follow(215, 50, 100, 0, 200, 100);
    EXPECT_EQ(s.scrollX, 115);
    EXPECT_EQ(s.heldX, 199);
    EXPECT_EQ(s.cornerX, 115 + 199);
    EXPECT_TRUE(s.putBack);
    s = RubberBand::Follow(-7, -30, 100, 40, 200, 100);
    EXPECT_EQ(s.scrollX, 93);
    EXPECT_EQ(s.heldX, 0);
    EXPECT_EQ(s.cornerY, 40);  // held at the first row of the area
    s = RubberBand::Follow(20, 130, 0, 0, 200, 100);
    EXPECT_EQ(s.scrollX, 0);
    EXPECT_EQ(s.cornerY, 99);
    s = RubberBand::Follow(20, 30, 0, 0, 200, 100);
    EXPECT_FALSE(s.putBack);

    RubberBand band;
    band.Start(100, 40);
    band.MoveTo(103, 90);
    band.Finish();
    EXPECT_FALSE(band.Moved());  // 3 pixels sideways is not a move
    EXPECT_EQ(band.Top(), 40);
    EXPECT_EQ(band.Bottom(), 90);
    band.Start(100, 40);
    band.MoveTo(96, 10);
    band.Finish();
    EXPECT_TRUE(band.Moved());
    EXPECT_EQ(band.Top(), 10);
    EXPECT_FALSE(band.Tracking());
}

TEST(VisibleEvents, FirstEventAndMeasureRange) {
    std::vector<EventRecord> r = {
        EventRecord::Note(0, 60, 100, 2000, 0),  EventRecord::Note(100, 62, 100, 10, 0),
        EventRecord::ChannelMessage(500, 0xB0, 7, 100), EventRecord::Note(960, 64, 100, 10, 0),
        EventRecord::End(2000),
    };
    const uint32_t n = uint32_t(r.size() - 1);
    EXPECT_EQ(FirstVisibleEvent(r.data(), n, 960), 0u);  // the long note still sounds at 960
    r[0].SetDuration(900);
    EXPECT_EQ(FirstVisibleEvent(r.data(), n, 960), 3u);
    EXPECT_EQ(FirstVisibleEvent(r.data(), n, 400), 0u);
    r[0].SetDuration(300);
    EXPECT_EQ(FirstVisibleEvent(r.data(), n, 400), 2u);
    EXPECT_EQ(FirstVisibleEvent(r.data(), n, 5000), n);  // the end record
    std::vector<EventRecord> far = {EventRecord::Note(10, 60, 100, 10, 0), EventRecord::Note(200000, 60, 100, 10, 0),
                                    EventRecord::End(200010)};
    EXPECT_EQ(FirstVisibleEvent(far.data(), 2, 199000), 1u);

    MeasureRange m = VisibleMeasures(170, 400, 160, 10);
    EXPECT_EQ(m.first, 1);
    EXPECT_EQ(m.last, 3);
    m = VisibleMeasures(1800, 1900, 160, 10);
    EXPECT_TRUE(m.Empty());
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

TEST(SnapGrid, NotesPaneCandidates) {
    const std::vector<EventRecord> marker = {EventRecord::Marker(1000, false, 0), EventRecord::End(4800)};
    const std::vector<EventRecord> notes = {EventRecord::Note(100, 60, 90, 295, 0), EventRecord::Note(500, 62, 90, 10, 0),
                                            EventRecord::Marker(4000, true, 0), EventRecord::End(4800)};
    struct Case {
        const std::vector<EventRecord>* records;
        long t, want;
    } cases[] = {
        {&marker, 1003, 1000},  // the marker is nearer than the grid point 990
        {&marker, 1010, 1000},  // a tie with 1020: the marker comes first
        {&marker, 1016, 1020},
        {&notes, 392, 390},     // the grid point 2 away beats the note end 3 away
        {&notes, 397, 395},     // the note end at 395
        {&notes, 503, 500},     // the note start, over 510
        {nullptr, 4795, 4800},  // no track: grid points and the song end only
    };
    for (const Case& c : cases) {
        const auto* r = c.records ? c.records->data() : nullptr;
        const uint32_t n = c.records ? uint32_t(c.records->size() - 1) : 0;
        EXPECT_EQ(SnapToNotesGrid(c.t, 8, 480, 120, 4800, r, n), c.want) << c.t;
    }
}

}  // namespace
}  // namespace qv
