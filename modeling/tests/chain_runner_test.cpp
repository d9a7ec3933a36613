#include "modeling/chain_runner.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "platform/testing/recorders.h"
#include "songmodel/song.h"
#include "songmodel/working_set.h"
#include "test_folder.h"

namespace qv {
namespace {

using testing::Row;

EventRecord CC(uint32_t t, uint8_t n, uint8_t v, uint8_t ch = 0) { return EventRecord::ChannelMessage(t, uint8_t(0xB0 | ch), n, v); }

// A work block the way the working set makes one: records, end, headroom.
struct Block {
    QvHandle h = nullptr;
    uint32_t count = 0;
    explicit Block(std::vector<EventRecord> recs, uint32_t end = 2000) {
        recs.push_back(EventRecord::End(end));
        count = uint32_t(recs.size());
        h = mem::Alloc(recs.size() * 8 + CWorkingSet::kHeadroomBytes);
        std::memcpy(h->data, recs.data(), recs.size() * 8);
    }
    ~Block() { mem::Free(h); }
    std::vector<EventRecord> Records(int32_t used) const {
        auto* r = static_cast<EventRecord*>(h->data);
        return {r, r + used / 8};
    }
};

// Each test its own recipe number: the tests of this binary may run side by side.
ConversionRecipe LoadRows(std::vector<styles::RecipeRow> rows, const styles::HeaderFields& header = {}) {
    const std::string dir = testing::UseTestProgramFolder();
    const int number = 1000 + ::testing::UnitTest::GetInstance()->current_test_info()->line();
    EXPECT_TRUE(styles::WriteFile(RecipePath(number), styles::WriteRecipeImage(styles::BuildHeader(header), rows)));
    ConversionRecipe recipe;
    EXPECT_EQ(LoadConversionFile(number, recipe), kRecipeOk);
    return recipe;
}

ConvParams KeepNothing(int tempo, int velocity, int expr, int pan) {
    TransformParams p = TransformParams::Defaults();
    const int v[4] = {tempo, velocity, expr, pan};
    std::copy(v, v + 4, p.initialValue);
    ThinningSettings none;
    for (auto& e : none.enable) e = 0;
    return MakeConvParams(p, none);
}

// A run's inputs in 2/4 at 120 ticks a quarter, Expression* on controller 11.
ChainInputs Inputs(const ConvParams& params, const ConversionRecipe& recipe) {
    ChainInputs in;
    in.recipe = &recipe;
    in.params = params;
    in.timeSignature = 0x0204;
    in.division = 120;
    return in;
}

TEST(ChainRunner, ParameterBlockFromTheModelerRows) {
    TransformParams p = TransformParams::Defaults();
    p.on[1] = 0;
    p.depth[7] = 140;
    p.rnd[7] = 25;
    ThinningSettings t;
    t.threshold[4] = 9;
    const ConvParams c = MakeConvParams(p, t);
    EXPECT_EQ(c.pairs[0].depth, 100);
    EXPECT_EQ(c.pairs[1].depth, 0);
    EXPECT_EQ(c.pairs[1].random, 0);
    EXPECT_EQ(c.pairs[7].depth, 140);
    EXPECT_EQ(c.pairs[7].random, 2) << "word 15 is always 2";
    EXPECT_EQ(c.pairs[8].depth, 2);
    EXPECT_EQ(c.initial[0], 120);
    EXPECT_EQ(c.optimize[4].threshold, 9u);
    EXPECT_EQ(c.reserved, 0u);
    testing::UseTestProgramFolder();
    EXPECT_EQ(MakeConverterPath(46), std::string(QV_TEST_PROGRAM_FOLDER) + "/Conv46.so");
    EXPECT_EQ(MakeConverterPath(0xFFFF), std::string(QV_TEST_PROGRAM_FOLDER) + "/Conv-1.so");
}

TEST(ChainRunner, PreparationAppliesInitialValuesAndInsertsInOrder) {
    const ConvParams params = KeepNothing(100, 90, 80, 30);
    Block b({EventRecord::Tempo(480, 140), EventRecord::Tempo(600, 150), CC(480, 1, 5, 3),
             EventRecord::Note(500, 60, 100, 10, 3), CC(700, 10, 1, 3), CC(800, 10, 2, 3),
             EventRecord::ChannelMessage(900, 0xE3, 0, 70), EventRecord::Note(950, 62, 100, 10, 4)});
    int32_t used = int32_t(b.count * 8);
    int32_t cap = used + int32_t(CWorkingSet::kHeadroomBytes);
    PrepareTrackEvents(params, &b.h, &used, &cap, 11, 480);
    std::vector<EventRecord> expect = {EventRecord::Tempo(480, 100), CC(480, 11, 80, 4),
                                       EventRecord::Note(500, 60, 90, 10, 3), CC(700, 10, 30, 3),
                                       EventRecord::Note(950, 62, 90, 10, 4), EventRecord::End(2000)};
    EXPECT_EQ(b.Records(used), expect);

    // A full block gets no inserted records.
    Block full({EventRecord::Note(500, 60, 100, 10, 0)});
    used = int32_t(full.count * 8);
    cap = used;
    PrepareTrackEvents(params, &full.h, &used, &cap, 11, 480);
    EXPECT_EQ(used, 16);
}

// Over many records the preparation sets every note up to the end record and nothing after it,
// wherever the end record lies among them, and takes the last note's channel (else the last
// message's) for what it inserts.
TEST(ChainRunner, PreparationStopsAtTheEndRecordOfALongBlock) {
    const ConvParams params = KeepNothing(100, 90, 80, 30);
    for (const uint32_t endAt : {0u, 1u, 255u, 256u, 257u, 530u, 699u}) {
        std::vector<EventRecord> recs;
        for (uint32_t i = 0; i < 700; ++i) {
            const uint32_t t = 480 + i;
            recs.push_back(i == endAt  ? EventRecord::End(t)
                           : i % 3     ? EventRecord::Note(t, 60, 100, 10, uint8_t(i % 16))
                           : i % 6     ? CC(t, 10, uint8_t(i % 128), uint8_t(i % 5))
                                       : EventRecord::ChannelMessage(t, uint8_t(0x80 | (i % 11)), 60, 0));
        }
        Block b(recs);
        int32_t used = int32_t(recs.size() * 8);  // the block's own end record left out
        int32_t cap = used + int32_t(CWorkingSet::kHeadroomBytes);
        PrepareTrackEvents(params, &b.h, &used, &cap, 11, 480);
        const std::vector<EventRecord> out = b.Records(used);
        ASSERT_FALSE(out.empty());
        int noteChannel = -1, messageChannel = -1, pans = 0, expressions = 0;
        for (uint32_t i = 0; i < endAt; ++i)
            (recs[i].IsNote() ? noteChannel : messageChannel) = recs[i].IsNote() ? recs[i].NoteChannel() : recs[i].Channel();
        for (const EventRecord& x : out) {
            if (x.IsEnd()) break;
            if (x.IsNote()) {
                EXPECT_EQ(x.Velocity(), 90) << endAt;
            } else if (x.IsController(10)) {
                ++pans;
                EXPECT_EQ(x.Data2(), 30) << "the first pan takes the initial value, " << endAt;
            } else if (x.IsController(11)) {
                ++expressions;
                EXPECT_EQ(x.Channel(), noteChannel >= 0 ? noteChannel : messageChannel) << endAt;
            }
        }
        // One pan stays or is given, as Expression* is, wherever a channel is known.
        EXPECT_EQ(pans, endAt > 0 ? 1 : 0) << endAt;
        EXPECT_EQ(expressions, endAt > 0 ? 1 : 0) << endAt;
        EXPECT_TRUE(out.back().IsEnd()) << endAt;
        EXPECT_EQ(out.back().Time(), 480 + endAt);
        // Past the end record, beyond the two places the inserted records push it on, nothing changed.
        const auto* r = static_cast<const EventRecord*>(b.h->data);
        for (uint32_t j = endAt + 3; j < recs.size(); ++j) ASSERT_EQ(r[j], recs[j]) << endAt << " at " << j;
    }
}

// The digest the preparation takes in its own walk is the one a walk after it would take, records
// listed included, whether it deletes records, inserts them or keeps them.
TEST(ChainRunner, PreparationTakesTheDigestOfWhatItLeaves) {
    EventRecord gone = CC(520, 7, 1, 3);
    gone.MarkDeleted();
    const std::vector<std::vector<EventRecord>> blocks = {
        {EventRecord::Tempo(480, 140), EventRecord::Tempo(600, 150), CC(480, 1, 5, 3), EventRecord::Note(500, 60, 100, 10, 3),
         CC(700, 10, 1, 3), CC(800, 10, 2, 3), CC(850, 11, 9, 3), CC(860, 11, 9, 3),
         EventRecord::ChannelMessage(900, 0xE3, 0, 70), EventRecord::Note(950, 62, 100, 10, 4)},
        // Neither pan nor Expression: both inserted at the start.
        {EventRecord::Note(500, 60, 100, 10, 3), CC(600, 1, 5, 3), gone, EventRecord::Tempo(700, 90)},
        // Out of tick order, and controller 10 as Expression*'s number too.
        {CC(900, 10, 4, 1), CC(700, 10, 5, 1), CC(800, 11, 6, 1), EventRecord::ChannelMessage(600, 0xE1, 3, 64)},
        {},
    };
    ConvParams keepAll = KeepNothing(100, 90, 80, 30);
    for (auto& k : keepAll.keep) k = 1;
    ConvParams mixed = KeepNothing(100, 90, 80, 30);
    mixed.keep[1] = mixed.keep[3] = 1;
    for (const auto& recs : blocks)
        for (const ConvParams& params : {KeepNothing(100, 90, 80, 30), keepAll, mixed})
            for (const uint8_t expr : {uint8_t(11), uint8_t(10)})
                for (const bool ended : {true, false}) {
                    Block taken(recs), walked(recs);
                    // Without its end record the block is walked to its used size.
                    int32_t usedTaken = int32_t((ended ? taken.count : taken.count - 1) * 8), usedWalked = usedTaken;
                    int32_t cap = int32_t(taken.count * 8 + CWorkingSet::kHeadroomBytes), capWalked = cap;
                    ThinDigest digest;
                    digest.count[0] = 99;  // filled anew, whatever it held
                    PrepareTrackEvents(params, &taken.h, &usedTaken, &cap, expr, 480, &digest);
                    PrepareTrackEvents(params, &walked.h, &usedWalked, &capWalked, expr, 480);
                    const ThinDigest after = DigestThinKinds(walked.h, usedWalked, expr);
                    const std::string what = std::to_string(&recs - blocks.data()) + " expr " + std::to_string(expr) +
                                             (ended ? "" : " without end");
                    ASSERT_EQ(usedTaken, usedWalked) << what;
                    EXPECT_EQ(taken.Records(usedTaken), walked.Records(usedWalked)) << what;
                    for (int k = 0; k < 5; ++k) {
                        EXPECT_EQ(digest.hash[k], after.hash[k]) << what << " kind " << k;
                        EXPECT_EQ(digest.count[k], after.count[k]) << what << " kind " << k;
                    }
                    EXPECT_EQ(digest.inTimeOrder, after.inTimeOrder) << what;
                    EXPECT_EQ(digest.ownComplete, after.ownComplete) << what;
                    ASSERT_EQ(digest.own.size(), after.own.size()) << what;
                    for (size_t i = 0; i < after.own.size(); ++i) EXPECT_EQ(digest.own[i], after.own[i]) << what;
                }
}

TEST(ChainRunner, RunsStepsThroughTheirPlugins) {
    const ConversionRecipe recipe = LoadRows({Row(901), Row(13), Row(901, {}, 1), Row(901)});
    EXPECT_EQ(CountConvSteps(recipe), 4);
    testing::RecordingProgress progress;
    Block b({EventRecord::Note(500, 60, 100, 10, 0)});
    TrackConversion track{.block = &b.h, .count = b.count, .progress = PassCounter(&progress)};
    ASSERT_EQ(ConvertTrack(Inputs(KeepNothing(120, 50, 100, 64), recipe), track), 1);
    auto recs = b.Records(track.used);
    ASSERT_EQ(recs.size(), 6u);  // expression and pan inserted, one controller 74 per step
    EXPECT_EQ(recs[2], EventRecord::Note(500, 60, 70, 10, 0)) << "velocity 50 raised twice";
    EXPECT_TRUE(recs.back().IsEnd());
    EXPECT_EQ(progress.Steps(), 4) << "prepare, two steps, thinning";
}

TEST(ChainRunner, ThinsOnlyTheKindsTheChainChanged) {
    TransformParams p = TransformParams::Defaults();
    std::fill(std::begin(p.initialFlags), std::end(p.initialFlags), 1);  // keep the track's own
    const ConvParams params = MakeConvParams(p, ThinningSettings{});
    auto bend = [](uint32_t t, int v) { return EventRecord::ChannelMessage(t, 0xE0, uint8_t(v & 0x7F), uint8_t(v >> 7)); };
    const std::vector<EventRecord> own = {EventRecord::Tempo(0, 120), CC(0, 10, 64), CC(0, 1, 0), bend(0, 8192),
                                          CC(10, 10, 65), CC(20, 1, 5), bend(30, 8292), bend(40, 8392),
                                          EventRecord::Tempo(50, 120), bend(60, 8492),
                                          EventRecord::Note(500, 60, 100, 10, 0)};
    // 901 changes velocities and adds a controller 74: none of the thinned kinds.
    const ConversionRecipe velocities = LoadRows({Row(901)});
    const ConversionRecipe recipe = LoadRows({Row(906)});
    Block b(own);
    TrackConversion track{.block = &b.h, .count = b.count};
    ASSERT_EQ(ConvertTrack(Inputs(params, velocities), track), 1);
    std::vector<EventRecord> got = b.Records(track.used);
    std::vector<EventRecord> expect = own;
    expect.back().b[4] = 110;
    expect.push_back(CC(2000, 74, 99));
    expect.push_back(EventRecord::End(2000));
    EXPECT_EQ(got, expect);
    // 906 raises every tempo: tempo is thinned, the rest again left alone.
    Block t(own);
    track = TrackConversion{.block = &t.h, .count = t.count};
    ASSERT_EQ(ConvertTrack(Inputs(params, recipe), track), 1);
    expect = own;
    expect.erase(expect.begin() + 8);  // the repeated 121
    expect[0].b[5] = 121;
    expect.push_back(EventRecord::End(2000));
    EXPECT_EQ(t.Records(track.used), expect);
}

TEST(ChainRunner, AStyleForMarkedPhrasesLeavesAnUnmarkedRangeAlone) {
    TransformParams p = TransformParams::Defaults();
    std::fill(std::begin(p.initialFlags), std::end(p.initialFlags), 1);
    const ConvParams params = MakeConvParams(p, ThinningSettings{});
    const EventRecord melody = EventRecord::Note(0, 60, 100, 100, 0);
    struct Case {
        const char* markers;
        bool marked, changed;
    };
    for (const Case c : {Case{"Required", false, false}, Case{"required", false, false}, Case{"Required", true, true},
                         Case{"Optional", false, true}, Case{"Not needed", false, true}}) {
        SCOPED_TRACE(::testing::Message() << c.markers << (c.marked ? ", marked" : ", unmarked"));
        styles::HeaderFields header;
        header.phraseMarkers = c.markers;
        const ConversionRecipe recipe = LoadRows({Row(901)}, header);
        std::vector<EventRecord> own = {melody};
        if (c.marked) own.insert(own.begin(), EventRecord::Marker(0, false, 0));
        Block b(own);
        TrackConversion track{.block = &b.h, .count = b.count};
        ASSERT_EQ(ConvertTrack(Inputs(params, recipe), track), 1);
        own.push_back(EventRecord::End(2000));
        EXPECT_EQ(b.Records(track.used) != own, c.changed);
    }
}

TEST(ChainRunner, EndsTheTrackOnAnyFailingStep) {
    const ConvParams params = KeepNothing(120, 100, 100, 64);
    // A file that cannot be loaded or lacks the export is named; a step that fails is not.
    const struct {
        int number;
        bool freed, named;
    } cases[] = {{902, true, false}, {903, false, false}, {904, false, true}, {777, false, true}};
    for (auto [number, freed, named] : cases) {
        const ConversionRecipe recipe = LoadRows({Row(901), Row(uint16_t(number)), Row(901)});
        Block b({EventRecord::Note(500, 60, 100, 10, 0)});
        QvHandle h = b.h;
        TrackConversion track{.block = &b.h, .count = b.count};
        EXPECT_EQ(ConvertTrack(Inputs(params, recipe), track), 0) << number;
        EXPECT_EQ(track.failedFile, named ? "Conv" + std::to_string(number) + ".so" : "") << number;
        if (freed) {
            EXPECT_EQ(b.h, nullptr) << number;
        } else {
            EXPECT_EQ(b.h, h) << number;
        }
    }
}

struct ChainRun : ::testing::Test {
    CSong song;
    void SetUp() override {
        song.m_pConductor = std::make_unique<CMidiTrack>(-1);
        for (int i = 0; i < 2; ++i) {
            auto t = std::make_unique<CMidiTrack>(i);
            t->Alloc(3);
            EventRecord* r = t->Lock();
            r[0] = CC(0, 10, 20, uint8_t(i));
            r[1] = EventRecord::Note(100, uint8_t(60 + i), 100, 50, uint8_t(i));
            r[2] = EventRecord::End(150);
            t->m_nEventCount = 2;
            t->Unlock();
            song.m_Tracks.push_back(std::move(t));
        }
    }
    std::vector<EventRecord> Track(int i) {
        CMidiTrack* t = song.GetTrack(i);
        EventRecord* r = t->Lock();
        std::vector<EventRecord> v(r, r + t->m_nEventCount + 1);
        t->Unlock();
        return v;
    }
};

TEST_F(ChainRun, RunWithoutPluginsStillPreparesAndThins) {
    const ConversionRecipe recipe = LoadRows({Row(13), Row(15), Row(18), Row(46, {}, 1)});
    CWorkingSet ws;
    ws.AttachSong(&song, {0, 1}, 0, 480);
    ASSERT_TRUE(ws.Extract());
    TransformRequest req;
    req.workingSet = &ws;
    req.recipe = &recipe;
    req.params.initialValue[1] = 77;
    req.params.initialValue[3] = 40;
    testing::RecordingProgress progress;
    req.progress = &progress;
    bool applied = false;
    req.onApplied = [&] { applied = true; };
    ASSERT_EQ(RunTransformation(req), 1);
    EXPECT_FALSE(req.modified);
    EXPECT_TRUE(applied);
    EXPECT_EQ(progress.calls.front(), "begin 6");
    EXPECT_EQ(progress.Steps(), 6);
    auto t1 = Track(1);
    EXPECT_EQ(t1[0], CC(0, 11, 100, 1));
    EXPECT_EQ(t1[1], CC(0, 10, 40, 1));
    EXPECT_EQ(t1[2], EventRecord::Note(100, 61, 77, 50, 1));
    EXPECT_EQ(RunTransformation(req), 1) << "nothing changed since the last run";
    // The progress belongs to the run: a later run without one never reaches it.
    req.progress = nullptr;
    req.modified = true;
    ASSERT_EQ(RunTransformation(req), 1);
    EXPECT_EQ(progress.Steps(), 6);
}

TEST(ChainRunner, TheRequestsExpressionControllerIsTheWorkingSetsToo) {
    // Controller 7 as Expression*, set on the request alone: the working set attached with the
    // default takes it, so the initial 90 it finds before the range and the run's initial value
    // 90 agree, and nothing is added at the range start.
    CSong song;
    song.m_pConductor = std::make_unique<CMidiTrack>(-1);
    auto t = std::make_unique<CMidiTrack>(0);
    const std::vector<EventRecord> own = {CC(0, 7, 90), EventRecord::Note(600, 60, 100, 50, 0), EventRecord::End(1000)};
    t->Alloc(own.size());
    std::copy(own.begin(), own.end(), t->Lock());
    t->m_nEventCount = uint32_t(own.size() - 1);
    t->Unlock();
    song.m_Tracks.push_back(std::move(t));
    const ConversionRecipe recipe = LoadRows({Row(13)});
    CWorkingSet ws;
    ws.AttachSong(&song, {0}, 480, 960);
    ASSERT_TRUE(ws.Extract());
    TransformRequest req;
    req.workingSet = &ws;
    req.recipe = &recipe;
    req.exprCtrl = 7;
    std::fill(std::begin(req.params.initialFlags), std::end(req.params.initialFlags), 1);
    req.params.initialFlags[2] = 0;
    req.params.initialValue[2] = 90;
    ASSERT_EQ(RunTransformation(req), 1) << req.error;
    EXPECT_EQ(ws.ExprCtrl(), 7);
    EXPECT_EQ(ws.Entry(0).initialExpr, 90);
    const EventRecord* r = song.GetTrack(0)->Lock();
    EXPECT_EQ(std::vector<EventRecord>(r, r + song.GetTrack(0)->m_nEventCount + 1), own);
    song.GetTrack(0)->Unlock();
}

TEST_F(ChainRun, FailedRunKeepsEarlierTracksAndTheModifiedMark) {
    CWorkingSet ws;
    ws.AttachSong(&song, {0, 1}, 0, 480);
    ASSERT_TRUE(ws.Extract());
    const auto before0 = Track(0), before1 = Track(1);
    // The plug-in frees the block as if its output did not fit: the run ends at the first track.
    const ConversionRecipe recipe = LoadRows({Row(901), Row(902)});
    TransformRequest req;
    req.workingSet = &ws;
    req.recipe = &recipe;
    EXPECT_EQ(RunTransformation(req), 0);
    EXPECT_TRUE(req.modified) << "the caller still has to restore its pending undo level";
    EXPECT_EQ(*ws.WorkBlockHandle(), nullptr);
    EXPECT_EQ(Track(0), before0);
    EXPECT_EQ(Track(1), before1);
    EXPECT_EQ(req.error, "No memory");
}

TEST_F(ChainRun, OutputLargerThanTheHeadroomGetsALargerBlock) {
    CWorkingSet ws;
    ws.AttachSong(&song, {0, 1}, 0, 150);  // the records added at the range end stay within the tracks
    ASSERT_TRUE(ws.Extract());
    // 905 frees a block with the fixed headroom; twice in a chain, the second needs more again.
    const ConversionRecipe recipe = LoadRows({Row(905), Row(901), Row(905)});
    TransformRequest req;
    req.workingSet = &ws;
    req.recipe = &recipe;
    ASSERT_EQ(RunTransformation(req), 1) << req.error;
    for (int i = 0; i < 2; ++i) {
        auto t = Track(i);
        const auto added = std::count_if(t.begin(), t.end(), [](const EventRecord& r) { return r.IsController(74); });
        EXPECT_EQ(added, 2 * 130000 + 1) << "one from 901 between the two" << i;
        EXPECT_NE(std::find(t.begin(), t.end(), EventRecord::Note(100, uint8_t(60 + i), 110, 50, uint8_t(i))), t.end());
        EXPECT_TRUE(t.back().IsEnd());
    }
    // When the larger block cannot be had, memory really ran out.
    mem::FailNthAllocation(2);
    req.modified = true;
    EXPECT_EQ(RunTransformation(req), 0);
    mem::FailNthAllocation(0);
    EXPECT_EQ(req.error, "No memory");
}

TEST_F(ChainRun, MissingPluginIsNamed) {
    CWorkingSet ws;
    ws.AttachSong(&song, {0, 1}, 0, 480);
    ASSERT_TRUE(ws.Extract());
    const ConversionRecipe recipe = LoadRows({Row(901), Row(777)});
    TransformRequest req;
    req.workingSet = &ws;
    req.recipe = &recipe;
    EXPECT_EQ(RunTransformation(req), 0);
    EXPECT_EQ(req.error, "Can't load converter Conv777.so");
}


// Six tracks, each with notes and a controller on a channel of its own, and a tempo of 100 at the
// start; run once on one thread and once on threads, from the same recipe.
struct SideBySideRun {
    int result = 0;
    std::string error;
    std::vector<std::vector<EventRecord>> tracks;  // the conductor first
    int steps = 0;
};

SideBySideRun RunOnThreads(const ConversionRecipe& recipe, unsigned threads, bool keepTempo,
                           size_t allowance = TransformRequest::kNoMemoryBound, bool singleRun = false) {
    CSong song;
    auto fill = [](CMidiTrack& t, std::vector<EventRecord> recs) {
        recs.push_back(EventRecord::End(2000));
        t.Alloc(recs.size());
        std::copy(recs.begin(), recs.end(), t.Lock());
        t.m_nEventCount = uint32_t(recs.size() - 1);
        t.Unlock();
    };
    song.m_pConductor = std::make_unique<CMidiTrack>(-1);
    fill(*song.m_pConductor, {EventRecord::Tempo(0, 100)});
    std::vector<int> rows;
    for (int i = 0; i < 6; ++i) {
        auto t = std::make_unique<CMidiTrack>(i);
        const auto ch = uint8_t(i);
        fill(*t, {CC(0, 7, uint8_t(90 + i), ch), EventRecord::Note(100, uint8_t(60 + i), 80, 50, ch),
                  CC(300, 1, 20, ch), EventRecord::Note(480 * uint32_t(i % 3 + 1), uint8_t(40 + i), 90, 200, ch)});
        song.m_Tracks.push_back(std::move(t));
        rows.push_back(i);
    }
    CWorkingSet ws;
    ws.AttachSong(&song, rows, 0, 2000);
    ws.SetSingleRun(singleRun);
    SideBySideRun out;
    if (!ws.Extract()) return out;
    TransformRequest req;
    req.workingSet = &ws;
    req.recipe = &recipe;
    req.params.initialFlags[0] = keepTempo;
    req.memoryAllowance = allowance;
    testing::RecordingProgress progress;
    req.progress = &progress;
    req.threads = threads;
    out.result = RunTransformation(req);
    out.error = req.error;
    out.steps = progress.Steps();
    for (int i = -1; i < 6; ++i) {
        CMidiTrack* t = song.GetTrack(i);
        const EventRecord* r = t->Lock();
        out.tracks.emplace_back(r, r + t->m_nEventCount + 1);
        t->Unlock();
    }
    return out;
}

TEST(ChainRunThreads, TracksSideBySideLeaveTheSongOfOneThread) {
    struct Case {
        std::vector<int> steps;
        bool keepTempo;
        int finalTempo;  // of the conductor after the run
    } cases[] = {
        {{901}, false, 120},
        // Each track raises the tempo it is given and hands it on: every guess but the first is wrong.
        {{906, 901}, true, 106},
        {{901, 906}, false, 121},
    };
    for (const Case& c : cases) {
        std::vector<styles::RecipeRow> rows;
        for (int n : c.steps) rows.push_back(Row(n));
        const ConversionRecipe recipe = LoadRows(rows);
        const SideBySideRun one = RunOnThreads(recipe, 1, c.keepTempo);
        ASSERT_EQ(one.result, 1) << one.error;
        ASSERT_EQ(one.tracks[0][0], EventRecord::Tempo(0, uint8_t(c.finalTempo))) << c.steps.front();
        for (unsigned threads : {1u, 2u, 3u, 8u}) {
            // A single run fills each work from the song, a track run again from the real tempo
            // list too.
            const SideBySideRun single =
                RunOnThreads(recipe, threads, c.keepTempo, TransformRequest::kNoMemoryBound, true);
            ASSERT_EQ(single.result, 1) << single.error;
            EXPECT_EQ(single.tracks, one.tracks) << threads << " threads, a single run";
            if (threads == 1) continue;
            const SideBySideRun many = RunOnThreads(recipe, threads, c.keepTempo);
            ASSERT_EQ(many.result, 1) << many.error;
            for (size_t t = 0; t < one.tracks.size(); ++t)
                EXPECT_EQ(many.tracks[t], one.tracks[t]) << "track " << int(t) - 1 << ", " << threads << " threads";
            // Reported on the main thread, one for each pass as before, unless a track ran again.
            if (c.steps.size() == 1) {
                EXPECT_EQ(many.steps, one.steps) << threads;
            }
        }
    }
}

// Tracks of notes, one channel each, on a working set over [0, to).
struct NoteTracks {
    CSong song;
    CWorkingSet ws;
    explicit NoteTracks(const std::vector<uint32_t>& sizes, uint32_t to = kMaxTick) {
        song.m_pConductor = std::make_unique<CMidiTrack>(-1);
        std::vector<int> rows;
        for (size_t i = 0; i < sizes.size(); ++i) {
            auto t = std::make_unique<CMidiTrack>(int(i));
            const uint32_t n = sizes[i];
            t->Alloc(n + 1);
            EventRecord* r = t->Lock();
            for (uint32_t k = 0; k < n; ++k) r[k] = EventRecord::Note(k * 10, 60, 80, 5, uint8_t(i));
            r[n] = EventRecord::End(n * 10);
            t->m_nEventCount = n;
            t->Unlock();
            song.m_Tracks.push_back(std::move(t));
            rows.push_back(int(i));
        }
        ws.AttachSong(&song, rows, 0, to);
    }
};

TEST(ChainRunThreads, TheThreadsFollowTheMemoryAllowed) {
    // Two large tracks and four small ones.
    NoteTracks tracks({20000, 20000, 10, 10, 10, 10}, 200000);
    CWorkingSet& ws = tracks.ws;
    ASSERT_TRUE(ws.Extract());
    EXPECT_EQ(TransformThreads(ws, 4, TransformRequest::kNoMemoryBound), 4u);
    EXPECT_EQ(TransformThreads(ws, 4, 0), 1u) << "one thread whatever the allowance";
    // A thread holds at least its track's records, and the two large tracks may meet: below
    // their records together, one thread, however small the other tracks are.
    const size_t oneLarge = 20000 * sizeof(EventRecord);
    unsigned previous = 1;
    for (size_t allowance = 0; allowance < 64 * oneLarge; allowance += oneLarge / 4) {
        const unsigned t = TransformThreads(ws, 4, allowance);
        EXPECT_GE(t, previous) << allowance;
        if (allowance < 2 * oneLarge) {
            EXPECT_EQ(t, 1u) << allowance;
        }
        previous = t;
    }
    EXPECT_EQ(previous, 4u) << "a large allowance takes every thread asked for";
    // Fewer threads than asked leave the same song.
    const ConversionRecipe recipe = LoadRows({Row(901), Row(906)});
    const SideBySideRun one = RunOnThreads(recipe, 1, true), bounded = RunOnThreads(recipe, 4, true, 0);
    ASSERT_EQ(one.result, 1) << one.error;
    ASSERT_EQ(bounded.result, 1) << bounded.error;
    EXPECT_EQ(bounded.tracks, one.tracks);
}

TEST(ChainRunThreads, TheWorkOfAThreadFollowsTheStepsThatRun) {
    // Per thread: 16 bytes a record and 256 KiB for steps that keep no list of the track's size,
    // 22 and 256 KiB for the quantizer, and eight copies (64) and the 1,024,000 bytes of headroom
    // for a step not known, or no recipe. Four tracks of 100,000 notes: 1,862,000, 2,462,000 and
    // 7,424,000 bytes a thread; tracks of 10 notes: 262,000 bytes and 1,025,000. Each leap-accent
    // step keeps a byte a record of the selection (400,000) aside for the records it adds.
    const std::vector<styles::RecipeRow> plain = {Row(38)}, phrases = {Row(58), Row(42), Row(44)},
                                         quantizer = {Row(53)}, unknown = {Row(901)},
                                         quantizerOff = {Row(38), Row(53, std::vector<uint8_t>(10), 1)},
                                         plainAndQuantizer = {Row(38), Row(53)}, leaps = {Row(48), Row(48)};
    struct Case {
        const std::vector<styles::RecipeRow>* chain;  // null: no recipe
        uint32_t notes;
        size_t allowance;
        unsigned threads;
    } cases[] = {
        {&plain, 100000, 7500000, 4},
        {&plain, 100000, 7400000, 3},
        {&phrases, 100000, 7500000, 4},
        {&quantizer, 100000, 7400000, 3},
        {&quantizer, 100000, 7300000, 2},
        {&plainAndQuantizer, 100000, 7400000, 3},
        {&quantizerOff, 100000, 7500000, 4},
        {&leaps, 100000, 8300000, 4},
        {&leaps, 100000, 8200000, 3},
        {nullptr, 100000, 14900000, 2},
        {nullptr, 100000, 14800000, 1},
        {&unknown, 100000, 14900000, 2},
        {&unknown, 100000, 14800000, 1},
        {&plain, 10, 1000000, 3},
        {&plain, 10, 1100000, 4},
        {nullptr, 10, 2100000, 2},
    };
    NoteTracks large({100000, 100000, 100000, 100000}), small({10, 10, 10, 10});
    ASSERT_TRUE(large.ws.Extract());
    ASSERT_TRUE(small.ws.Extract());
    for (const Case& c : cases) {
        ConversionRecipe recipe;
        if (c.chain) recipe = LoadRows(*c.chain);
        const CWorkingSet& ws = c.notes == 10 ? small.ws : large.ws;
        EXPECT_EQ(TransformThreads(ws, 4, c.allowance, c.chain ? &recipe : nullptr), c.threads)
            << (c.chain ? c.chain->front().number : 0) << " of " << (c.chain ? c.chain->size() : 0) << " steps, "
            << c.notes << " notes, " << c.allowance << " bytes";
    }
}

TEST(ChainRunThreads, AFailedTrackEndsTheRunAsOnOneThread) {
    // 907 fails on the track of channel 2: the two before it are written back, none after it.
    const ConversionRecipe recipe = LoadRows({Row(901), Row(907)});
    for (const auto& [threads, single] : {std::pair{1u, false}, std::pair{4u, false}, std::pair{4u, true}}) {
        const SideBySideRun run = RunOnThreads(recipe, threads, false, TransformRequest::kNoMemoryBound, single);
        EXPECT_EQ(run.result, 0) << threads;
        EXPECT_EQ(run.error, "No memory");
        for (int i = 0; i < 6; ++i) {
            const auto& t = run.tracks[size_t(i) + 1];
            const EventRecord raisedNote = EventRecord::Note(100, uint8_t(60 + i), 110, 50, uint8_t(i));
            const bool raised = std::find(t.begin(), t.end(), raisedNote) != t.end();
            EXPECT_EQ(raised, i < 2) << "track " << i << ", " << threads << " threads";
        }
    }
}

TEST(ChainRunner, NoPhraseMarkerStaysPastATracksEnd) {
    // Markers placed every two bars of the range over a one-note track that ends at 100; a marker
    // at the end itself, and the note a step moved later with its marker, stay.
    Block b({EventRecord::Marker(0, false, 0), EventRecord::Note(0, 60, 100, 100, 0), EventRecord::Marker(100, false, 0),
             EventRecord::Marker(3840, false, 0), EventRecord::Marker(7680, true, 0)},
            11520);
    int32_t used = int32_t(b.count * 8);
    KeepWithinTrackEnd(b.h, &used, 100);
    EXPECT_EQ(b.Records(used), (std::vector<EventRecord>{EventRecord::Marker(0, false, 0), EventRecord::Note(0, 60, 100, 100, 0),
                                                         EventRecord::Marker(100, false, 0), EventRecord::End(11520)}));

    Block moved({EventRecord::Note(0, 60, 100, 100, 0), EventRecord::Marker(150, false, 0), EventRecord::Note(150, 62, 90, 50, 0),
                 EventRecord::Marker(3840, false, 0)},
                11520);
    used = int32_t(moved.count * 8);
    KeepWithinTrackEnd(moved.h, &used, 100);
    EXPECT_EQ(moved.Records(used),
              (std::vector<EventRecord>{EventRecord::Note(0, 60, 100, 100, 0), EventRecord::Marker(150, false, 0),
                                        EventRecord::Note(150, 62, 90, 50, 0), EventRecord::End(11520)}));

    // A record a step deleted goes with them, though it lies before every marker past the end.
    EventRecord deleted = EventRecord::Note(20, 64, 100, 10, 0);
    deleted.MarkDeleted();
    Block marked({EventRecord::Note(0, 60, 100, 100, 0), deleted, EventRecord::Marker(150, false, 0),
                  EventRecord::Note(150, 62, 90, 50, 0), EventRecord::Marker(3840, false, 0)},
                 11520);
    used = int32_t(marked.count * 8);
    KeepWithinTrackEnd(marked.h, &used, 100);
    EXPECT_EQ(marked.Records(used),
              (std::vector<EventRecord>{EventRecord::Note(0, 60, 100, 100, 0), EventRecord::Marker(150, false, 0),
                                        EventRecord::Note(150, 62, 90, 50, 0), EventRecord::End(11520)}));
}

TEST(ChainRunner, RecordsUpToATracksEndStayAsTheyAre) {
    // The track ends at 100 and its last note at 160: a marker and a controller at 160 are within
    // it, one tick later they are past it.
    const std::vector<EventRecord> within = {EventRecord::Note(0, 60, 100, 160, 0), EventRecord::Marker(160, false, 0),
                                             EventRecord::ChannelMessage(160, 0xB0, 11, 90)};
    Block b(within, 11520);
    int32_t used = int32_t(b.count * 8);
    KeepWithinTrackEnd(b.h, &used, 100);
    std::vector<EventRecord> expect = within;
    expect.push_back(EventRecord::End(11520));
    EXPECT_EQ(b.Records(used), expect);

    for (const EventRecord& late : {EventRecord::Marker(161, false, 0), EventRecord::ChannelMessage(161, 0xB0, 11, 90)}) {
        Block past({EventRecord::Note(0, 60, 100, 160, 0), late}, 11520);
        used = int32_t(past.count * 8);
        KeepWithinTrackEnd(past.h, &used, 100);
        EXPECT_EQ(past.Records(used).size(), 2u) << "a record past the end goes";
    }
}

// The end check takes the facts the thinning's walk gathered for its own walk's: the block comes out
// the same, whatever lies past the end, and whether the thinning removed records or not.
TEST(ChainRunner, TheEndCheckTakesTheThinningsWalkForItsOwn) {
    EventRecord deleted = EventRecord::Note(20, 64, 100, 10, 0);
    deleted.MarkDeleted();
    const EventRecord note = EventRecord::Note(0, 60, 100, 160, 0);
    const std::vector<EventRecord> lates = {EventRecord::Marker(170, false, 0), CC(170, 11, 90),
                                            EventRecord::ChannelMessage(170, 0xA0, 60, 5),
                                            EventRecord::ChannelMessage(170, 0xE0, 0, 70), EventRecord::Tempo(170, 90)};
    std::vector<std::vector<EventRecord>> blocks;
    for (const EventRecord& late : lates) blocks.push_back({note, CC(50, 11, 80), late});
    // Only markers past the end, one a step deleted before them; and settings past it besides.
    blocks.push_back({note, deleted, EventRecord::Marker(150, false, 0), EventRecord::Marker(3840, false, 0)});
    blocks.push_back({note, CC(50, 11, 80), CC(60, 1, 10), EventRecord::Marker(200, false, 0), CC(210, 11, 70), CC(220, 1, 10)});
    // Expression 81 after 80 thins away with the switches on, before a setting or markers past the end.
    blocks.push_back({note, CC(50, 11, 80), CC(60, 11, 81), CC(250, 11, 40)});
    blocks.push_back({note, CC(50, 11, 80), CC(60, 11, 81), CC(70, 11, 90), deleted, EventRecord::Marker(200, false, 0),
                      EventRecord::Marker(3840, false, 0)});
    const ConvParams quiet = KeepNothing(100, 90, 80, 30);
    const ConvParams thinning = MakeConvParams(TransformParams::Defaults(), ThinningSettings{});
    for (const auto& recs : blocks)
        for (const ConvParams* params : {&quiet, &thinning})
            for (const uint32_t trackEnd : {100u, 165u, 169u, 170u, 300u})
                for (const bool ended : {true, false}) {
                    Block plain(recs, 11520), taken(recs, 11520);
                    // Without its end record the block is walked to its used size.
                    int32_t usedPlain = int32_t((ended ? plain.count : plain.count - 1) * 8), usedTaken = usedPlain;
                    OptimizeChangedEvents(&plain.h, &usedPlain, 11, params->optimize, ThinDigest{});
                    KeepWithinTrackEnd(plain.h, &usedPlain, trackEnd);
                    TrackEndFacts facts(trackEnd);
                    OptimizeChangedEvents(&taken.h, &usedTaken, 11, params->optimize, ThinDigest{}, &facts);
                    // With its end record, the facts are of the block as it stands, thinned or not.
                    if (ended) {
                        EXPECT_TRUE(facts.walked);
                        EXPECT_EQ(facts.end, uint32_t(usedTaken / 8 - 1));
                    }
                    KeepWithinTrackEnd(taken.h, &usedTaken, trackEnd, &facts);
                    EXPECT_EQ(taken.Records(usedTaken), plain.Records(usedPlain))
                        << "block " << &recs - blocks.data() << ", track end " << trackEnd << (ended ? "" : ", no end");
                }
    // Facts for another end are not taken.
    Block b({note, CC(170, 11, 90)}, 11520);
    int32_t used = int32_t(b.count * 8);
    TrackEndFacts other(300);
    OptimizeChangedEvents(&b.h, &used, 11, quiet.optimize, ThinDigest{}, &other);
    KeepWithinTrackEnd(b.h, &used, 100, &other);
    EXPECT_EQ(b.Records(used).size(), 2u);
}

TEST(ChainRunner, EachSettingPastATracksEndLeavesItsLastValueAtTheEnd) {
    // The track ends at 100. Past it: Expression on channel 0 changes twice (its last value moves
    // to the end), modulation and channel 1's Expression come back to what sounds there (they go),
    // and a bend without one of its own before the end goes.
    const auto cc = [](uint32_t t, uint8_t status, uint8_t number, uint8_t value) {
        return EventRecord::ChannelMessage(t, status, number, value);
    };
    Block b({EventRecord::Note(0, 60, 100, 100, 0), cc(50, 0xB0, 11, 90), cc(60, 0xB0, 1, 10), cc(70, 0xB1, 11, 40),
             cc(150, 0xB0, 11, 80), cc(160, 0xB0, 1, 10), cc(200, 0xB0, 11, 70), cc(210, 0xB1, 11, 40),
             EventRecord::ChannelMessage(220, 0xE0, 0, 70)},
            11520);
    int32_t used = int32_t(b.count * 8);
    KeepWithinTrackEnd(b.h, &used, 100);
    EXPECT_EQ(b.Records(used),
              (std::vector<EventRecord>{EventRecord::Note(0, 60, 100, 100, 0), cc(50, 0xB0, 11, 90), cc(60, 0xB0, 1, 10),
                                        cc(70, 0xB1, 11, 40), cc(100, 0xB0, 11, 70), EventRecord::End(11520)}));
}

TEST(ChainRunner, NothingIsWrittenPastAShortTracksEnd) {
    // One note ending at 100 beside an 8-bar track: a window's curve over the first bar reaches
    // past the short track's end.
    CSong song;
    song.m_nLength = 3840;
    song.m_pConductor = std::make_unique<CMidiTrack>(-1);
    auto add = [&](int index, std::vector<EventRecord> recs, uint32_t end) {
        auto t = std::make_unique<CMidiTrack>(index);
        t->Alloc(recs.size() + 1);
        EventRecord* r = t->Lock();
        std::copy(recs.begin(), recs.end(), r);
        r[recs.size()] = EventRecord::End(end);
        t->m_nEventCount = uint32_t(recs.size());
        t->Unlock();
        song.m_Tracks.push_back(std::move(t));
    };
    const EventRecord shortNote = EventRecord::Note(0, 60, 100, 100, 0);
    add(0, {shortNote}, 100);
    add(1, {EventRecord::Note(0, 62, 100, 100, 0), EventRecord::Note(3000, 62, 100, 840, 0)}, 3840);
    const ConversionRecipe recipe = LoadRows({Row(908)});
    CWorkingSet ws;
    ws.AttachSong(&song, {0, 1}, 0, 3840);
    ASSERT_TRUE(ws.Extract());
    TransformRequest req;
    req.workingSet = &ws;
    req.recipe = &recipe;
    std::fill(std::begin(req.params.initialFlags), std::end(req.params.initialFlags), 1);
    ASSERT_EQ(RunTransformation(req), 1);
    auto records = [&](int i) {
        CMidiTrack* t = song.GetTrack(i);
        EventRecord* r = t->Lock();
        std::vector<EventRecord> v(r, r + t->m_nEventCount + 1);
        t->Unlock();
        return v;
    };
    // The curve's value at the end goes back to the track's own there.
    EXPECT_EQ(records(0), (std::vector<EventRecord>{CC(0, 11, 90), shortNote, CC(100, 11, 100), EventRecord::End(100)}));
    const std::vector<EventRecord> curve = {CC(0, 11, 90), CC(120, 11, 80), CC(240, 11, 70), CC(360, 11, 60),
                                            CC(384, 11, 100)};
    std::vector<EventRecord> got;
    for (const EventRecord& e : records(1))
        if (e.IsController(11)) got.push_back(e);
    EXPECT_EQ(got, curve) << "a track that lasts keeps the whole curve";
    EXPECT_EQ(records(1).back(), EventRecord::End(3840));
}

}  // namespace
}  // namespace qv
