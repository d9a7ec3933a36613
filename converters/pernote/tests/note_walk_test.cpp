// The note walk catches its values up only when a treatment asks: it must see what a walk that
// follows every record sees, also after treatments rewrote the records behind their notes.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "convkit/testing/harness.h"
#include "pernote/note_walk.h"

using namespace qv::conv;
using namespace qv::pernote;
namespace t = qv::convtest;

namespace {

// What a treatment sees of the walk at one picked note. next is the index of the following note or
// the end record, where the treatment's rewrite stops.
struct Seen {
    size_t note, spanFirst, next;
    int64_t lastBegin;
    RunningValues base;
    // The four running values are compared member by member; KeepNamed first zeroes those the
    // options do not ask for.
    bool operator==(const Seen& o) const {
        return note == o.note && spanFirst == o.spanFirst && next == o.next && lastBegin == o.lastBegin &&
               base.tempo == o.base.tempo && base.bend == o.base.bend && base.controller == o.base.controller &&
               base.modulation == o.base.modulation;
    }
};

// Keys 60..69 are picked; the treatment rewrites every value record from the note's tick up to
// the next note, as a curve over the note would.
bool Picks(const EventRecord& n) { return n.Key() >= 60 && n.Key() < 70; }
void Rewrite(EventBlock& b, size_t from, size_t next) {
    for (size_t j = from; j < next; ++j) {
        EventRecord& r = b[j];
        // Every kind the walk tracks is changed, so a walk that read values after a rewrite would
        // differ. For example, controller value 125 becomes (130 & 0x7F) = 2.
        if (r.StatusType() == 0xE0) WriteBend(r, ReadBend(r) + 7);
        else if (r.IsController()) r.SetData2(uint8_t((r.Data2() + 5) & 0x7F));
        else if (r.IsTempo()) r.SetBpm(uint8_t(r.Bpm() + 1));
    }
}

// The walk as it was: every record passed by the running values and the span tick as it comes.
std::vector<Seen> FollowEveryRecord(EventBlock& b, const WalkOptions& o) {
    // The reference walk passes every record in order, so its running values never need catching
    // up.
    std::vector<Seen> seen;
    RunningValues running = InitialValues(b, o.chosen, o.withModulation);
    // lastBegin starts at the first record's tick until a begin marker is passed.
    int64_t latest = 0, lastBegin = b[0].Time();
    uint32_t spanTick = b[0].Time();
    size_t spanFirst = 0, i = 0;
    // A record at a new tick opens a span, so spanFirst is the first record of the current tick.
    // Notes only move the span; other records update the values, and begin markers set the phrase
    // begin.
    auto pass = [&](size_t j) {
        if (b[j].Time() != spanTick) {
            spanTick = b[j].Time();
            spanFirst = j;
        }
        if (b[j].IsNote()) return;
        running.Update(b[j], o.chosen, o.withModulation);
        if (b[j].IsMarker() && !b[j].MarkerIsEnd()) lastBegin = b[j].Time();
    };
    while (!b.IsEnd(i)) {
        pass(i);
        if (!b[i].IsNote()) {
            ++i;
            continue;
        }
        const EventRecord n = b[i];
        // earlierEnd is the latest end of the notes before this one; with separate set, a note
        // starting before it overlaps and is not picked.
        const int64_t earlierEnd = latest;
        latest = std::max<int64_t>(latest, n.Time() + n.Duration());
        bool picked = (!o.separate || n.Time() >= earlierEnd) && !IsTreated(n, o.level) && Picks(n);
        // The values are captured before the records behind the note are passed, so they are the
        // ones in effect at the note.
        const Seen at{i, spanFirst, 0, lastBegin, running};
        size_t x = i + 1;
        // The records up to the next note are passed before the rewrite, so later notes see values
        // as read before any treatment changed them.
        for (; !b.IsEnd(x) && !b[x].IsNote(); ++x) pass(x);
        // With separate set, the next note, or the end record when there is none, must also start
        // at or after every end so far.
        if (picked && o.separate && int64_t(b[x].Time()) < latest) picked = false;
        if (picked) {
            seen.push_back(at);
            seen.back().next = x;
            // This is the same rewrite the Walk treatment makes, so both blocks stay alike record
            // for record.
            Rewrite(b, at.spanFirst, x);
        }
        i = x;
    }
    return seen;
}

std::vector<Seen> Walk(EventBlock& b, const WalkOptions& o) {
    std::vector<Seen> seen;
    NoteWalk walk(b, o);
    // Picks by key only; the level check and separation are left to the walk's options.
    const bool done = walk.Run(
        [&](NoteWalk& w) { return Picks(w.Current()); },
        [&](NoteWalk& w) {
            // Next() is compared with the reference's x, the index where the note's following
            // records stop.
            seen.push_back({w.Note(), w.SpanFirst(), w.Next(), w.LastBeginTick(), w.Base()});
            Rewrite(b, w.SpanFirst(), w.Next());
            return true;
        },
        NothingPassed);
    EXPECT_TRUE(done);
    return seen;
}

// A block for one walk, with room for a few appends.
struct WalkBlock {
    t::CallSetup setup;
    t::TestBlock block;
    ConvCall call;
    EventBlock b;
    // The 64 spare records leave room for the appends some cases make; b stays unlocked until a
    // case locks it on call.
    explicit WalkBlock(const std::vector<EventRecord>& records) : block(records, 64), call(t::MakeCall(block, setup)) {}
};

// Notes of level 1 or more are left alone; values: what Base() must hold.
WalkOptions Options(uint8_t values) {
    WalkOptions o;
    o.level = 1;
    o.values = values;
    return o;
}

// Only the values the options name are compared.
void KeepNamed(std::vector<Seen>& seen, uint8_t values) {
    // A value the options do not name may be stale in Base(), so it is set to 0 on both sides.
    for (Seen& s : seen) {
        if (!(values & kTempoValue)) s.base.tempo = 0;
        if (!(values & kBendValue)) s.base.bend = 0;
        if (!(values & kControllerValue)) s.base.controller = 0;
        if (!(values & kModulationValue)) s.base.modulation = 0;
    }
}

}  // namespace

// Each case runs the reference and NoteWalk on two copies of one track. They must find the same
// notes, spans, phrase begins and named values, and leave the same records.
TEST(NoteWalk, CaughtUpValuesAreThoseOfAWalkOverEveryRecord) {
    using B = t::BlockBuilder;
    struct Case {
        const char* what;
        std::vector<EventRecord> records;
        bool separate;
        uint8_t values;
    };
    // Notes with 0 to 12 other records between them, then closely packed ones: every place in the
    // groups of records the notes are found in holds a note somewhere.
    auto gaps = [] {
        // Builds 200 notes 20 ticks apart with keys 55..64, so keys 60..64 are picked. The first
        // 40 notes have (k*5)%13 bends after them, covering 0..12 (k = 3 gives 2, k = 5 gives 12),
        // and the rest alternate between 0 and 1. Since g stays below 13, every bend lies before
        // the next note.
        B b;
        uint32_t tick = 0;
        for (uint32_t k = 0; k < 200; ++k) {
            b.Note(tick, uint8_t(55 + k % 10), 80, 1);
            for (uint32_t g = 0; g < (k < 40 ? (k * 5) % 13 : k % 2); ++g) b.Bend(tick + 1 + g, int(g) - 6);
            tick += 20;
        }
        // The end record is at tick 4000, 20 ticks after the last note.
        return b.RecordsWithEnd(tick);
    };
    const Case cases[] = {
        {"notes found among gaps of every length", gaps(), true, kBendValue},
        {"values at tick 0, between notes and at a note's own tick",
         B().Tempo(0, 100).Bend(0, 20).Ctrl(0, 11, 90).Note(0, 61, 80, 10).Bend(5, 30).Ctrl(5, 1, 40)
             .Note(20, 62, 80, 10).Tempo(20, 110).Bend(20, -10).Note(40, 50, 80, 5).Bend(45, 3).Ctrl(45, 11, 7)
             .Note(60, 63, 80, 5).RecordsWithEnd(100),
         true, kAllValues},
        {"only the bend, records rewritten behind each treated note",
         B().Bend(0, 1).Note(0, 60, 80, 5).Bend(2, 2).Bend(3, 4).Note(10, 61, 80, 5).Note(20, 62, 80, 5)
             .Bend(25, 9).Note(30, 40, 80, 5).Bend(31, 11).Note(40, 64, 80, 5).RecordsWithEnd(100),
         true, kBendValue},
        {"many records and notes at one tick, the span's first asked again",
         B().Marker(0, false).Ctrl(10, 11, 1).Bend(10, 5).Note(10, 60, 80, 0).Ctrl(10, 11, 2).Note(10, 61, 80, 0)
             .Bend(10, 6).Note(10, 62, 80, 4).Marker(30, true).Marker(30, false).Ctrl(30, 1, 9)
             .Note(30, 63, 80, 4).RecordsWithEnd(100),
         false, kAllValues},
        {"overlapping notes, phrase begins and no value asked",
         B().Marker(0, false).Note(0, 60, 80, 30).Note(10, 61, 80, 5).Marker(40, false).Bend(40, 8)
             .Note(40, 62, 80, 5).Tempo(45, 90).Note(50, 63, 80, 5).RecordsWithEnd(100),
         true, 0},
        {"a track without notes", B().Bend(0, 4).Ctrl(5, 11, 3).RecordsWithEnd(10), true, kAllValues},
        {"several records of each kind between notes: the last one counts",
         B().Note(0, 61, 80, 5).Tempo(6, 90).Bend(6, 3).Ctrl(7, 11, 5).Ctrl(7, 1, 6).Tempo(8, 91).Bend(8, -4)
             .Ctrl(9, 11, 7).Ctrl(9, 1, 8).Ctrl(9, 7, 9).Note(10, 62, 80, 5).Bend(12, 5).Ctrl(12, 11, 1)
             .Bend(13, 6).Note(20, 40, 80, 5).Note(30, 63, 80, 5).RecordsWithEnd(100),
         true, kAllValues},
        {"only the controller, other kinds and numbers between",
         B().Ctrl(0, 11, 3).Note(0, 60, 80, 5).Ctrl(5, 11, 4).Bend(6, 9).Ctrl(7, 12, 5).Tempo(8, 70)
             .Note(10, 61, 80, 5).RecordsWithEnd(100),
         true, kControllerValue},
        {"a treated note is left alone", B().Bend(0, 4).Note(0, 60, 80, 5, 0, 1).Bend(5, 6).Note(10, 61, 80, 5)
             .RecordsWithEnd(20), true, kAllValues},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WalkOptions o;
        // Controller 11 is the chosen one, and level 1 makes notes already treated at that level
        // unpickable, as IsTreated shows in the reference.
        o.level = 1;
        o.chosen = 11;
        o.separate = c.separate;
        o.values = c.values;
        t::CallSetup setup;
        t::TestBlock oldBlock(c.records), newBlock(c.records);
        const ConvCall oldCall = t::MakeCall(oldBlock, setup), newCall = t::MakeCall(newBlock, setup);
        EventBlock oldB, newB;
        ASSERT_TRUE(oldB.Lock(oldCall));
        ASSERT_TRUE(newB.Lock(newCall));
        std::vector<Seen> expected = FollowEveryRecord(oldB, o), got = Walk(newB, o);
        KeepNamed(expected, c.values);
        KeepNamed(got, c.values);
        EXPECT_EQ(got.size(), expected.size());
        EXPECT_EQ(got, expected);
        oldB.Finish(false);
        newB.Finish(false);
        // Both walks made the same rewrites, so the finished blocks must match.
        EXPECT_EQ(newBlock.Records(), oldBlock.Records());
    }
}

TEST(NoteWalk, NoteEndIsTheLatestEndAfterTheTreatmentsOrUnknownWhenOneShortened) {
    using B = t::BlockBuilder;
    // Picked notes (keys 60..69) get the new duration, as a shaper sets one; -1 keeps it.
    struct Case {
        const char* what;
        std::vector<EventRecord> records;
        int newDuration;
        int64_t expected;
    };
    // Worked ends: with nothing changed, 10 + 90 = 100; a lengthened note gives 40 + 70 = 110; an
    // unchanged note gives 30; once any note is shortened the end is unknown (-1).
    const Case cases[] = {
        {"nothing treated: an unpicked note ends last", B().Note(0, 60, 80, 5).Note(10, 40, 80, 90).RecordsWithEnd(20), -1, 100},
        {"a treated note lengthened past the others", B().Note(0, 40, 80, 30).Note(40, 61, 80, 5).RecordsWithEnd(50), 70, 110},
        {"a treated note unchanged", B().Note(0, 61, 80, 30).RecordsWithEnd(50), 30, 30},
        {"a treated note shortened", B().Note(0, 61, 80, 30).Note(40, 40, 80, 5).RecordsWithEnd(50), 10, -1},
    };
    for (const Case& c : cases) {
        WalkBlock w(c.records);
        EventBlock& b = w.b;
        ASSERT_TRUE(b.Lock(w.call));
        NoteWalk walk(b, Options(0));
        ASSERT_TRUE(walk.Run([&](NoteWalk& w) { return Picks(w.Current()); },
                             [&](NoteWalk& w) {
                                 EventRecord& n = b[w.Note()];
                                 // -1 leaves the note as it is, so only the walk's own LatestEnd
                                 // counts.
                                 if (c.newDuration < 0) return true;
                                 // Reporting a shortening is the treatment's duty, as
                                 // NoteShaper::Treat does.
                                 if (c.newDuration < n.Duration()) w.NoteShortened();
                                 n.SetDuration(c.newDuration);
                                 w.LatestEnd() = std::max<int64_t>(w.LatestEnd(), n.Time() + n.Duration());
                                 return true;
                             },
                             NothingPassed));
        EXPECT_EQ(walk.NoteEnd(), c.expected) << c.what;
        b.Finish(false);
    }
}

// KeptInOrder reports whether the block's own records were in order, and it is checked only when a
// treatment appended.
TEST(NoteWalk, KeptOrderIsWhatAPairwiseCheckFinds) {
    using B = t::BlockBuilder;
    // Long enough to be checked in several blocks, with notes (keys 60 and 40) among the others
    // up to notesUntil.
    auto longTrack = [](uint32_t swapAt, uint32_t notesUntil = 6000) {
        std::vector<EventRecord> r;
        // Builds two records per tick: every third is a note until notesUntil, and the others are
        // controller 7. After sorting, swapAt exchanges two neighbours, and is_sorted then decides
        // whether that broke the order.
        for (uint32_t k = 0; k < 6000; ++k) {
            const uint32_t tick = k / 2;
            if (k % 3 == 0 && k < notesUntil) r.push_back(t::Note(tick, k % 2 ? 60 : 40, 80, 0));
            else r.push_back(t::Ctrl(tick, 7, uint8_t(k % 100)));
        }
        std::sort(r.begin(), r.end(), EventLess);
        // swapAt 0 keeps the sorted track.
        if (swapAt) std::swap(r[swapAt], r[swapAt + 1]);
        // The end record is at tick 3000, behind the last record at tick 2999.
        r.push_back(t::End(3000));
        return r;
    };
    struct Case {
        const char* what;
        std::vector<EventRecord> records;
        bool appends;
    };
    const Case cases[] = {
        {"ties of every class in order",
         B().Marker(0, false).Tempo(0, 90).Ctrl(0, 7, 1).Note(0, 60, 80, 5).Marker(10, true).Bend(10, 2)
             .Note(10, 61, 80, 5).RecordsWithEnd(20),
         true},
        {"a note before a controller of its tick", B().Note(0, 60, 80, 5).Ctrl(0, 7, 1).RecordsWithEnd(20), true},
        {"a tempo behind a controller of its tick", B().Ctrl(0, 7, 1).Tempo(0, 90).Note(5, 60, 80, 5).RecordsWithEnd(20), true},
        {"a tick back before the first note", B().Ctrl(10, 7, 1).Ctrl(5, 7, 2).Note(20, 60, 80, 5).RecordsWithEnd(30), true},
        {"a tick back behind the last note", B().Note(0, 60, 80, 5).Ctrl(30, 7, 1).Ctrl(20, 7, 2).RecordsWithEnd(40), true},
        {"a long track in order", longTrack(0), true},
        {"a long track with two records swapped far from the start", longTrack(4321), true},
        {"a long track swapped far behind its last note", longTrack(4321, 300), true},
        {"nothing appended: the order is not looked for", B().Ctrl(0, 7, 1).Note(5, 60, 80, 5).RecordsWithEnd(20), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WalkBlock w(c.records);
        EventBlock& b = w.b;
        ASSERT_TRUE(b.Lock(w.call));
        WalkOptions o = Options(0);
        o.checkOrder = true;
        NoteWalk walk(b, o);
        bool appended = false;
        ASSERT_TRUE(walk.Run([&](NoteWalk& w) { return Picks(w.Current()); },
                             [&](NoteWalk&) {
                                 // One controller at tick 0 is appended on the first treated note
                                 // only, which makes the walk check the order.
                                 if (!c.appends || appended) return true;
                                 appended = true;
                                 return b.AppendEvent(t::Ctrl(0, 7, 9));
                             },
                             NothingPassed));
        // The end record is left out; the expected result is the pairwise check over the rest.
        const bool sorted = std::is_sorted(c.records.begin(), c.records.end() - 1, EventLess);
        // With nothing appended the result is false whatever the order.
        EXPECT_EQ(walk.KeptInOrder(), c.appends && sorted);
        b.Finish(false);
    }
}
