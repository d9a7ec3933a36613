// Depth drawing, the generator, the order of records and the value routines of the kit.
#include <array>
#include <utility>

#include <gtest/gtest.h>

#include "convkit/curve.h"
#include "convkit/event_order.h"
#include "convkit/params.h"
#include "convkit/pitch_bend.h"
#include "convkit/shapers.h"
#include "convkit/timing.h"
#include "convkit/testing/records.h"

using namespace qv::conv;
namespace t = qv::convtest;

// Seed restarts the sequence, so the first value after reseeding with 1 is 41 again.
TEST(KitRandom, ClassicSequenceFromSeedOne) {
    KitRandom rng(1);
    for (int expected : {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358}) EXPECT_EQ(rng.Next(), expected);
    rng.Seed(1);
    EXPECT_EQ(rng.Next(), 41);
}

// Events order by tick first. Within one tick, a marker comes before a tempo, a tempo before any
// other record (controllers and sysex references), those before notes, and notes before the end.
// Two records of the same kind at the same tick compare equal.
TEST(CompareEvents, TickFirstThenMarkerTempoOtherNoteEnd) {
    struct Case { EventRecord a, b; int sign; };
    const Case cases[] = {
        {t::Marker(10, false), t::Tempo(10, 120), -1},
        {t::Tempo(10, 120), t::Ctrl(10, 7, 1), -1},
        {t::Ctrl(10, 7, 1), t::Note(10, 60, 0, 5), -1},  // velocity 0 is still a note here
        {EventRecord::SysexRef(10, 5), t::Note(10, 60, 90, 5), -1},
        {t::Note(10, 60, 90, 5), t::End(10), -1},
        {t::Note(9, 60, 90, 5), t::Marker(10, false), -1},
        {t::Ctrl(10, 0, 1, 3), t::Ctrl(10, 0, 1, 1), 0},  // no channel tie-break on this side
        {t::Note(10, 60, 90, 5), t::Note(10, 20, 1, 1), 0},
        {EventRecord::ChannelMessage(10, 0xB0, 0xFF, 0), t::Note(10, 1, 1, 1), -1},  // not an end record
    };
    // Each pair is also checked in reverse, and the reverse must give the opposite sign.
    for (const Case& c : cases) {
        EXPECT_EQ(CompareEvents(c.a, c.b), c.sign) << t::Describe(c.a) << " vs " << t::Describe(c.b);
        EXPECT_EQ(CompareEvents(c.b, c.a), -c.sign);
    }
}

// Without random spread the depth is step × global / 100, clamped to the bounds. So 100 and 5 give
// 5, raised to 10, and 200 and 300 give 600, cut to 400.
TEST(DrawDepths, DepthIsStepTimesGlobalClampedTo10And400) {
    struct Case { DepthPair step, global; int depth; };
    const Case cases[] = {
        {{100, 0}, {100, 0}, 100}, {{100, 0}, {50, 0}, 50},  {{100, 0}, {5, 0}, 10},
        {{200, 0}, {300, 0}, 400}, {{100, 10}, {100, 20}, 90},  // rand 41 gives no offset: 100 - 10
        {{-32768, -32768}, {32767, 0}, 10},                      // no overflow on the extremes
    };
    for (const Case& c : cases) {
        KitRandom rng(1);
        EXPECT_EQ(DrawDepth(rng, c.step, c.global, 10, 400), c.depth) << c.step.depth << "/" << c.global.depth;
    }
    // A part of a percent is cut toward zero on either side.
    for (const auto& [step, depth] : {std::pair{99, 54}, std::pair{-99, -54}}) {
        KitRandom rng(1);
        EXPECT_EQ(DrawDepth(rng, {int16_t(step), 0}, {55, 0}, -400, 400), depth) << step << "/55";
    }
}

// Finds the first seed whose first draw is kMax. At that draw the depth lands at 101, one above
// the 100 that the zero spreads otherwise give.
TEST(DrawDepths, TopRandomValueReachesOnePastTheRange) {
    uint32_t seed = 0;
    while (KitRandom(seed).Next() != KitRandom::kMax) ++seed;
    KitRandom rng(seed);
    EXPECT_EQ(DrawDepth(rng, {100, 0}, {100, 0}, 10, 400), 101);
}

// Draws are taken in pair order: start time, tempo, velocity, expression, durations, pitch bend,
// modulation. For example, tempo gets the second value, 18467, and 18467 × 201 / 32767 ≈ 113.3,
// which gives 213.
TEST(DrawDepths, DrawsInTheKitOrderAndOnlyActiveParameters) {
    PairSet pairs{};
    for (int p = 0; p < kPairCount; ++p) {
        pairs.global[p] = DepthPair{100, 100};
        pairs.step[p] = DepthPair{200, 100};
    }
    // Depth = 100 + rand * 201 / 32767 for each draw; rands from seed 1 in order.
    KitRandom rng(1);
    Depths d;
    DrawDepths(rng, pairs, ParamBits({0, 1, 2, 3, 4, 5, 6}), d);
    EXPECT_EQ(d[kPairStartTime], 100);
    EXPECT_EQ(d[kPairTempo], 213);
    EXPECT_EQ(d[kPairVelocity], 138);
    EXPECT_EQ(d[kPairExpression], 262);
    EXPECT_EQ(d[kPairDurations], 217);
    EXPECT_EQ(d[kPairPitchBend], 196);
    EXPECT_EQ(d[kPairModulation], 170);

    // Inactive pairs use no draws. Velocity takes the first value (41, which gives 100) and
    // durations takes the second (18467, which gives 213), while tempo reads 0.
    KitRandom rng2(1);
    Depths e;
    DrawDepths(rng2, pairs, ParamBits({kPairDurations, kPairVelocity}), e);
    EXPECT_EQ(e[kPairVelocity], 100);
    EXPECT_EQ(e[kPairDurations], 213);
    EXPECT_EQ(e[kPairTempo], 0);
}

// DepthDraws is built once from the active and read masks. Its Draw must give the same values as
// DrawDepths for pairs that are both read and active, and 0 for every other pair. It must also use
// up the same random values, including those for active pairs that are never read.
TEST(DrawDepths, PreparedDrawsGiveTheReadDepthsAndLeaveTheGeneratorAlike) {
    struct Case {
        const char* what;
        ParamMask active, used;
        int lo, hi;
    };
    const Case cases[] = {
        {"every parameter read", ParamBits({0, 1, 2, 3, 4, 5, 6}), ParamBits({0, 1, 2, 3, 4, 5, 6}), 10, 400},
        {"unread draws between read ones", ParamBits({0, 2, 3, 5}), ParamBits({3, 5}), 10, 400},
        {"unread draws at the end", ParamBits({0, 2, 3}), ParamBits({3}), 10, 400},
        {"nothing read", ParamBits({1, 4, 6}), 0, 10, 400},
        {"read but not active", ParamBits({2}), ParamBits({2, 3}), -400, 400},
        {"nothing active", 0, ParamBits({3}), 10, 400},
    };
    PairSet pairs{};
    // Spreads of every sign and size, and depths that reach both clamps.
    const DepthPair step[] = {{100, 10}, {-40, 30}, {250, -7}, {90, 0}, {300, 32767}, {5, 12}, {-300, -32768}};
    const DepthPair global[] = {{100, 20}, {120, 8}, {33, 5}, {400, 0}, {-90, 200}, {100, 12}, {77, 9}};
    for (int p = 0; p < 7; ++p) {
        pairs.step[p] = step[p];
        pairs.global[p] = global[p];
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Built once per case and reused for all five notes, as a caller would reuse it across a
        // block.
        const DepthDraws draws(pairs, c.active, c.used, c.lo, c.hi);
        KitRandom a(7), b(7);
        for (int note = 0; note < 5; ++note) {
            Depths expected, got;
            DrawDepths(a, pairs, c.active, expected, c.lo, c.hi);
            draws.Draw(b, got);
            for (int p = 0; p < kPairCount; ++p)
                EXPECT_EQ(got[p], Has(c.used & c.active, p) ? expected[p] : 0) << "note " << note << " pair " << p;
        }
        // After five notes both generators must be at the same point, or every later draw would
        // differ.
        EXPECT_EQ(b.Next(), a.Next());
    }
}

// A parameter is active only if it is in the mask passed in and neither its global pair nor its
// step pair is all zero. Tempo has no step pair, and durations is left out of the mask.
TEST(FindActiveParams, NeedsTheCurveAndBothPairs) {
    PairSet pairs{};
    pairs.global[kPairVelocity] = {100, 0};
    pairs.step[kPairVelocity] = {0, 1};  // one non-zero word is enough
    pairs.global[kPairTempo] = {100, 0};
    pairs.global[kPairDurations] = {100, 0};
    pairs.step[kPairDurations] = {100, 0};
    EXPECT_EQ(FindActiveParams(pairs, ParamBits({kPairVelocity, kPairTempo})), ParamBit(kPairVelocity));
    EXPECT_EQ(FindActiveParams(pairs, ParamBit(kPairTempo)), 0u);
}

// The variable pair's depth, 150, and the spread passed in, 7, replace the selected pair, but only
// when the selector is in the allowed mask. Tempo is not in the mask, and -1, 9 and 32767 are out
// of range, so each of them leaves tempo at 0.
TEST(ApplyOverride, VariableDepthReplacesAnAllowedPair) {
    PairSet pairs{};
    pairs.global[kPairVariable] = {150, 2};
    pairs.global[kPairVelocity] = {10, 10};
    ApplyOverride(pairs, kPairVelocity, 7, ParamBits({2, 3}));
    EXPECT_EQ(pairs.global[kPairVelocity].depth, 150);
    EXPECT_EQ(pairs.global[kPairVelocity].random, 7);
    for (int selector : {int(kPairTempo), -1, 9, 32767}) {
        PairSet p2 = pairs;
        ApplyOverride(p2, selector, 7, ParamBits({2, 3}));
        EXPECT_EQ(p2.global[kPairTempo].depth, 0) << selector;
    }
}

// Each shaper adds value × amount / 100 to the value, cuts toward zero and clamps. For example, 64
// + 64 × 50 / 100 = 96, and 100 - 100 × 25 / 100 = 50. A result past a bound stops at it: 127 for
// velocity, 65535 for durations, 255 and -256 for the bend, 0 for modulation and onsets, and
// kMaxTick for a late onset.
TEST(Shapers, TruncateTowardZeroClampAndNeverOverflow) {
    EXPECT_EQ(ScaleVelocity(64, 50, 100), 96);
    EXPECT_EQ(ScaleVelocity(3, -50, 100), 2);  // -1.5 truncates to -1
    EXPECT_EQ(ScaleVelocity(100, 100, 100), 127);
    EXPECT_EQ(ScaleDuration(40000, 0, 400), 40000);  // a neutral factor keeps a long note
    EXPECT_EQ(ScaleDuration(1, -100, 400), 1);
    EXPECT_EQ(ScaleDuration(30000, 32667, 400), 65535);
    EXPECT_EQ(ScaleTempo(120, -100, 400), 10);
    EXPECT_EQ(ScaleTempo(200, 100, 100), 250);
    EXPECT_EQ(ShapeController(100, -25, 200), 50);
    EXPECT_EQ(ShapePitchBend(0, 100, 100), 100);
    EXPECT_EQ(ShapePitchBend(200, 256, 400), 255);
    EXPECT_EQ(ShapePitchBend(-200, -256, 400), -256);
    EXPECT_EQ(ShapeModulation(10, 50, 100), 60);
    EXPECT_EQ(ShapeModulation(10, -50, 100), 0);
    EXPECT_EQ(ShiftOnset(10, -64, 400), 0);
    EXPECT_EQ(ShiftOnset(100, 63, 100), 163);
    EXPECT_EQ(ShiftOnset(qv::kMaxTick, 63, 400), qv::kMaxTick);
}

TEST(Curve, ThePositionIndexerGivesWhatTheDivisionGives) {
    // Every position around each multiple of the length over 128, where a rounded product with
    // the reciprocal lands on the wrong side (49 of 98), and lengths and positions past 31 bits.
    const int64_t big = int64_t(1) << 40;
    for (int64_t length : {int64_t(-3), int64_t(0), int64_t(1), int64_t(3), int64_t(7), int64_t(98), int64_t(127), int64_t(128),
                           int64_t(129), int64_t(480), int64_t(999983), int64_t(qv::kMaxTick) + 65535, big + 1}) {
        // Built once per length and then called like a function, so it must agree with the plain
        // division at every position.
        const PositionIndexer index(length);
        std::vector<int64_t> positions = {-5, 0, 1, length - 1, length, length + 1, 2 * length, big, big + 7};
        for (int64_t m = 1; m < 130; ++m)
            for (int64_t d = -1; d <= 1; ++d) positions.push_back(m * length / 128 + d);
        for (int64_t p : positions) EXPECT_EQ(index(p), PositionIndex(p, length)) << p << " of " << length;
    }
}

// PositionIndexRange gives the half-open range [lo, hi) of positions that map to the index. An end
// with no limit is INT64_MIN or INT64_MAX, and a length of 0 or less gives an empty range.
TEST(Curve, APositionIndexRangeHoldsExactlyThePositionsOfItsIndex) {
    for (int64_t length : {int64_t(-4), int64_t(0), int64_t(1), int64_t(5), int64_t(98), int64_t(128), int64_t(129),
                           int64_t(1000), int64_t(qv::kMaxTick) + 65535}) {
        for (int index : {0, 1, 63, 126, 127}) {
            int64_t lo = 0, hi = 0;
            PositionIndexRange(index, length, lo, hi);
            if (length <= 0) {
                EXPECT_EQ(lo, hi) << length;
                continue;
            }
            // The ends of the range (none where a short length skips the index) and the positions
            // just outside it.
            if (lo < hi) {
                // A range with no lower limit is probed at -1, and one with no upper limit at 2 ×
                // length, which both lie past the clamps.
                EXPECT_EQ(PositionIndex(lo == INT64_MIN ? -1 : lo, length), index) << lo << " of " << length;
                EXPECT_EQ(PositionIndex(hi == INT64_MAX ? 2 * length : hi - 1, length), index) << hi << " of " << length;
            }
            if (lo != INT64_MIN) {
                EXPECT_NE(PositionIndex(lo - 1, length), index) << lo - 1 << " of " << length;
            }
            if (hi != INT64_MAX) {
                EXPECT_NE(PositionIndex(hi, length), index) << hi << " of " << length;
            }
        }
    }
}

// The index is the position × 128 / length, cut toward zero and clamped to 0..127. For example,
// 240 × 128 / 480 = 64, 99 × 128 / 100 = 126.7, which gives 126, and 6 × 128 / 7 = 109.7, which
// gives 109. StepIndex divides by the step instead: 100 / 15 gives 6.
TEST(Curve, LookupsByStepPositionAndInterpolation) {
    EXPECT_EQ(StepIndex(100, 15), 6);
    EXPECT_EQ(StepIndex(100000, 15), 127);
    EXPECT_EQ(StepIndex(-5, 15), 0);
    EXPECT_EQ(PositionIndex(240, 480), 64);
    EXPECT_EQ(PositionIndex(480, 480), 127);
    EXPECT_EQ(PositionIndex(5, 0), 0);
    // Truncated toward zero before the clamp: just short of a point stays on the one before.
    EXPECT_EQ(PositionIndex(-5, 480), 0);
    EXPECT_EQ(PositionIndex(3, 480), 0);
    EXPECT_EQ(PositionIndex(477, 480), 127);
    EXPECT_EQ(PositionIndex(99, 100), 126);
    EXPECT_EQ(PositionIndex(1000, 7), 127);
    EXPECT_EQ(PositionIndex(int64_t(1) << 40, (int64_t(1) << 40) + 1), 127);
    EXPECT_EQ(PositionIndex(6, 7), 109);

    std::array<int16_t, 128> points;
    points.fill(100);
    points[64] = 200;
    points[65] = 300;
    // The third value is the neutral level that each delta is measured from. Differs is true
    // because some points are not at 100.
    Curve c{points.data(), 128, 100};
    EXPECT_TRUE(c.Differs());
    // 645 × 128 / 1280 = 64.5, halfway between 200 and 300, which is 250, and less 100 gives 150.
    // PositionDelta cuts the index to 64, which gives 200 - 100.
    EXPECT_DOUBLE_EQ(c.Interpolated128Delta(645, 1280), 150.0);  // halfway from 200 to 300, less 100
    EXPECT_DOUBLE_EQ(c.Interpolated128Delta(64, 128), 100.0);     // short span: no interpolation
    EXPECT_DOUBLE_EQ(c.PositionDelta(645, 1280), 100.0);

    std::array<int16_t, 4> four = {100, 200, 300, 400};  // exactly P points: nothing past them is read
    Curve p{four.data(), 4, 100};
    // With four points the position scales by 4 / length: 60 / 480 × 4 = 0.5, halfway between 100
    // and 200, and less 100 gives 50. 400 / 480 × 4 = 3.33, which lies past the last point, so the
    // value stays at 400 and gives 300.
    EXPECT_DOUBLE_EQ(p.InterpolatedDelta(60, 480), 50.0);
    EXPECT_DOUBLE_EQ(p.InterpolatedDelta(400, 480), 300.0);
    EXPECT_DOUBLE_EQ(p.InterpolatedDelta(0, 0), 0.0);
    std::array<int16_t, 3> flat = {256, 256, 256};
    // Every point equals the neutral value, so Differs is false.
    EXPECT_FALSE((Curve{flat.data(), 3, 256}.Differs()));
}

TEST(PitchBend, NineBitFormReadsAndWritesTheTopBits) {
    struct Case { int v14; int v9; uint8_t b4, b5; };
    // The 9-bit value is (14-bit - 0x2000) / 32. Writing it back clears the low five bits: 255
    // becomes 0x2000 + 255 × 32 = 0x3FE0, which is stored as 0x60 in b[4] and 0x7F in b[5], so
    // 0x3FFF does not come back whole.
    const Case cases[] = {{0x2000, 0, 0x00, 0x40}, {0x3FFF, 255, 0x60, 0x7F}, {0, -256, 0x00, 0x00}, {0x2020, 1, 0x20, 0x40}};
    for (const Case& c : cases) {
        EventRecord r = t::Bend14(0, c.v14);
        EXPECT_EQ(ReadBend(r), c.v9) << c.v14;
        WriteBend(r, c.v9);
        EXPECT_EQ(r.b[4], c.b4) << c.v14;
        EXPECT_EQ(r.b[5], c.b5) << c.v14;
    }
    // Out of range the bend is clamped in the 9-bit form, so the top stays 0x60 0x7F.
    EventRecord r = t::Bend14(0, 0x2000);
    WriteBend(r, 300);
    EXPECT_EQ(r.b[4], 0x60);
    EXPECT_EQ(r.b[5], 0x7F);
    WriteBend(r, -300);
    EXPECT_EQ(r.b[4], 0x00);
    EXPECT_EQ(r.b[5], 0x00);
}

// The measure is low byte × division × 4 / 2^(high byte). So 0x0204 at 120 gives 4 × 480 / 4 =
// 480, and 0x0306 gives 6 × 480 / 8 = 360. The thirty-second note is 120 / 8 = 15, so 32 of them
// make 480.
TEST(Timing, DerivedLengthsAndUnusableValues) {
    Timing t44 = DeriveTiming(0x0204, 120);
    EXPECT_EQ(t44.thirtySecond, 15);
    EXPECT_EQ(t44.measure, 480);
    EXPECT_EQ(DeriveTiming(0x0306, 120).measure, 360);
    EXPECT_EQ(DeriveTiming(0x0204, 0x12340078).division, 120);  // only the low 16 bits count
    EXPECT_EQ(t44.ThirtySecondsToTicks(32), 480);
    // A division of 0x8000, and one of 7, which does not split into whole thirty-seconds, leave no
    // usable thirty-second note. A zero low byte, or a high byte of 0x1F, leaves no usable
    // measure.
    EXPECT_FALSE(DeriveTiming(0x0204, 0x8000).HasThirtySecond());
    EXPECT_FALSE(DeriveTiming(0x0204, 7).HasThirtySecond());
    EXPECT_FALSE(DeriveTiming(0x0200, 120).HasMeasure());
    EXPECT_FALSE(DeriveTiming(0x1F04, 120).HasMeasure());
}
