// Conv57: the note that completes a chord or arpeggio figure is picked.
#include <random>

#include <gtest/gtest.h>

#include "conv57/conv57.h"
#include "convkit/testing/module_check.h"
#include "convkit/testing/sweep.h"
#include "pernote/testing/per_note_testing.h"

using namespace qv::conv57;
namespace t = qv::convtest;
using qv::EventRecord;
using qv::pernotetest::Velocities;
using qv::pernotetest::VelocityOnly;
using Records = std::vector<EventRecord>;

namespace {

const t::ConverterSpec kSpec{"Conv57", RunConv57, kConv57Fields, sizeof(Conv57Blob), qv::pernotetest::CarryPerNote};

// Sets bit c for each listed class, so Bits({5, 9}) is 32 + 512 = 544.
constexpr int Bits(std::initializer_list<int> classes) {
    int m = 0;
    for (int c : classes) m |= 1 << c;
    return m;
}

// Any note up to a bar long anywhere in the bar, chain gaps up to a half note (240 ticks at
// division 120); velocity 80 becomes 120 when picked.
t::BlobBuilder Figure(int mask, int count) {
    return t::NeutralBlob(kSpec).Set("durationMax", 64).Set("positionMax", 64).Set("gapMax", 32)
        .Set("intervalMask", mask).Set("classCount", count).Set("velocityFactor", 150);
}

// Returns every note's velocity after the run; a picked note shows the raised velocity.
std::vector<int> PicksOf(const Records& in, const t::BlobBuilder& blob) {
    t::TestBlock block(in);
    EXPECT_EQ(t::Run(kSpec, block, VelocityOnly(blob)), 1);
    return Velocities(block.Records());
}

}  // namespace

TEST(Conv57, RisingLineCompletesOnlyWithItsIntervalClasses) {
    // Back from G: E is (64 - 67) mod 12 = 9, C is (60 - 67) mod 12 = 5.
    const Records line = t::BlockBuilder().Note(0, 60, 80, 100).Note(120, 64, 80, 100).Note(240, 67, 80, 100)
                             .RecordsWithEnd(480);
    // For G, E is class 9 and then C is class 5: two allowed classes, so G is picked. E looking
    // back at C sees class 8 and fails.
    EXPECT_EQ(PicksOf(line, Figure(Bits({5, 9}), 2)), (std::vector<int>{80, 80, 120}));
    // G's first class, 9, is outside {3, 7}, so nothing is picked.
    EXPECT_EQ(PicksOf(line, Figure(Bits({3, 7}), 2)), (std::vector<int>{80, 80, 80}));
    // One class is enough for E and G (both look back a major third or sixth of their own).
    EXPECT_EQ(PicksOf(line, Figure(Bits({8, 9}), 1)), (std::vector<int>{80, 120, 120}));
}

TEST(Conv57, DrumKeysMakeNoTriad) {
    // The same keys on channel 10 complete nothing, and a kick inside a line takes no part in it.
    const auto figure = Figure(Bits({5, 9}), 2);
    const Records kit = t::BlockBuilder().Note(0, 60, 80, 100, 9).Note(120, 64, 80, 100, 9).Note(240, 67, 80, 100, 9)
                            .RecordsWithEnd(480);
    EXPECT_EQ(PicksOf(kit, figure), (std::vector<int>{80, 80, 80}));
    // The kick at 100 is on channel 10, so it is neither added to the chain nor picked, and G
    // still reaches E and C.
    const Records kicked = t::BlockBuilder().Note(0, 60, 80, 100).Note(100, 55, 80, 10, 9).Note(120, 64, 80, 100)
                               .Note(240, 67, 80, 100).RecordsWithEnd(480);
    EXPECT_EQ(PicksOf(kicked, figure), (std::vector<int>{80, 80, 80, 120}));
}

TEST(Conv57, WhatEndsOrSkipsTheWalkBack) {
    struct Case {
        const char* what;
        Records in;
        t::BlobBuilder blob;
        std::vector<int> velocities;
    };
    const auto figure = Figure(Bits({5, 9}), 2);
    // In the octave case G 67 looking back meets E (class 9), then G 55 (class 0), and fails. In
    // the repeated case class 4 is stored once, so two classes are never hit.
    const Case cases[] = {
        {"a gap above the window between C and E",
         t::BlockBuilder().Note(0, 60, 80, 100).Note(250, 64, 80, 100).Note(360, 67, 80, 100).RecordsWithEnd(480),
         figure, {80, 80, 80}},
        {"a short note between is passed over (chain minimum 60 ticks)",
         t::BlockBuilder().Note(0, 60, 80, 100).Note(120, 64, 80, 60).Note(200, 62, 80, 10).Note(240, 67, 80, 100)
             .RecordsWithEnd(480),
         Figure(Bits({5, 9}), 2).Set("chainMinDuration", 8), {80, 80, 80, 120}},
        {"the same short note counts without a chain minimum, and D is no allowed class",
         t::BlockBuilder().Note(0, 60, 80, 100).Note(120, 64, 80, 60).Note(200, 62, 80, 10).Note(240, 67, 80, 100)
             .RecordsWithEnd(480),
         figure, {80, 80, 80, 80}},
        {"a treated note ends the walk",
         t::BlockBuilder().Note(0, 60, 80, 100).Note(120, 64, 80, 100, 0, 1).Note(240, 67, 80, 100).RecordsWithEnd(480),
         figure, {80, 80, 80}},
        {"the same pitch class an octave away ends the walk",
         t::BlockBuilder().Note(0, 60, 80, 100).Note(120, 55, 80, 100).Note(240, 64, 80, 50).Note(300, 67, 80, 100)
             .RecordsWithEnd(480),
         figure, {80, 80, 80, 80}},
        {"a repeated class counts once",
         t::BlockBuilder().Note(0, 64, 80, 50).Note(60, 76, 80, 50).Note(120, 64, 80, 50).Note(240, 67, 80, 100)
             .RecordsWithEnd(480),
         figure, {80, 80, 80, 80}},
        {"a count of 0 picks nothing",
         t::BlockBuilder().Note(0, 60, 80, 100).Note(120, 64, 80, 100).Note(240, 67, 80, 100).RecordsWithEnd(480),
         Figure(Bits({5, 9}), 0), {80, 80, 80}},
        {"the position in the bar: 0..15 only",
         t::BlockBuilder().Note(0, 60, 80, 100).Note(120, 64, 80, 100).Note(240, 67, 80, 100).Note(480, 72, 80, 100)
             .RecordsWithEnd(960),
         Figure(Bits({5, 7, 8, 9}), 1).Set("positionMax", 2), {80, 80, 80, 120}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(PicksOf(c.in, c.blob), c.velocities);
    }
}

namespace {

// The walk back as it reads, one note at a time, for every note: the converter must pick the same.
struct Oracle {
    int64_t gapMin, gapMax, minDuration, durationMax, positionMax;
    int mask, count;
    unsigned level;

    // Walks back from r[n] note by note, the slow reading of what ChordChain answers from its
    // stored run.
    bool Chain(const Records& r, size_t n) const {
        int need = count;
        bool hit[12] = {};
        // link is the latest chain note reached, starting at n, so each gap is measured between
        // consecutive chain notes and short notes leave it unchanged.
        size_t link = n;
        for (size_t j = n; j-- > 0;) {
            if (!r[j].IsNote()) continue;
            // A treated note stops the walk even when it is short, just as ChordChain::Add checks
            // treatment before duration.
            if (r[j].TreatmentLevel() >= level) return false;
            if (r[j].Duration() < minDuration) continue;
            const int64_t gap = int64_t(r[link].Time()) - r[j].Time();
            if (gap < gapMin || gap > gapMax) return false;
            link = j;
            const int cls = ((r[j].Key() - r[n].Key()) % 12 + 12) % 12;
            if (cls == 0 || !(mask & (1 << cls))) return false;
            // An earlier note of a class already hit passes the same class test, which is why the
            // chain only needs each class's latest note.
            if (!hit[cls]) {
                hit[cls] = true;
                if (--need == 0) return true;
            }
        }
        return false;
    }

    // Expects a pick only for an untreated note that fits the duration and position limits,
    // completes the chain, starts at or after every earlier note's end, and has no next note
    // starting before the ends seen so far.
    std::vector<bool> Picks(const Records& r) const {
        std::vector<bool> picks;
        int64_t latest = 0;
        for (size_t i = 0; !r[i].IsEnd(); ++i) {
            if (!r[i].IsNote()) continue;
            const int64_t t = r[i].Time(), earlier = latest;
            // latest is updated before the next note is found, so that note must also clear this
            // note's end.
            latest = std::max<int64_t>(latest, t + r[i].Duration());
            size_t x = i + 1;
            while (!r[x].IsEnd() && !r[x].IsNote()) ++x;
            picks.push_back(t >= earlier && r[i].TreatmentLevel() < level && r[i].Duration() <= durationMax &&
                            t % 480 <= positionMax && Chain(r, i) && int64_t(r[x].Time()) >= latest);
        }
        return picks;
    }
};

}  // namespace

TEST(Conv57, PicksWhatTheWalkBackPicksOnLongRandomLines) {
    std::mt19937 rng(57);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    int picked = 0;
    for (int round = 0; round < 40; ++round) {
        t::BlockBuilder b;
        uint32_t tick = 0;
        for (int i = 0; i < 400; ++i) {
            // Steps of 0 to 50 ticks straddle the 45-tick gap limit, so runs both continue and
            // break.
            tick += uint32_t(pick(0, 50));
            if (pick(0, 9) == 0) b.Ctrl(tick, 11, 64);
            // About one note in 30 is treated at level 2, the blob's level, so runs are reset.
            const uint8_t level = pick(0, 29) == 0 ? 2 : 0;
            // Velocities up to 63 double to at most 126, so a factor of 200 never reaches 127 and
            // a pick shows as exact doubling. Keys 55..74 repeat pitch classes.
            b.Note(tick, uint8_t(pick(55, 74)), uint8_t(pick(1, 63)), uint32_t(pick(1, 40)), 0, level);
        }
        const Records in = b.Sorted().RecordsWithEnd(tick + 100);
        // Ticks are 64ths × 120 / 16, floored: gap 6 gives 45, chain minimum 3 gives 22, duration
        // 20 gives 150, position 56 gives 420.
        const Oracle oracle{0, (6 * 120) >> 4, (3 * 120) >> 4, (20 * 120) >> 4, (56 * 120) >> 4,
                            pick(0, 0xFFF), pick(1, 4), 2};
        const auto blob = t::NeutralBlob(kSpec).Set("gapMax", 6).Set("chainMinDuration", 3).Set("durationMax", 20)
                              .Set("positionMax", 56).Set("intervalMask", oracle.mask).Set("classCount", oracle.count)
                              .Set("level", 2).Set("velocityFactor", 200);
        const std::vector<int> before = Velocities(in), after = PicksOf(in, blob);
        const std::vector<bool> expected = oracle.Picks(in);
        ASSERT_EQ(after.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            // A note counts as picked when its velocity exactly doubled.
            EXPECT_EQ(after[i] == 2 * before[i], expected[i]) << "round " << round << ", note " << i;
            picked += expected[i];
        }
        // After a failing round the remaining rounds are skipped, which keeps the output to one
        // round's mismatches.
        if (::testing::Test::HasFailure()) return;
    }
    // Lines where nothing completes would compare nothing.
    EXPECT_GT(picked, 200);
}

TEST(Conv57, Sweep) { t::RunSweep(kSpec); }

TEST(Conv57, ShippedModule) {
    const Records in = t::BlockBuilder().Note(0, 60, 80, 100).Note(120, 64, 80, 100).Note(240, 67, 80, 100)
                           .Ctrl(250, 11, 30).RecordsWithEnd(480);
    t::CallSetup setup(Figure(Bits({5, 9}), 2).Fill("modulationCurve", 20).Set("tempoFactor", 90));
    setup.Pair(kPairTempo, {100, 20}, {100, 30});
    t::CheckModule(kSpec, QV_CONVERTER_MODULE, QV_NM, in, setup);
}
