/*
 * Tests the Adjuster tool in three parts: how per-kind figures are measured from the selected
 * tracks' combined block, how the settings knobs keep their groups in order, and how an AdjustPlan
 * maps values, tests ranges and bends curves. The fixture measures through a working set, and
 * Adjust runs a plan over a vector closed by an end record. Knobs 0 to 2 are the Initial min, mid
 * and max, and knobs 3 to 5 the Result ones, as the test messages name them.
 */
#include "tools/adjuster_data.h"
#include "tools/adjuster_mapping.h"
#include "tools/adjuster_settings.h"

#include "tool_fixture.h"

namespace qv::tools {
namespace {

using namespace testing;

struct Adjuster : ToolSong {
    AdjusterData Measure(const CWorkingSet& ws, bool smart = false) {
        // BuildCombined hands back a new handle, which this helper frees once the figures are
        // taken.
        QvHandle h = ws.BuildCombined();
        AdjusterData d = MeasureAdjusterData(BlockRecords(h), BlockCapacity(h), ws.CombinedParts(), ws.RangeEnd(), smart);
        mem::Free(h);
        return d;
    }
    AdjusterData MeasureRows(std::vector<int> rows, uint32_t from, uint32_t to, bool smart = false) {
        CWorkingSet ws;
        ws.AttachSong(&song, std::move(rows), from, to);
        EXPECT_TRUE(ws.Extract());
        return Measure(ws, smart);
    }
    // A work block of records over [from, to) adjusted by settings, as the apply does.
    std::vector<EventRecord> Adjust(const CAdjusterSettings& s, std::vector<EventRecord> recs, uint32_t from,
                                    uint32_t to, bool advanced = false) {
        // The plan works on a block closed by an end record at the range end; that record is taken
        // off again, so callers compare only their own records.
        recs.push_back(EventRecord::End(to));
        AdjustPlan plan(s, advanced, from, to);
        plan.AdjustBlock(recs.data(), recs.size(), true);
        recs.pop_back();
        return recs;
    }
};

// Data of one kind as the statistics would give it.
AdjusterData DataOf(int kind, int lo, int mid, int hi) {
    AdjusterData d;
    d.present[size_t(kind)] = true;
    d.min[size_t(kind)] = lo;
    d.mid[size_t(kind)] = mid;
    d.max[size_t(kind)] = hi;
    d.peak[size_t(kind)] = mid;
    return d;
}

TEST_F(Adjuster, SpreadIsTimeWeightedAndSmartTakesThePeak) {
    // Controller 7 is 100 for 360 ticks and 60 for the last 120 of 480. The plain mid is 80,
    // half-way between 60 and 100, while the smart mid follows the longer-held 100.
    AddTrack(0, {CC(0, 7, 100), CC(360, 7, 60)}, 480);
    const AdjusterData off = MeasureRows({0}, 0, 480);
    EXPECT_EQ(off.min[7], 60);
    EXPECT_EQ(off.max[7], 100);
    EXPECT_EQ(off.mid[7], 80);
    EXPECT_EQ(MeasureRows({0}, 0, 480, true).mid[7], 100) << "three beats at 100 outweigh one at 60";
    song.m_Tracks.clear();
    // Now 100 holds for 120 ticks and 60 for 360, so the smart mid turns to 60.
    AddTrack(0, {CC(0, 7, 100), CC(120, 7, 60)}, 480);
    EXPECT_EQ(MeasureRows({0}, 0, 480, true).mid[7], 60) << "the last value holds to the range end";
}

TEST_F(Adjuster, ATracksFiguresDoNotDependOnRangeStartOrOtherTracks) {
    // The values hold for different lengths, so a window that drifts or wraps changes the peak.
    const std::vector<EventRecord> phrase = {CC(0, 7, 30), CC(100, 7, 90), CC(1500, 7, 50), N(200, 60, 40, 70)};
    auto shifted = [&](uint32_t by) {
        std::vector<EventRecord> v;
        for (auto r : phrase) {
            r.SetTime(r.Time() + by);
            v.push_back(r);
        }
        return v;
    };
    AddTrack(0, shifted(0), 1920);
    const AdjusterData base = MeasureRows({0}, 0, 1920, true);
    EXPECT_EQ(base.peak[7], 90);
    song.m_Tracks.clear();
    // The same phrase three measures later, and selected with fifteen long tracks of silence that
    // laid end to end would pass the 24-bit field.
    AddTrack(0, shifted(1440), 3360);
    std::vector<int> rows = {0};
    for (int i = 1; i < 16; ++i) {
        // Fifteen tracks of 2000001 ticks make about 30 million ticks in all, beyond 2^24 =
        // 16777216.
        AddTrack(i, {N(2000000, 30, 1)}, 2000001);
        rows.push_back(i);
    }
    const AdjusterData moved = MeasureRows({0}, 1440, 3360, true);
    const AdjusterData many = MeasureRows(rows, 1440, 3360, true);
    // The moved phrase and the sixteen-track selection must give the base figures for controller
    // 7, note numbers and velocities.
    for (int k : {7, int(kAdjNoteNumber), int(kAdjVelocity)})
        for (const AdjusterData* d : {&moved, &many}) {
            EXPECT_EQ(d->min[size_t(k)], base.min[size_t(k)]) << k;
            EXPECT_EQ(d->mid[size_t(k)], base.mid[size_t(k)]) << k;
            EXPECT_EQ(d->max[size_t(k)], base.max[size_t(k)]) << k;
        }
}

TEST_F(Adjuster, WheelAndModulationRangesIncludeTheirCentre) {
    // Wheel offsets 64 and 640 above 8192 fall into bins of 32 as 2 and 20. The minimum still
    // reads 0, because the centre is part of the range, and modulation 20 and 90 likewise reaches
    // down to 0.
    AddTrack(0, {Wheel(0, 8192 + 64), Wheel(100, 8192 + 640), CC(0, 1, 20), CC(50, 1, 90)}, 480);
    AdjusterData d = MeasureRows({0}, 0, 480);
    EXPECT_EQ(d.min[kAdjWheel], 0);
    EXPECT_EQ(d.mid[kAdjWheel], 0);
    EXPECT_EQ(d.max[kAdjWheel], 20);
    EXPECT_EQ(d.min[1], 0);
    EXPECT_EQ(d.mid[1], 0);
    EXPECT_EQ(d.max[1], 90);
    song.m_Tracks.clear();
    AddTrack(0, {Wheel(0, 17)}, 480);
    // Raw 17 is 8175 below the centre, 8175 / 32 ≈ 255.5 bins, so it lands in the lowest bin,
    // -256.
    EXPECT_EQ(MeasureRows({0}, 0, 480).min[kAdjWheel], -256) << "raw 0..31 is the lowest bin";
    song.m_Tracks.clear();
    AddTrack(0, {N(0, 60, 10)}, 480);
    // A track holding only a note has no controller 7, so that kind is absent.
    EXPECT_FALSE(MeasureRows({0}, 0, 480).present[7]);
}

TEST(AdjusterSettings, KnobsKeepTheirGroupsInOrder) {
    CAdjusterSettings s;
    s.Init(DataOf(7, 20, 60, 100));
    EXPECT_TRUE(s.SetKnobValue(0, 7, 80));  // A min above A mid carries mid and max up
    EXPECT_EQ(s.Knob(1, 7), 80);
    EXPECT_EQ(s.Knob(2, 7), 100);
    EXPECT_EQ(s.Knob(3, 7), s.Knob(4, 7)) << "with A mid = A min the Result min follows the Result mid";
    EXPECT_FALSE(s.KnobEnabled(3, 7));
    EXPECT_FALSE(s.SetKnobValue(2, 7, 130)) << "Initial knobs stay inside the data range";
    EXPECT_TRUE(s.SetKnobValue(4, 7, 120));  // the Result mid moves the Result range as a whole
    EXPECT_EQ(s.Knob(3, 7), 120);
    EXPECT_EQ(s.Knob(5, 7), 127);
    // One step reaches 5 and five more reach only 20, so the step is not a fixed 5.
    EXPECT_TRUE(s.StepKnob(kKnobDistStart, 7, 0));
    EXPECT_EQ(s.Knob(kKnobDistStart, 7), 5);
    for (int i = 0; i < 5; ++i) s.StepKnob(kKnobDistStart, 7, 0);
    EXPECT_EQ(s.Knob(kKnobDistStart, 7), 20);
    EXPECT_FALSE(s.StepKnob(kKnobDistStart, 7, 4)) << "rows below the fourth zone";
    EXPECT_FALSE(s.StepKnob(1, 7, 1)) << "only the Result mids and Dist. step";
    s.Reset(7);
    EXPECT_FALSE(s.Differs(7, true));
}

TEST(AdjusterSettings, WheelBigStepAndDrag) {
    CAdjusterSettings s;
    s.Init(DataOf(kAdjWheel, -40, 0, 40));
    // Zone 3 takes a big step: the Result mid, shown at the kind's factor, drops to -1024.
    s.StepKnob(4, kAdjWheel, 3);
    EXPECT_EQ(s.Knob(4, kAdjWheel) * AdjusterKindInfo(kAdjWheel).showFactor, -1024);
    // Dragging from 300 to 280 is 20 up, and 20 / 2.0 adds 10 to give 20. In the next case, 5 down
    // is -2.5, cut toward zero to -2, which gives 8.
    EXPECT_EQ(KnobDragValue(10, 300, 280, 2.0), 20) << "up raises";
    EXPECT_EQ(KnobDragValue(10, 300, 305, 2.0), 8) << "toward zero";
    EXPECT_EQ(KnobDragValue(10, 300, 0, 0.0), 10) << "a scale of no height moves nothing";
    // With all three figures at 64, the Initial min cannot be moved, but the Result mid can.
    s.Init(DataOf(50, 64, 64, 64));
    EXPECT_FALSE(s.KnobEnabled(0, 50));
    EXPECT_TRUE(s.KnobEnabled(4, 50));
}

struct Mapping : Adjuster {};

TEST_F(Mapping, RangeTestMappingAndCurveAtTheEdgesOfEveryKind) {
    struct Case {
        const char* what;
        int kind;
        int lo, mid, hi;                 // data = Initial
        int knob, value;                 // one setting changed
        std::vector<EventRecord> in, out;
    };
    // Worked cases: with Result min 20, velocity maps Initial 40..80 onto 20..80, so 60 becomes 20
    // + 20 × 60 / 40 = 50. With Result max 50, the wheel's raw offset 101 is scaled by 50/100 to
    // 50. The wheel range test keeps bin 10, raw offsets up to 10 × 32 + 31, and drops bin 11.
    const std::vector<Case> cases = {
        {"controller below the Initial min goes", 7, 50, 75, 100, 0, 60,
         {CC(0, 7, 50), CC(1, 7, 60), CC(2, 7, 100)}, {CC(1, 7, 60), CC(2, 7, 100)}},
        {"velocity lines on both sides", kAdjVelocity, 40, 80, 120, 3, 20, {N(0, 60, 9, 60), N(1, 61, 9, 80)},
         {N(0, 60, 9, 50), N(1, 61, 9, 80)}},
        {"a velocity below the Initial range stays a note of at least 1", kAdjVelocity, 40, 80, 120, 3, 1,
         {N(0, 60, 9, 2)}, {N(0, 60, 9, 1)}},
        {"tempo limited to 250", kAdjTempo, 100, 120, 200, 5, 250, {EventRecord::Tempo(0, 200), EventRecord::Tempo(1, 120)},
         {EventRecord::Tempo(0, 250), EventRecord::Tempo(1, 120)}},
        {"note numbers shift", kAdjNoteNumber, 40, 60, 80, 4, 72, {N(0, 127, 9), N(1, 40, 9)}, {N(0, 127, 9), N(1, 52, 9)}},
        {"pan curve", 10, 0, 64, 127, kKnobDistStart, 5, {CC(0, 10, 96), CC(1, 10, 64)}, {CC(0, 10, 100), CC(1, 10, 64)}},
        {"pan curve inwards", 10, 0, 64, 127, kKnobDistStart, -5, {CC(0, 10, 96)}, {CC(0, 10, 91)}},
        {"controller curve", 11, 0, 64, 127, kKnobDistStart, 10, {CC(0, 11, 100)}, {CC(0, 11, 111)}},
        {"controller curve inwards", 11, 0, 64, 127, kKnobDistStart, -10, {CC(0, 11, 100)}, {CC(0, 11, 82)}},
        {"channel aftertouch", kAdjChannelAft, 0, 50, 100, 5, 127, {EventRecord::ChannelMessage(0, 0xD3, 100, 0)},
         {EventRecord::ChannelMessage(0, 0xD3, 127, 0)}},
        {"wheel Result mid 256 writes the top", kAdjWheel, -100, 0, 100, 4, 256, {Wheel(0, 8192)}, {Wheel(0, 16383)}},
        {"wheel keeps its low bits through the exponent 1", kAdjWheel, -100, 0, 100, kKnobDistStart, 1,
         {Wheel(0, 8292), Wheel(1, 5)}, {Wheel(0, 8292), Wheel(1, 5)}},
        {"wheel mapped on all 14 bits", kAdjWheel, -100, 0, 100, 5, 50, {Wheel(0, 8192 + 101)}, {Wheel(0, 8192 + 50)}},
        {"wheel range test", kAdjWheel, -100, 0, 100, 2, 10, {Wheel(0, 8192 + 11 * 32), Wheel(1, 8192 + 10 * 32 + 31)},
         {Wheel(1, 8192 + 10 * 32 + 31)}},
    };
    for (const Case& c : cases) {
        CAdjusterSettings s;
        s.Init(DataOf(c.kind, c.lo, c.mid, c.hi));
        s.SetKnobValue(c.knob, c.kind, c.value);
        if (c.knob < 3) s.SetKnobValue(c.knob + 3, c.kind, c.value);  // Result follows Initial: a pure range test
        std::vector<EventRecord> got;
        // Records the plan marked as deleted are left out, so a failed range test shows as a
        // shorter list.
        for (auto& r : Adjust(s, c.in, 0, 480))
            if (!r.IsDeleted()) got.push_back(r);
        EXPECT_EQ(got, c.out) << c.what;
    }
}

TEST_F(Mapping, AdvancedModeMovesSettingsAcrossALongRange) {
    CAdjusterSettings s;
    // In advanced mode the Result mid runs from -256 at the start (knob 4) to 256 at the end (knob
    // 10).
    s.Init(DataOf(kAdjWheel, -256, 0, 255));
    s.SetKnobValue(4, kAdjWheel, -256);
    s.SetKnobValue(10, kAdjWheel, 256);
    const uint32_t end = kMaxTick - 1;
    AdjustPlan plan(s, true, 0, end);
    // (256 - -256) * 32 * 2^23 does not fit in 32 bits.
    EXPECT_EQ(plan.MapValue(0, kAdjWheel, 0), -8192);
    EXPECT_EQ(plan.MapValue(0, kAdjWheel, end / 2), 0);
    EXPECT_EQ(plan.MapValue(0, kAdjWheel, end), 8191);
    CAdjusterSettings c;
    // The Initial and Result min run from 40 at tick 0 to 60 at tick 1000, so 45 is inside at the
    // start but not half-way, where the min is 50.
    c.Init(DataOf(7, 20, 64, 100));
    c.SetKnobValue(0, 7, 40);
    c.SetKnobValue(3, 7, 40);
    c.SetKnobValue(6, 7, 60);
    c.SetKnobValue(9, 7, 60);
    AdjustPlan p2(c, true, 0, 1000);
    EXPECT_FALSE(p2.IsInRange(45, 7, 500));
    EXPECT_TRUE(p2.IsInRange(55, 7, 500)) << "the Initial min is 50 half-way";
    EXPECT_TRUE(p2.IsInRange(45, 7, 0));
}

TEST_F(Mapping, IdentityLeavesTheSongByteForByteAndTempoIsAdjustedOnce) {
    SetTempos({EventRecord::Tempo(0, 100), EventRecord::Tempo(240, 140)});
    AddTrack(0, {CC(0, 10, 30), Wheel(10, 8292), CC(20, 10, 31), N(30, 60, 50, 90), CC(40, 11, 64)}, 80);
    AddTrack(1, {Wheel(5, 8100), N(30, 62, 50, 70)}, 80);
    const auto before0 = Track(0), before1 = Track(1);
    CWorkingSet ws;
    Attach(ws, {0, 1}, 0, 480);
    CAdjusterSettings s;
    s.Init(Measure(ws));
    AdjusterThin thin;  // Optimize on: only kinds that were adjusted are thinned
    auto run = [&](CAdjusterSettings& settings) {
        // Only track 0 passes true to AdjustBlock, and the tempo check below expects a single
        // adjustment across both tracks.
        AdjustPlan plan(settings, false, 0, 480);
        return Apply(ws, [&](int i, EventRecord* r, CWorkingSet& w) {
            plan.AdjustBlock(r, w.WorkCount(), i == 0);
            uint32_t n = w.WorkCount();
            OptimizeEvents(w.WorkBlockHandle(), &n, plan, thin);
            // A run counts as good only if the thinned block still ends with its end record.
            return r[n - 1].IsEnd();
        });
    };
    ASSERT_TRUE(run(s));
    EXPECT_EQ(Track(0), before0);
    EXPECT_EQ(Track(1), before1);
    // Raising the tempo Result mid by 10 takes 100 and 140 to 110 and 150, a sum of 260.
    s.SetKnobValue(4, kAdjTempo, s.Knob(4, kAdjTempo) + 10);
    ASSERT_TRUE(run(s));
    EXPECT_EQ(Track(0), before0) << "pan 30, 31 is left for the thinning of a pan adjustment";
    auto tempo = RecordsOf(*song.m_pConductor);
    // Two tempo records plus the end record.
    ASSERT_EQ(tempo.size(), 3u);
    EXPECT_EQ(tempo[0].Bpm() + tempo[1].Bpm(), 100 + 140 + 20) << "once, whatever the number of tracks";
    // Raising the pan Result mid by 1 turns pans 30 and 31 into 31 and 32.
    s.SetKnobValue(4, 10, s.Knob(4, 10) + 1);
    ASSERT_TRUE(run(s));
    std::vector<int> pans;
    for (auto& r : Track(0))
        if (r.IsController(10)) pans.push_back(r.Data2());
    EXPECT_EQ(pans, (std::vector<int>{31, 32}))
        << "the adjusted pan 31, 32 is within its threshold of 2, but 32 is what sounds on";
}

}  // namespace
}  // namespace qv::tools
