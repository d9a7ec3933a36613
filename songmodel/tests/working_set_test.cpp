#include "songmodel/working_set.h"

#include <algorithm>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "songmodel/packed_records.h"
#include "songmodel/song.h"
#include "songmodel/testing/song_test.h"
#include "songmodel/testing/track_builder.h"

namespace qv {
namespace {

using testing::CC;
using testing::MakeTrack;
using testing::N;
using testing::RecordsOf;

using testing::Wheel;

struct WorkingSet : testing::SongTest {
    std::vector<EventRecord> Work(CWorkingSet& ws) {
        auto* r = static_cast<EventRecord*>((*ws.WorkBlockHandle())->data);
        return {r, r + ws.WorkCount()};
    }
    // One whole apply with an edit of the work records in between.
    template <class Edit>
    bool Apply(CWorkingSet& ws, Edit edit) {
        if (!ws.PrepareTempo()) return false;
        for (int i = 0; i < ws.TrackCount(); ++i) {
            if (!ws.PrepareTrack(i)) return false;
            edit(i, static_cast<EventRecord*>((*ws.WorkBlockHandle())->data), ws);
            if (!ws.CollectTrack(i) || !ws.WriteBackTrack(i)) return false;
        }
        return ws.WriteBackTempo();
    }
};

TEST_F(WorkingSet, ExtractTakesRangeEventsAndStateAtStart) {
    EventRecord treated = N(1000, 64, 100, 90, 3);
    treated.b[7] |= 0x50;  // a treatment level left by an earlier run
    AddTrack(0,
             {CC(0, 11, 90, 2), CC(10, 1, 30, 2), CC(20, 10, 40, 2), Wheel(30, 8192 + 64 * 32, 2),
              N(100, 60, 2000, 100, 2), CC(960, 10, 70, 3), treated, CC(1500, 7, 99, 3), N(1920, 62, 10, 100, 5)},
             2000);
    CWorkingSet ws;
    ws.AttachSong(&song, {0}, 960, 1920);
    ASSERT_TRUE(ws.Extract());
    const WorkTrackEntry& e = ws.Entry(0);
    EXPECT_EQ(e.events, 3u);  // the note starting before 960 and the one at 1920 stay out
    EXPECT_EQ(e.channel, 3);
    EXPECT_EQ(e.initialExpr, 90);
    EXPECT_EQ(e.initialMod, 30);
    EXPECT_EQ(e.initialPan, -1);  // a pan exactly at the start is copied, not taken as state
    EXPECT_EQ(e.initialWheel, 64);
    std::vector<EventRecord> copies(e.events);
    ASSERT_TRUE(UnpackRecords(static_cast<const uint8_t*>(e.block->data), e.packedBytes, copies.data(), e.events));
    EXPECT_EQ(copies[1].b[7], 3) << "treatment level cleared, channel kept";

    ASSERT_TRUE(ws.PrepareTempo());
    ASSERT_TRUE(ws.PrepareTrack(0));
    EXPECT_GE(mem::Size(*ws.WorkBlockHandle()), ws.WorkCount() * 8 + CWorkingSet::kHeadroomBytes);
    std::vector<EventRecord> expect = {CC(960, 10, 70, 3), CC(960, 11, 90, 3), CC(960, 1, 30, 3),
                                       Wheel(960, 8192 + 64 * 32, 3), N(1000, 64, 100, 90, 3),
                                       CC(1500, 7, 99, 3), EventRecord::End(1920)};
    auto got = Work(ws);
    ASSERT_EQ(got.size(), expect.size());
    // The three controllers at 960 compare equal in the track order; compare as sets there.
    for (const auto& x : expect) EXPECT_NE(std::find(got.begin(), got.end(), x), got.end());
    EXPECT_EQ(got.back(), EventRecord::End(1920));
}

TEST_F(WorkingSet, WorkBlockIsTheTempoListStateAndCopiesInTrackOrder) {
    // Tempos inside the range on the ticks of copies and between them, and state before the start
    // that becomes initial records on the start tick, tied there with a copy; the track in its
    // order, and with two records of one tick the other way round.
    SetTempos({EventRecord::Tempo(0, 100), EventRecord::Tempo(960, 110), EventRecord::Tempo(1000, 120),
               EventRecord::Tempo(1250, 130), EventRecord::Tempo(1900, 140)});
    for (const bool inOrder : {true, false}) {
        const EventRecord volume = CC(960, 7, 99, 2), note = N(960, 60, 100, 90, 2);
        song.m_Tracks.clear();
        AddTrack(0,
                 {CC(0, 11, 90, 2), CC(10, 1, 30, 2), CC(20, 10, 40, 2), Wheel(30, 8192 + 64 * 32, 2),
                  inOrder ? volume : note, inOrder ? note : volume, CC(1000, 11, 80, 2), N(1000, 62, 100, 90, 2),
                  N(1100, 64, 100, 90, 2), N(1250, 65, 100, 90, 2), CC(1600, 1, 20, 2)},
                 2000);
        CWorkingSet ws;
        ws.AttachSong(&song, {0}, 960, 1920);
        ASSERT_TRUE(ws.Extract() && ws.PrepareTempo() && ws.PrepareTrack(0));
        const WorkTrackEntry& e = ws.Entry(0);
        std::vector<EventRecord> expect = ws.TempoList();
        EventRecord init[4];
        expect.insert(expect.end(), init, init + ws.InitialRecords(e, 960, init));
        std::vector<EventRecord> copies(e.events);
        ASSERT_TRUE(UnpackRecords(static_cast<const uint8_t*>(e.block->data), e.packedBytes, copies.data(), e.events));
        expect.insert(expect.end(), copies.begin(), copies.end());
        expect.push_back(EventRecord::End(1920));
        ASSERT_EQ(expect.size(), 4u + 4u + 7u + 1u);
        std::stable_sort(expect.begin(), expect.end(),
                         [](const EventRecord& a, const EventRecord& b) { return CompareTrackEvents(a, b) < 0; });
        EXPECT_EQ(Work(ws), expect) << (inOrder ? "in order" : "out of order");
    }
}

TEST_F(WorkingSet, CombinedBlockKeepsSongTimesTrackAfterTrack) {
    SetTempos({EventRecord::Tempo(0, 100), EventRecord::Tempo(1000, 110)});
    AddTrack(0, {CC(0, 10, 50), N(1000, 60, 10)}, 2000);
    AddTrack(1, {N(1100, 62, 10, 100, 1)}, 2000);
    CWorkingSet ws;
    ws.AttachSong(&song, {0, 1}, 960, 2880);
    ASSERT_TRUE(ws.Extract());
    QvHandle h = ws.BuildCombined();
    ASSERT_NE(h, nullptr);
    auto* r = static_cast<EventRecord*>(h->data);
    std::vector<EventRecord> got(r, r + mem::Size(h) / 8);
    std::vector<EventRecord> expect = {EventRecord::Tempo(960, 100), EventRecord::Tempo(1000, 110),
                                       CC(960, 10, 50), N(1000, 60, 10),
                                       N(1100, 62, 10, 100, 1), EventRecord::End(2880)};
    EXPECT_EQ(got, expect);
    mem::Free(h);
    auto parts = ws.CombinedParts();
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[0].trackIndex, -1);
    EXPECT_EQ(parts[0].count, 2u);
    EXPECT_EQ(parts[1].trackIndex, 0);
    EXPECT_EQ(parts[1].first, 2u);
    EXPECT_EQ(parts[1].count, 2u);
    EXPECT_EQ(parts[2].first, 4u);
    EXPECT_EQ(parts[2].count, 1u);
}

TEST_F(WorkingSet, CombinedBlockOfManyLongTracksNeverWrapsTimes) {
    // Sixteen tracks over a range of 2^21 ticks laid end to end would pass the 24-bit field.
    const uint32_t len = 1u << 21;
    std::vector<int> rows;
    for (int i = 0; i < 16; ++i) {
        AddTrack(i, {N(len - 100, 60, 50)}, len);
        rows.push_back(i);
    }
    CWorkingSet ws;
    ws.AttachSong(&song, rows, 0, len);
    ASSERT_TRUE(ws.Extract());
    QvHandle h = ws.BuildCombined();
    ASSERT_NE(h, nullptr);
    auto* r = static_cast<EventRecord*>(h->data);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(r[i].Time(), len - 100) << i;
    EXPECT_EQ(r[16], EventRecord::End(len));
    mem::Free(h);
}

// A large selection packs its tracks' copies side by side: each track still gets its own copies,
// the same as packed one after another (an armed allocation failure keeps the packing on one).
TEST_F(WorkingSet, CopiesPackedSideBySideAreEachTracksOwn) {
    constexpr int kTracks = 12, kNotes = 6000;  // two records a note: past the threaded threshold
    std::vector<int> rows;
    for (int i = 0; i < kTracks; ++i) {
        std::vector<EventRecord> recs;
        for (int k = 0; k < kNotes; ++k) {
            recs.push_back(N(uint32_t(k * 10), uint8_t(30 + i), 5, uint8_t(1 + (k + i) % 127), uint8_t(i)));
            recs.push_back(CC(uint32_t(k * 10 + 5), 11, uint8_t((k * 7 + i) % 128), uint8_t(i)));
        }
        AddTrack(i, recs, uint32_t(kNotes * 10));
        rows.push_back(i);
    }
    auto works = [&](bool oneByOne) {
        CWorkingSet ws;
        ws.AttachSong(&song, rows, 0, uint32_t(kNotes * 10), 11);
        if (oneByOne) mem::FailNthAllocation(1000000);
        const bool extracted = ws.Extract();
        mem::FailNthAllocation(0);
        std::vector<std::vector<EventRecord>> out;
        if (!extracted) return out;
        for (int i = 0; i < ws.TrackCount(); ++i) {
            if (!ws.PrepareTrack(i)) return decltype(out){};
            out.push_back(Work(ws));
        }
        return out;
    };
    const auto sideBySide = works(false), oneByOne = works(true);
    ASSERT_EQ(sideBySide.size(), size_t(kTracks));
    ASSERT_EQ(oneByOne.size(), size_t(kTracks));
    for (int i = 0; i < kTracks; ++i) {
        EXPECT_EQ(sideBySide[i], oneByOne[i]) << "track " << i;
        const auto notes = std::count_if(sideBySide[i].begin(), sideBySide[i].end(), [&](const EventRecord& r) {
            return r.IsNote() && r.NoteChannel() == i && r.Key() == 30 + i;
        });
        EXPECT_EQ(notes, kNotes) << "track " << i;
    }
}

TEST_F(WorkingSet, ASingleRunFillsEachWorkFromTheSongAsItsCopiesWould) {
    // State before the range, a treated note, a marker, records at and past the range end, and
    // tempos in the range; the second selection lists a track twice, whose second work must come
    // from the song as it was, so that set keeps its copies.
    EventRecord treated = N(1000, 64, 100, 90, 3);
    treated.b[7] |= 0x50;
    auto build = [&] {
        song.m_Tracks.clear();
        SetTempos({EventRecord::Tempo(0, 100), EventRecord::Tempo(1000, 120)});
        AddTrack(0,
                 {CC(0, 11, 90, 3), CC(10, 1, 30, 3), Wheel(30, 8192 + 64 * 32, 3), N(100, 60, 2000, 100, 3),
                  CC(960, 10, 70, 3), treated, EventRecord::Marker(1200, false, 3), CC(1500, 7, 99, 3),
                  N(1920, 62, 10, 100, 3), N(2500, 63, 10, 100, 3)},
                 3000);
        AddTrack(1, {N(900, 50, 100, 80, 1), N(1100, 52, 100, 80, 1), CC(1300, 11, 40, 1)}, 3000);
    };
    auto louder = [](int, EventRecord* r, CWorkingSet& w) {
        for (uint32_t k = 0; k < w.WorkCount(); ++k)
            if (r[k].IsNote()) r[k].SetVelocity(uint8_t(r[k].Velocity() / 2 + 1));
    };
    for (const std::vector<int>& rows : {std::vector<int>{0, 1}, std::vector<int>{1, 0, 1}}) {
        std::vector<std::vector<EventRecord>> works[2], parts[2], tracks[2];
        for (const bool single : {false, true}) {
            build();
            CWorkingSet ws;
            ws.AttachSong(&song, rows, 960, 1920);
            ws.SetSingleRun(single);
            ASSERT_TRUE(ws.Extract() && ws.PrepareTempo());
            for (int i = 0; i < ws.TrackCount(); ++i) {
                ASSERT_TRUE(ws.PrepareTrack(i)) << i;
                works[single].push_back(Work(ws));
                parts[single].emplace_back();
                ASSERT_TRUE(ws.BuildCombinedPart(size_t(i) + 1, parts[single].back())) << i;
            }
            ASSERT_TRUE(Apply(ws, louder));
            for (int t = 0; t < 2; ++t) tracks[single].push_back(RecordsOf(*song.GetTrack(t)));
            if (single && rows.size() == 2) {
                EXPECT_FALSE(ws.PrepareTrack(0)) << "a written track serves no copies";
                std::vector<EventRecord> part;
                EXPECT_FALSE(ws.BuildCombinedPart(1, part));
            }
        }
        EXPECT_EQ(works[true], works[false]) << rows.size() << " rows";
        EXPECT_EQ(parts[true], parts[false]) << rows.size() << " rows";
        EXPECT_EQ(tracks[true], tracks[false]) << rows.size() << " rows";
    }
}

TEST_F(WorkingSet, WriteBackReplacesRangeAndStripsRestatedState) {
    AddTrack(0, {CC(0, 1, 20), CC(0, 10, 64), N(0, 50, 100), N(500, 60, 100), CC(600, 10, 80), N(1200, 70, 100)},
             1300);
    CWorkingSet ws;
    ws.AttachSong(&song, {0}, 480, 960);
    ASSERT_TRUE(ws.Extract());
    ASSERT_TRUE(Apply(ws, [](int, EventRecord* r, CWorkingSet& w) {
        for (uint32_t k = 0; k < w.WorkCount(); ++k) {
            if (r[k].IsNote()) r[k].b[4] = 33;
            // The pan restated at the start changes; the modulation restatement stays as it was.
            if (r[k].IsController(10) && r[k].Time() == 480) r[k].b[5] = 70;
        }
    }));
    std::vector<EventRecord> expect = {CC(0, 1, 20), CC(0, 10, 64), N(0, 50, 100), CC(480, 10, 70),
                                       N(500, 60, 100, 33), CC(600, 10, 80), N(1200, 70, 100),
                                       EventRecord::End(1300)};
    EXPECT_EQ(RecordsOf(*song.GetTrack(0)), expect);
}

// An edit that leaves the work records out of order (a note moved back past others, one moved out
// of the range) still gives a track in order, the track's records around the range kept.
TEST_F(WorkingSet, WriteBackSortsWhatAnEditLeftOutOfOrder) {
    for (int i = 0; i < 2; ++i)
        AddTrack(i, {N(0, 50, 100), CC(100, 7, 90), N(500, 60, 100), N(700, 62, 100), N(900, 64, 100), N(2000, 70, 100)},
                 2400);
    for (const bool moveBack : {false, true}) {
        CWorkingSet ws;
        ws.AttachSong(&song, {moveBack ? 1 : 0}, 480, 1920);
        ASSERT_TRUE(ws.Extract());
        ASSERT_TRUE(Apply(ws, [&](int, EventRecord* r, CWorkingSet& w) {
            for (uint32_t k = 0; k < w.WorkCount(); ++k) {
                if (!r[k].IsNote()) continue;
                // The last note past the range and the track's note at 2000 leaves the records in
                // order; another one moved there, and the last moved back past two, do not.
                if (moveBack) {
                    if (r[k].Key() == 62) r[k].SetTime(2100);
                    if (r[k].Key() == 64) r[k].SetTime(490);
                } else if (r[k].Key() == 64) {
                    r[k].SetTime(2100);
                }
            }
        }));
        const std::vector<EventRecord> expect =
            moveBack ? std::vector<EventRecord>{N(0, 50, 100), CC(100, 7, 90), N(490, 64, 100), N(500, 60, 100),
                                                N(2000, 70, 100), N(2100, 62, 100), EventRecord::End(2400)}
                     : std::vector<EventRecord>{N(0, 50, 100), CC(100, 7, 90), N(500, 60, 100), N(700, 62, 100),
                                                N(2000, 70, 100), N(2100, 64, 100), EventRecord::End(2400)};
        EXPECT_EQ(RecordsOf(*song.GetTrack(moveBack ? 1 : 0)), expect) << (moveBack ? "moved back" : "in order");
    }
}

TEST_F(WorkingSet, TemposMovedBeforeStartLandAtStartKeepingTheLatest) {
    SetTempos({EventRecord::Tempo(0, 100), EventRecord::Tempo(600, 140)});
    AddTrack(0, {N(500, 60, 10)}, 1000);
    CWorkingSet ws;
    ws.AttachSong(&song, {0}, 480, 960);
    ASSERT_TRUE(ws.Extract());
    EXPECT_EQ(ws.TempoAtStart(), 100);
    ASSERT_TRUE(Apply(ws, [](int, EventRecord* r, CWorkingSet& w) {
        // A converter moved the range's tempo to before the start and added an older one there.
        for (uint32_t k = 0; k < w.WorkCount(); ++k) {
            if (r[k].IsTempo() && r[k].Time() == 600) r[k].SetTime(470);
            else if (r[k].IsTempo() && r[k].Time() == 480) r[k].SetTime(300);
        }
        r[w.WorkCount() - 1] = EventRecord::Tempo(100, 90);
        r[w.WorkCount()] = EventRecord::End(960);
        SortTrackEvents(r, w.WorkCount() + 1);
        w.SetWorkUsed(w.WorkCount() + 1);
    }));
    std::vector<EventRecord> expect = {EventRecord::Tempo(0, 100), EventRecord::Tempo(480, 140),
                                       EventRecord::End(480)};
    EXPECT_EQ(RecordsOf(*song.m_pConductor), expect);
}

TEST_F(WorkingSet, SongWithoutTempoGetsNoneBack) {
    AddTrack(0, {N(0, 60, 10)}, 100);
    CWorkingSet ws;
    ws.AttachSong(&song, {0}, 0, 480);
    ASSERT_TRUE(ws.Extract());
    EXPECT_EQ(ws.TempoAtStart(), -1);
    EXPECT_EQ(ws.TempoCount(), 0u);
    ASSERT_TRUE(Apply(ws, [](int, EventRecord*, CWorkingSet&) {}));
    EXPECT_EQ(ws.TempoListCount(), 0u);
    EXPECT_EQ(song.m_pConductor->m_nEventCount, 0u);
}

TEST_F(WorkingSet, CentreWheelAtStartIsKeptWhenNoWheelWasKnown) {
    // A bend before the range and a return to centre exactly at its start: the state at the start
    // is "none", and the centre record must survive or the bend would hang over the range.
    AddTrack(0, {Wheel(0, 8192 + 100 * 32), Wheel(480, 8192), N(500, 60, 10)}, 600);
    CWorkingSet ws;
    ws.AttachSong(&song, {0}, 480, 960);
    ASSERT_TRUE(ws.Extract());
    EXPECT_EQ(ws.Entry(0).initialWheel, kWheelNone);
    ASSERT_TRUE(Apply(ws, [](int, EventRecord*, CWorkingSet&) {}));
    EXPECT_EQ(RecordsOf(*song.GetTrack(0))[1], Wheel(480, 8192));
}

TEST_F(WorkingSet, ApplyingAgainGivesWhatOneApplyGives) {
    // Like a style closing its curves: a modulation and a tempo put back at the range end, and a
    // note moved past it. A later apply starts from the same snapshot and must not stack them.
    SetTempos({EventRecord::Tempo(0, 100)});
    AddTrack(0, {CC(0, 1, 20), N(500, 60, 100), N(900, 62, 50), CC(960, 7, 90), N(1200, 70, 100)}, 1300);
    CWorkingSet ws;
    ws.AttachSong(&song, {0}, 480, 960);
    ASSERT_TRUE(ws.Extract());
    auto closing = [](int, EventRecord* r, CWorkingSet& w) {
        const uint32_t n = w.WorkCount();
        for (uint32_t k = 0; k < n; ++k)
            if (r[k].IsNote() && r[k].Key() == 62) r[k].SetTime(1000);
        r[n - 1] = CC(960, 1, 20);
        r[n] = EventRecord::Tempo(960, 100);
        r[n + 1] = EventRecord::End(1000);
        w.SetWorkUsed(n + 2);
    };
    ASSERT_TRUE(Apply(ws, closing));
    const auto once = RecordsOf(*song.GetTrack(0));
    const auto tempoOnce = RecordsOf(*song.GetTrack(-1));
    ASSERT_TRUE(Apply(ws, closing));
    ASSERT_TRUE(Apply(ws, closing));
    EXPECT_EQ(RecordsOf(*song.GetTrack(0)), once);
    EXPECT_EQ(RecordsOf(*song.GetTrack(-1)), tempoOnce);
    // The track's own records after the range stay.
    const std::vector<EventRecord> expect = {CC(0, 1, 20), N(500, 60, 100), CC(960, 7, 90), CC(960, 1, 20),
                                             N(1000, 62, 50), N(1200, 70, 100), EventRecord::End(1300)};
    EXPECT_EQ(once, expect);
}

TEST_F(WorkingSet, WriteBackLeavesNotesAndTheTrackEndItDidNotChange) {
    // As opened: a unison of two channels, notes of one key that touch, a flam's one-tick grace
    // stroke, and a track that ends well after its last note.
    const std::vector<EventRecord> notes = {N(0, 60, 120, 90, 0),   N(0, 60, 240, 80, 1),  N(120, 60, 120, 90, 0),
                                            N(479, 38, 1, 60, 9),   N(480, 38, 60, 110, 9), N(1300, 64, 100, 90, 0)};
    AddTrack(0, notes, 1920);
    CWorkingSet ws;
    ws.AttachSong(&song, {0}, 0, 1920);
    ASSERT_TRUE(ws.Extract());
    auto notesOf = [&] {
        std::vector<EventRecord> v;
        for (const EventRecord& e : RecordsOf(*song.GetTrack(0)))
            if (e.IsNote()) v.push_back(e);
        return v;
    };
    auto edit = [](auto change) {
        return [change](int, EventRecord* r, CWorkingSet& w) {
            const uint32_t n = w.WorkCount();
            const EventRecord end = r[n - 1];
            r[n - 1] = CC(600, 11, 80);  // a controller ramp, the one thing the edit promises
            r[n] = end;
            w.SetWorkUsed(n + 1);
            for (uint32_t k = 0; k < n - 1; ++k) change(r[k]);
        };
    };
    ASSERT_TRUE(Apply(ws, edit([](EventRecord&) {})));
    EXPECT_EQ(notesOf(), notes);
    EXPECT_EQ(RecordsOf(*song.GetTrack(0)).back(), EventRecord::End(1920));

    // Removing the last note leaves the track's end where it was.
    ASSERT_TRUE(Apply(ws, edit([](EventRecord& x) { if (x.IsNote() && x.Key() == 64) x.MarkDeleted(); })));
    EXPECT_EQ(notesOf().size(), notes.size() - 1);
    EXPECT_EQ(RecordsOf(*song.GetTrack(0)).back(), EventRecord::End(1920));
    // A note lengthened past it raises it; the next apply starts from the track's own end again.
    ASSERT_TRUE(Apply(ws, edit([](EventRecord& x) { if (x.IsNote() && x.Key() == 64) x.SetDuration(1200); })));
    EXPECT_EQ(RecordsOf(*song.GetTrack(0)).back(), EventRecord::End(2500));
    ASSERT_TRUE(Apply(ws, edit([](EventRecord&) {})));
    EXPECT_EQ(notesOf(), notes);
    EXPECT_EQ(RecordsOf(*song.GetTrack(0)).back(), EventRecord::End(1920));
}

TEST_F(WorkingSet, FailedWriteBackLosesNothing) {
    std::vector<EventRecord> recs = {N(0, 50, 10), N(500, 60, 10), N(700, 62, 10)};
    AddTrack(0, recs, 710);
    CWorkingSet ws;
    ws.AttachSong(&song, {0}, 480, 960);
    ASSERT_TRUE(ws.Extract());
    ASSERT_TRUE(ws.PrepareTempo());
    ASSERT_TRUE(ws.PrepareTrack(0));
    // One record more than the track holds, so that the track's block must grow.
    ASSERT_TRUE(ws.SetInitialController(static_cast<EventRecord*>((*ws.WorkBlockHandle())->data), 7, 99));
    ASSERT_TRUE(ws.CollectTrack(0));
    auto before = RecordsOf(*song.GetTrack(0));
    mem::FailNthAllocation(1);
    EXPECT_FALSE(ws.WriteBackTrack(0));
    mem::FailNthAllocation(0);
    EXPECT_EQ(RecordsOf(*song.GetTrack(0)), before);
}

TEST_F(WorkingSet, CollectRefusesABlockWithoutEndInsideItsUsedSize) {
    AddTrack(0, {N(500, 60, 10)}, 600);
    CWorkingSet ws;
    ws.AttachSong(&song, {0}, 0, 960);
    ASSERT_TRUE(ws.Extract() && ws.PrepareTempo() && ws.PrepareTrack(0));
    auto* r = static_cast<EventRecord*>((*ws.WorkBlockHandle())->data);
    r[1] = N(600, 61, 10);  // the end record overwritten
    EXPECT_FALSE(ws.CollectTrack(0));
}

TEST_F(WorkingSet, InitialSettersChangeOrPutFirst) {
    AddTrack(0, {CC(480, 7, 90, 4), N(500, 60, 10, 100, 4)}, 600);
    CWorkingSet ws;
    ws.AttachSong(&song, {0}, 480, 960);
    ASSERT_TRUE(ws.Extract() && ws.PrepareTempo() && ws.PrepareTrack(0));
    auto* r = static_cast<EventRecord*>((*ws.WorkBlockHandle())->data);
    ASSERT_TRUE(ws.SetInitialController(r, 7, 50));
    EXPECT_EQ(ws.WorkCount(), 3u);
    EXPECT_EQ(r[0], CC(480, 7, 50, 4));
    ASSERT_TRUE(ws.SetInitialPitchWheel(r, -256));
    ASSERT_TRUE(ws.SetInitialTempo(r, 133));
    EXPECT_EQ(ws.WorkCount(), 5u);
    EXPECT_EQ(r[0], EventRecord::Tempo(480, 133));
    EXPECT_EQ(r[1], Wheel(480, 0, 4));
    EXPECT_TRUE(r[4].IsEnd());
}

// Two values of one controller on one tick, many times over (enough that an unstable sort
// reorders some): the value in force after each tick is the file's last.
// A write-back merges the records that stay with the taken ones and repairs the notes' overlaps:
// written at once where few stay and both are in order, by separate walks otherwise; a single run
// drops the range's records it filled the work from without looking at them again, where nothing
// else lies among them. Either way the track is what a stable sort of the two, the repair and the
// compaction give.
TEST_F(WorkingSet, WriteBackIsTheSortedRepairedMergeOnEveryPath) {
    EventRecord gone = N(300, 40, 10);
    gone.MarkDeleted();
    const std::vector<EventRecord> mixed = {N(0, 50, 400),   EventRecord::SysexRef(0, 0), N(100, 52, 100),
                                            gone,            EventRecord::SysexRef(500, 1), N(500, 60, 300),
                                            N(500, 64, 300), N(700, 60, 100),               CC(800, 7, 90),
                                            N(1500, 62, 100)};
    std::vector<EventRecord> plain;
    std::copy_if(mixed.begin(), mixed.end(), std::back_inserter(plain),
                 [](const EventRecord& x) { return x.IsNote() || x.IsChannelMessage(); });
    struct Case {
        const char* name;
        uint32_t from, to;
        bool moveBack;  // a note moved back past others: the taken records out of order
    };
    const Case cases[] = {
        {"whole song", 0, 2000, false},
        {"whole song, out of order", 0, 2000, true},
        {"a range with a record after it", 0, 1000, false},
        {"a range with records before it", 600, 2000, false},
        {"a narrow range", 450, 900, false},
    };
    const std::vector<EventRecord>* const tracks[] = {&mixed, &plain};
    for (const std::vector<EventRecord>* own : tracks)
        for (const Case& c : cases)
            for (const bool single : {false, true}) {
                const std::string name = std::string(c.name) + (own == &plain ? ", plain" : ", mixed") +
                                         (single ? ", single run" : ", copies");
                song.m_Tracks.clear();
                AddTrack(0, *own, 1900);
                CWorkingSet ws;
                ws.AttachSong(&song, {0}, c.from, c.to);
                ws.SetSingleRun(single);
                ASSERT_TRUE(ws.Extract());
                std::vector<EventRecord> taken;
                ASSERT_TRUE(Apply(ws, [&](int, EventRecord* r, CWorkingSet& w) {
                    for (uint32_t k = 0; k < w.WorkCount(); ++k) {
                        if (!r[k].IsNote()) continue;
                        // One note onto another of its key (one deleted), one into the next
                        // (shortened).
                        if (r[k].Key() == 64) r[k].SetKey(60);
                        if (r[k].Key() == 60 && r[k].Time() == 700) r[k].SetTime(650);
                        if (c.moveBack && r[k].Time() == 800) r[k].SetTime(460);
                    }
                    for (uint32_t k = 0; k < w.WorkCount() && !r[k].IsEnd(); ++k)
                        if (r[k].IsNote() || r[k].IsChannelMessage()) taken.push_back(r[k]);
                })) << name;
                std::vector<EventRecord> expect;
                for (const EventRecord& x : *own)
                    if (x.IsDeleted() || x.IsSysexRef() || x.Time() < c.from || x.Time() >= c.to) expect.push_back(x);
                expect.insert(expect.end(), taken.begin(), taken.end());
                std::stable_sort(expect.begin(), expect.end(), [](const EventRecord& a, const EventRecord& b) {
                    return CompareTrackEvents(a, b) < 0;
                });
                expect.push_back(EventRecord::End(1900));
                const uint32_t count = uint32_t(expect.size() - 1);
                // Records marked deleted before go only with notes the repair deletes.
                if (FixNoteOverlaps(expect.data(), count) > 0)
                    expect.resize(expect.size() - CompactEvents(expect.data(), count));
                EXPECT_EQ(RecordsOf(*song.GetTrack(0)), expect) << name;
            }
}

// A single run over whole tracks that hold nothing but copies: the collect leaves the work block
// as the track's new records and the write-back only copies them. Checked against a run with
// copies, whose write-back merges, and against the sorted, repaired taken records, on one
// thread's steps and on works of their own.
TEST_F(WorkingSet, AWholeTrackLeftReadyByTheCollectIsTheMergeItsCopiesGive) {
    const std::vector<EventRecord> own = {N(0, 60, 400),   N(100, 62, 100), N(500, 60, 300),  N(500, 64, 300),
                                          N(700, 60, 100), CC(800, 7, 90),  N(800, 66, 50),   N(1500, 62, 100),
                                          CC(1800, 10, 64)};
    using Edit = void (*)(EventRecord&);
    struct Case {
        const char* name;
        std::vector<EventRecord> tempos;
        Edit edit;
    };
    // Each edit puts one key onto another of its tick (a note deleted) and one note into the next
    // of its key (a note shortened), and then the case's own change.
    const Case cases[] = {
        {"repaired in place", {}, [](EventRecord&) {}},
        {"tempos at the start and inside the range closed up",
         {EventRecord::Tempo(0, 100), EventRecord::Tempo(300, 110), EventRecord::Tempo(900, 120)},
         [](EventRecord&) {}},
        {"the last record moved past the track's end, which it then ends at", {},
         [](EventRecord& x) {
             if (x.IsController(10)) x.SetTime(1950);
         }},
        {"a note moved back after the repair changed notes before it", {},
         [](EventRecord& x) {
             if (x.IsNote() && x.Time() == 1500) x.SetTime(460);
         }},
        {"a silent note after a controller of its tick", {},
         [](EventRecord& x) {
             if (x.IsNote() && x.Key() == 66) x.SetVelocity(0);
         }},
        {"a controller moved past the range end", {},
         [](EventRecord& x) {
             if (x.IsController(7)) x.SetTime(2500);
         }},
        {"a record marked deleted among the others", {},
         [](EventRecord& x) {
             if (x.IsNote() && x.Key() == 62 && x.Time() == 100) x.MarkDeleted();
         }},
        {"nothing left", {}, [](EventRecord& x) { x.MarkDeleted(); }},
    };
    for (const Case& c : cases) {
        auto edit = [&](int, EventRecord* r, uint32_t count) {
            for (uint32_t k = 0; k < count && !r[k].IsEnd(); ++k) {
                if (r[k].IsTempo()) continue;
                if (r[k].IsNote() && r[k].Key() == 64) r[k].SetKey(60);
                if (r[k].IsNote() && r[k].Key() == 60 && r[k].Time() == 700) r[k].SetTime(650);
                c.edit(r[k]);
            }
        };
        std::vector<EventRecord> expect;
        std::vector<EventRecord> results[3], tempoLists[3];
        for (int run = 0; run < 3; ++run) {
            // 0: copies, 1: single run on one thread's steps, 2: single run on works of their own.
            song.m_Tracks.clear();
            SetTempos(c.tempos);
            AddTrack(0, own, 1900);
            CWorkingSet ws;
            ws.AttachSong(&song, {0}, 0, 2000);
            ws.SetSingleRun(run > 0);
            ASSERT_TRUE(ws.Extract()) << c.name;
            if (run < 2) {
                ASSERT_TRUE(Apply(ws, [&](int i, EventRecord* r, CWorkingSet& w) {
                    edit(i, r, w.WorkCount());
                    if (run == 0)
                        for (uint32_t k = 0; k < w.WorkCount() && !r[k].IsEnd(); ++k)
                            if (r[k].IsNote() || r[k].IsChannelMessage()) expect.push_back(r[k]);
                })) << c.name;
                tempoLists[run] = ws.TempoList();
            } else {
                ASSERT_TRUE(ws.PrepareTempo() && ws.ReserveWriteBacks()) << c.name;
                TrackWork w;
                ASSERT_TRUE(ws.PrepareWork(w, 0, ws.TempoList())) << c.name;
                edit(0, static_cast<EventRecord*>(w.block->data), w.count);
                ASSERT_TRUE(ws.CollectWork(w) && ws.WriteBackWork(w)) << c.name;
                ASSERT_TRUE(ws.SetTempoList(w.tempoOut) && ws.WriteBackTempo()) << c.name;
                tempoLists[run] = w.tempoOut;
            }
            results[run] = RecordsOf(*song.GetTrack(0));
        }
        std::stable_sort(expect.begin(), expect.end(),
                         [](const EventRecord& a, const EventRecord& b) { return CompareTrackEvents(a, b) < 0; });
        expect.push_back(EventRecord::End(1900));
        const uint32_t count = uint32_t(expect.size() - 1);
        if (FixNoteOverlaps(expect.data(), count) > 0) expect.resize(expect.size() - CompactEvents(expect.data(), count));
        EXPECT_EQ(results[0], expect) << c.name;
        EXPECT_EQ(results[1], results[0]) << c.name;
        EXPECT_EQ(results[2], results[0]) << c.name;
        EXPECT_EQ(tempoLists[1], tempoLists[0]) << c.name;
        EXPECT_EQ(tempoLists[2], tempoLists[0]) << c.name;
    }
}

std::vector<EventRecord> VolumePairs(int pairs) {
    std::vector<EventRecord> r;
    for (int i = 0; i < pairs; ++i) {
        r.push_back(CC(uint32_t(i), 7, 10));
        r.push_back(CC(uint32_t(i), 7, 100));
    }
    return r;
}

bool PairsInOrder(const std::vector<EventRecord>& r) {
    for (size_t i = 0; i + 1 < r.size(); ++i)
        if (r[i].IsChannelMessage() && r[i + 1].IsChannelMessage() && r[i].Time() == r[i + 1].Time() &&
            !(r[i].Data2() == 10 && r[i + 1].Data2() == 100))
            return false;
    return true;
}

TEST_F(WorkingSet, RecordsOfOneTickKeepTheirOrder) {
    AddTrack(0, VolumePairs(3000), 3000);
    CWorkingSet ws;
    ws.AttachSong(&song, {0}, 0, 3001);
    ASSERT_TRUE(ws.Extract());
    ASSERT_TRUE(ws.PrepareTempo());
    ASSERT_TRUE(ws.PrepareTrack(0));
    EXPECT_TRUE(PairsInOrder(Work(ws)));
    ASSERT_TRUE(ws.CollectTrack(0) && ws.WriteBackTrack(0));
    EXPECT_TRUE(PairsInOrder(RecordsOf(*song.GetTrack(0))));
}

}  // namespace
}  // namespace qv
