// Conv58: phrase markers removed and set anew, about every two units, in the middle of the
// longest rest near each target or at the end of the longest note ending near it.
#include <gtest/gtest.h>

#include "conv58/blob.h"
#include "conv58/conv58.h"
#include "convkit/testing/harness.h"
#include "convkit/testing/module_check.h"
#include "convkit/testing/sweep.h"

using namespace qv::conv;
namespace t = qv::convtest;
using t::BlockBuilder;
using t::CallSetup;

namespace {

std::optional<qv::EventRecord> Carried(const qv::EventRecord& r, uint8_t) {
    if (r.IsMarker()) return std::nullopt;  // removed and set anew
    return r;
}

const t::ConverterSpec kSpec{"Conv58", qv::conv58::RunConv58, qv::conv58::kConv58Fields,
                             sizeof(qv::conv58::Conv58Blob), Carried};

t::BlobBuilder Search(int window, int silence, int snap = 0) {
    t::BlobBuilder b = t::NeutralBlob(kSpec);
    b.Set("window", window).Set("minimumSilence", silence).Set("snap", snap);
    return b;
}

std::vector<qv::EventRecord> Convert(const CallSetup& setup, const std::vector<qv::EventRecord>& in) {
    t::TestBlock block(in);
    EXPECT_EQ(t::Run(kSpec, block, setup), 1);
    return block.Records();
}

std::vector<uint32_t> MarkerTicks(const std::vector<qv::EventRecord>& records) {
    std::vector<uint32_t> ticks;
    for (const auto& r : records)
        if (r.IsMarker()) ticks.push_back(r.Time());
    return ticks;
}

// count notes of length ticks, one every step ticks from first on.
BlockBuilder Bars(uint32_t first, int count, uint32_t step, uint32_t length) {
    BlockBuilder b;
    for (int i = 0; i < count; ++i) b.Note(first + uint32_t(i) * step, 60, 90, length);
    return b;
}

}  // namespace

TEST(Conv58, OnlyTheEndRecordIsLeftAsItIs) {
    const auto in = BlockBuilder().RecordsWithEnd(5000);
    EXPECT_EQ(Convert(CallSetup(Search(4, 30)), in), in);
}

TEST(Conv58, MarkersInTheMiddleOfTheRestNearEveryTwoMeasures) {
    // 4/4 at division 120: a unit of 480, targets 960 apart, windows of 480 around them. Every
    // measure rests from 400 to 480, so each marker lands 40 ticks before its target.
    const auto in = Bars(0, 16, 480, 400).RecordsWithEnd(7680);
    EXPECT_EQ(MarkerTicks(Convert(CallSetup(Search(4, 30)), in)),
              (std::vector<uint32_t>{0, 920, 1880, 2840, 3800, 4760, 5720, 6680}));
}

TEST(Conv58, RestsShorterThanTheMinimumAreNotUsed) {
    // Rests of 80 against a minimum of 81: the longest note ending in each window takes the marker.
    const auto in = Bars(0, 16, 480, 400).RecordsWithEnd(7680);
    EXPECT_EQ(MarkerTicks(Convert(CallSetup(Search(4, 81)), in)),
              (std::vector<uint32_t>{0, 880, 1840, 2800, 3760, 4720, 5680, 6640}));
}

TEST(Conv58, TheMinimumSilenceIsTheSameShareOfABeatAtEveryDivision) {
    // The song of RestsShorterThanTheMinimumAreNotUsed at other divisions: its rests stay just
    // shorter than the minimum (given in ticks at 120), so the markers go to the note ends, at
    // the same places in beats.
    for (const uint32_t division : {120u, 240u, 480u, 960u}) {
        SCOPED_TRACE(division);
        const uint32_t k = division / 120;
        CallSetup setup(Search(4, 81));
        setup.division = division;
        const auto in = Bars(0, 16, 480 * k, 400 * k).RecordsWithEnd(7680 * k);
        std::vector<uint32_t> want;
        for (uint32_t t : {0, 880, 1840, 2800, 3760, 4720, 5680, 6640}) want.push_back(t * k);
        EXPECT_EQ(MarkerTicks(Convert(setup, in)), want);
    }
}

TEST(Conv58, ThreeEightUsesTwoMeasuresAsTheUnit) {
    // 3/8 at division 120: measures of 180, a unit of 360, targets 720 apart (four measures).
    CallSetup setup(Search(1, 30));
    setup.timeSignature = 0x0303;
    const auto in = Bars(0, 16, 180, 150).RecordsWithEnd(2880);
    EXPECT_EQ(MarkerTicks(Convert(setup, in)), (std::vector<uint32_t>{0, 705, 1425, 2145}));
}

TEST(Conv58, HeldNotesGiveTheEndOfTheLongestOrMoveTheTargetOn) {
    const auto in = BlockBuilder()
                        .Note(0, 60, 90, 1100)  // ends inside the first window [720, 1200)
                        .Note(0, 62, 90, 1300)  // holds through it
                        .Note(1500, 64, 90, 900)  // fills [1680, 2160) and ends outside it
                        .RecordsWithEnd(3500);
    // Target 1920 has neither rest nor note end: the target moves one unit to 2400. There the
    // note from 1500 still sounds up to 2400, so the rest is [2400, 2640) and the marker goes to
    // its middle, not into the held note.
    EXPECT_EQ(MarkerTicks(Convert(CallSetup(Search(4, 30)), in)), (std::vector<uint32_t>{0, 1100, 2520}));
}

TEST(Conv58, AWindowTriedAgainLooksBackOverTheOneBefore) {
    // Windows of 960 around targets 480 apart: the first, [480, 1440), holds no note end and
    // fails, and the next, [960, 1920), overlaps it. The longest note ending in it may start in
    // the overlap, already passed, or after it; of equal lengths the end nearer 1440 wins.
    struct Case { uint32_t earlyLength, lateLength, marker; };
    for (const Case c : {Case{400, 410, 1910}, Case{420, 410, 1620}, Case{410, 410, 1610}}) {
        const auto in = BlockBuilder()
                            .Note(0, 60, 90, 5000)  // sounds through every window: no rest anywhere
                            .Note(1200, 62, 90, c.earlyLength)
                            .Note(1500, 64, 90, c.lateLength)
                            .RecordsWithEnd(6000);
        const auto markers = MarkerTicks(Convert(CallSetup(Search(8, 2000)), in));
        ASSERT_GE(markers.size(), 2u);
        EXPECT_EQ(markers[1], c.marker) << c.earlyLength << " " << c.lateLength;
    }
    // Out of order, a record late in the song before the first note holds the look back there, in
    // windows that overlap or not, so that only the note from 0, ending in the window around
    // 4800, gives a marker.
    std::vector<qv::EventRecord> late = {t::Ctrl(5000, 7, 1)};
    for (const auto& r : BlockBuilder()
                             .Note(0, 60, 90, 5000)
                             .Note(1200, 62, 90, 400)
                             .Note(1500, 64, 90, 410)
                             .RecordsWithEnd(6000))
        late.push_back(r);
    EXPECT_EQ(MarkerTicks(Convert(CallSetup(Search(8, 2000)), late)), (std::vector<uint32_t>{0, 5000}));
    EXPECT_EQ(MarkerTicks(Convert(CallSetup(Search(4, 2000)), late)), (std::vector<uint32_t>{0, 5000}));
}

TEST(Conv58, MarkersTakeTheTracksChannel) {
    const auto in = Bars(0, 16, 480, 400).RecordsWithEnd(7680);
    std::vector<qv::EventRecord> channel5 = in;
    for (auto& r : channel5)
        if (r.IsNote()) r.b[7] = 5;
    std::vector<int> channels;
    for (const auto& r : Convert(CallSetup(Search(4, 30)), channel5))
        if (r.IsMarker()) channels.push_back(r.b[7]);
    EXPECT_EQ(channels, std::vector<int>(8, 5));
}

TEST(Conv58, OldMarkersGoWhereTheWalkPassesAndStayAfterIt) {
    const auto in =
        Bars(0, 16, 480, 400).Marker(0, false).Marker(1000, true).Marker(7650, false).Sorted().RecordsWithEnd(7680);
    t::TestBlock block(in);
    ASSERT_EQ(t::Run(kSpec, block, CallSetup(Search(4, 30))), 1);
    // The markers at 0 and 1000 are removed, the one after the last window at 6480..6960 kept.
    EXPECT_EQ(MarkerTicks(block.Records()),
              (std::vector<uint32_t>{0, 920, 1880, 2840, 3800, 4760, 5720, 6680, 7650}));
    EXPECT_EQ(block.used, int32_t((in.size() - 2 + 8) * 8));
}

TEST(Conv58, SongShorterThanFourUnitsOnlyLosesTheMarkersBeforeItsFirstNote) {
    const auto in = BlockBuilder().Marker(0, false).Note(10, 60, 90, 100).Marker(200, false).RecordsWithEnd(1900);
    const auto expected = BlockBuilder().Note(10, 60, 90, 100).Marker(200, false).RecordsWithEnd(1900);
    EXPECT_EQ(Convert(CallSetup(Search(4, 30)), in), expected);
}

// A pick-up note at first, then a bar of 400 ticks from each of the next eight bar lines.
std::vector<qv::EventRecord> PickUp(uint32_t first) {
    BlockBuilder b = BlockBuilder().Note(first, 62, 90, 10);
    for (int i = 1; i <= 8; ++i) b.Note(uint32_t(i) * 480, 60, 90, 400);
    return b.RecordsWithEnd(4320);
}

TEST(Conv58, ThresholdsAndEdges) {
    // 4/4 at division 120, window 4 quarters: the first target 960 searches [720, 1200].
    struct Case { const char* what; t::BlobBuilder blob; std::vector<qv::EventRecord> in; std::vector<uint32_t> markers; };
    const Case cases[] = {
        {"exactly four units after the first note: markers are set", Search(4, 30),
         Bars(0, 4, 480, 400).RecordsWithEnd(1920), {0, 920}},
        {"a tick short of four units: none", Search(4, 30), Bars(0, 4, 480, 400).RecordsWithEnd(1919), {}},
        {"equal notes ending on both window edges, equally near: the first stays", Search(4, 1000),
         BlockBuilder().Note(0, 60, 90, 720).Note(480, 62, 90, 720).RecordsWithEnd(1920), {0, 720}},
        {"a note ending on the window's end is a candidate", Search(4, 1000),
         BlockBuilder().Note(0, 60, 90, 600).Note(480, 62, 90, 720).RecordsWithEnd(1920), {0, 1200}},
        // The first note 30 ticks before the bar line: not less than a 16th, no snap.
        {"snap only within less than its distance", Search(4, 30, 1), PickUp(450), {450, 920, 1880, 2840}},
        {"snap within its distance", Search(4, 30, 1), PickUp(451), {451, 1400, 2360, 3320}},
    };
    for (const Case& c : cases) EXPECT_EQ(MarkerTicks(Convert(CallSetup(c.blob), c.in)), c.markers) << c.what;
}

TEST(Conv58, SnapMovesTheGridBaseToTheNextUnit) {
    // The first note lies 10 ticks before the second measure, within a 16th (30 ticks).
    struct Case { int snap; uint32_t second; };
    for (const Case c : {Case{0, 920}, Case{1, 1400}}) {
        BlockBuilder b = BlockBuilder().Note(470, 62, 90, 10);
        for (int i = 1; i < 16; ++i) b.Note(uint32_t(i) * 480, 60, 90, 400);
        const auto markers = MarkerTicks(Convert(CallSetup(Search(4, 30, c.snap)), b.RecordsWithEnd(7680)));
        ASSERT_GE(markers.size(), 2u);
        EXPECT_EQ(markers[0], 470u) << c.snap;
        EXPECT_EQ(markers[1], c.second) << c.snap;
    }
}

TEST(Conv58, WindowsThatCannotBeSearchedLeaveTheBlockAlone) {
    const auto in = BlockBuilder().Marker(0, false).Add(t::Note(0, 60, 90, 400)).RecordsWithEnd(7680);
    struct Case { const char* what; int window; uint32_t timeSignature, division; };
    const Case cases[] = {
        {"window of 0", 0, 0x0204, 120},
        {"negative window", -4, 0x0204, 120},
        {"numerator 0: no unit", 4, 0x0200, 120},
        {"no division", 4, 0x0204, 0},
    };
    for (const Case& c : cases) {
        CallSetup setup(Search(c.window, 30));
        setup.timeSignature = c.timeSignature;
        setup.division = c.division;
        EXPECT_EQ(Convert(setup, in), in) << c.what;
    }
}

TEST(Conv58, HugeWindowsStayInsideTheSong) {
    const auto in = Bars(0, 16, 480, 400).RecordsWithEnd(7680);
    const auto out = Convert(CallSetup(Search(32767, 30)), in);
    EXPECT_EQ(out.back(), t::End(7680));
    const auto markers = MarkerTicks(out);
    ASSERT_FALSE(markers.empty());
    EXPECT_EQ(markers[1], 440u);  // the first of the equally long rests of the whole song
    for (uint32_t m : markers) EXPECT_LE(m, 7680u);
}

TEST(Conv58, ARestOpenAtTheWindowStartCountsFromTheStart) {
    // Notes touch end to end except for a rest over [700, 1000); the window around 960 is
    // [720, 1200), so its longest rest is the part [720, 1000) of one that began before it.
    BlockBuilder b;
    for (uint32_t t = 0; t < 700; t += 50) b.Note(t, 60, 90, 50);
    for (uint32_t t = 1000; t < 4800; t += 50) b.Note(t, 60, 90, 50);
    const auto markers = MarkerTicks(Convert(CallSetup(Search(4, 30)), b.RecordsWithEnd(4800)));
    ASSERT_GE(markers.size(), 2u);
    EXPECT_EQ(markers[1], 860u);
}

TEST(Conv58, SurvivesTheRobustnessSweep) { t::RunSweep(kSpec); }

TEST(Conv58, ShippedModuleMatchesTheCore) {
    t::CheckModule(kSpec, QV_CONVERTER_MODULE, QV_NM, Bars(0, 16, 480, 400).RecordsWithEnd(7680),
                   CallSetup(Search(4, 30)));
}
