// Sorting on request and the clean-up after onsets moved.
#include <gtest/gtest.h>

#include <functional>

#include "convkit/durations.h"
#include "convkit/event_block.h"
#include "convkit/moved_notes.h"
#include "convkit/testing/harness.h"

using namespace qv::conv;
namespace t = qv::convtest;

namespace {

using Move = std::function<void(EventBlock&)>;

// Locks a block, lets move change it, then finishes it with finish.
template <class Finish>
std::vector<EventRecord> MoveThen(const std::vector<EventRecord>& in, const Move& move, Finish finish) {
    // Each call builds a fresh test block, so every move starts from the same input records.
    t::TestBlock block(in);
    t::CallSetup setup;
    const ConvCall call = t::MakeCall(block, setup);
    EventBlock eb;
    // Every case expects the lock to succeed; the move and the finish then work on the locked
    // view.
    EXPECT_TRUE(eb.Lock(call));
    move(eb);
    finish(eb);
    // The records are read back from the test block after the finish, so they are what the finish
    // left there.
    return block.Records();
}

std::vector<EventRecord> MoveAndFinish(const std::vector<EventRecord>& in, bool endRule, const Move& move) {
    // The finish under test. endRule decides whether the end record may follow note ends.
    return MoveThen(in, move, [&](EventBlock& eb) { FinishMovedNotes(eb, endRule); });
}

// The finish as a look ahead from every note over the ones it overlaps, after the kit's sort: what
// FinishMovedNotes must give.
std::vector<EventRecord> MoveAndTrimByScan(const std::vector<EventRecord>& in, bool endRule, const Move& move) {
    return MoveThen(in, move, [&](EventBlock& eb) {
        // Marks the block changed, so that the reference finish also runs for a move that changed
        // nothing, as in the "nothing moved" case.
        eb.MarkChanged();
        // The callback gets each record index in the order the kit's finish gives.
        eb.Finish(endRule, [&](size_t i) {
            EventRecord& r = eb[i];
            if (!r.IsNote()) return;
            // A result of 0 or less means the next note of the key starts at or before this onset;
            // such a note is deleted rather than kept with no length.
            const int64_t d = TrimDuration(r.Duration(), eb, i);
            if (d > 0) r.SetDuration(d);
            else r.MarkDeleted();
        });
    });
}

}  // namespace

TEST(FinishMovedNotes, TrimsDeletesAndKeepsNotesMovedPastTheEnd) {
    const std::vector<EventRecord> in = {t::Note(0, 60, 90, 100), t::Note(10, 61, 90, 5), t::Note(50, 61, 80, 5),
                                         t::Note(60, 62, 90, 30), t::End(70)};
    const auto out = MoveAndFinish(in, false, [](EventBlock& b) {
        // At 50 it shares its tick with the note of key 61 that is already there, so its length
        // becomes 0 and it is deleted.
        b[1].SetTime(50);  // onto the other note of key 61: trimmed to nothing
        b[0].SetTime(40);  // now runs over 61 but not into another 60
        b[3].SetTime(90);  // past the end record
    });
    // With endRule off, the end still moves from 70 to 90, the latest onset. It does not move to
    // the note ends of 130 or 140.
    const std::vector<EventRecord> expected = {t::Note(40, 60, 90, 100), t::Note(50, 61, 80, 5),
                                               t::Note(90, 62, 90, 30), t::End(90)};
    EXPECT_EQ(out, expected);
}

TEST(FinishMovedNotes, EndRuleMovesTheEndOutToTheLatestNoteEnd) {
    // The note at 20 is index 1. Moved to 25 with length 10, it ends at 35.
    const std::vector<EventRecord> in = {t::Note(0, 60, 90, 10), t::Note(20, 62, 90, 10), t::End(30)};
    // Moved to 25, the note ends at 35; without the rule the end stays at 30.
    for (auto [endRule, end] : {std::pair{true, 35u}, std::pair{false, 30u}}) {
        const auto out = MoveAndFinish(in, endRule, [](EventBlock& b) { b[1].SetTime(25); });
        EXPECT_EQ(out.back(), t::End(end)) << endRule;
    }
}

TEST(FinishMovedNotes, AUnisonOnTwoChannelsStaysWhole) {
    // The last argument is the channel. Trimming looks only at notes of the same key on the same
    // channel.
    const std::vector<EventRecord> in = {t::Note(0, 60, 90, 40, 0), t::Note(10, 60, 80, 40, 1),
                                         t::Note(20, 60, 70, 40, 0), t::End(100)};
    const auto out = MoveAndFinish(in, false, [](EventBlock& b) {
        b[1].SetTime(0);   // onto the channel-0 note: both sound
        b[2].SetTime(30);  // into the channel-0 note: cuts it
    });
    // The channel-0 note at 0 had length 40 and is cut to 30 by the channel-0 note moved to 30.
    // The channel-1 note keeps its 40.
    const std::vector<EventRecord> expected = {t::Note(0, 60, 90, 30, 0), t::Note(0, 60, 80, 40, 1),
                                               t::Note(30, 60, 70, 40, 0), t::End(100)};
    EXPECT_EQ(out, expected);
}

TEST(FinishMovedNotes, SettlesEachNoteByTheNextOfItsKeyAsALookAheadWould) {
    struct Case { const char* what; std::vector<EventRecord> in; Move move; };
    const std::vector<EventRecord> chords = {
        t::Ctrl(0, 7, 100), t::Note(0, 60, 90, 40), t::Note(0, 64, 90, 40), t::Note(0, 67, 90, 40),
        t::Note(10, 60, 80, 40), t::Ctrl(10, 7, 90), t::Note(20, 64, 80, 5), t::Note(30, 60, 70, 0),
        t::Note(30, 60, 70, 20), t::Note(45, 67, 60, 100), t::End(60)};
    // The cases cover a zero-length note, drum channel 9, a block that starts out of order, and
    // deleted and appended records.
    const Case cases[] = {
        {"nothing moved", chords, [](EventBlock&) {}},
        {"first note moved behind others", chords, [](EventBlock& b) { b[1].SetTime(25); }},
        {"last note moved past the end", chords, [](EventBlock& b) { b[9].SetTime(200); }},
        {"onto a tick with a controller and a chord", chords, [](EventBlock& b) { b[6].SetTime(10); }},
        {"onto a note of its key: trimmed to nothing", chords, [](EventBlock& b) { b[4].SetTime(30); }},
        {"a chord moved as one", chords, [](EventBlock& b) { for (size_t i = 1; i < 4; ++i) b[i].SetTime(12); }},
        {"ahead of its key's earlier notes", chords, [](EventBlock& b) { b[8].SetTime(0); }},
        {"a note of no length kept in place", {t::Note(0, 60, 90, 0), t::Note(0, 60, 80, 10), t::End(20)},
         [](EventBlock&) {}},
        {"drum hits of one key at one tick",
         {t::Note(0, 36, 90, 10, 9), t::Note(0, 36, 80, 10, 9), t::Note(0, 36, 70, 10, 8), t::Note(5, 36, 60, 10, 9),
          t::End(20)},
         [](EventBlock& b) { b[3].SetTime(0); }},
        {"a block out of order from the start",
         {t::Note(40, 60, 90, 30), t::Ctrl(5, 7, 1), t::Note(0, 60, 80, 100), t::Tempo(40, 90), t::Note(20, 61, 90, 10),
          t::End(50)},
         [](EventBlock&) {}},
        {"deleted marks and an appended note",
         {t::Note(0, 60, 90, 50), t::Marker(10, false), t::Note(30, 62, 90, 10), t::End(40)},
         [](EventBlock& b) {
             // A deleted record that the finish must drop.
             b[1].MarkDeleted();
             // The appended note goes behind the end record, so the finish has to sort it back
             // among the others.
             ASSERT_TRUE(b.AppendEvent(t::Note(20, 60, 80, 10)));
         }},
    };
    for (const Case& c : cases) {
        // Each case runs under both end rules, and the failure message names the case and the
        // rule.
        for (bool endRule : {false, true}) {
            const auto expected = MoveAndTrimByScan(c.in, endRule, c.move);
            EXPECT_EQ(MoveAndFinish(c.in, endRule, c.move), expected) << c.what << " endRule " << endRule;
        }
    }
}

TEST(FinishMovedNotes, ALongTrackWithManyMovesGivesWhatTheLookAheadGives) {
    // Notes on a few keys and two channels, many overlapping, controllers between; then some
    // moved a little, some far (past the sort's budget for moves back), some onto others.
    std::vector<EventRecord> in;
    // A fixed seed makes the track the same on every run.
    uint32_t x = 12345;
    // A linear congruential step. The low 8 bits are dropped before taking the remainder by n.
    auto next = [&](uint32_t n) { x = x * 1103515245u + 12345u; return (x >> 8) % n; };
    for (uint32_t k = 0; k < 3000; ++k) {
        // 3000 onsets 3 ticks apart, so the last one is at 8997, just before the end at 9000.
        const uint32_t tick = k * 3;
        if (next(4) == 0) in.push_back(t::Ctrl(tick, 7, uint8_t(k % 128)));
        // Keys run 60..64 and lengths 0..39. About one note in three goes on channel 9.
        in.push_back(t::Note(tick, uint8_t(60 + next(5)), 90, next(40), uint8_t(next(3) == 0 ? 9 : 0)));
    }
    in.push_back(t::End(9000));
    // A spread of 4 keeps moves within a few ticks. A spread of 9000 can carry a note anywhere on
    // the track or past the end.
    for (const uint32_t spread : {4u, 9000u}) {
        const Move move = [&](EventBlock& b) {
            uint32_t y = 99;
            for (size_t i = 0; !b.IsEnd(i); ++i) {
                y = y * 1103515245u + 12345u;
                // Only notes move, and only forward, by 0..spread-1 ticks.
                if ((y >> 8) % 3 == 0 && b[i].IsNote()) b[i].SetTime(b[i].Time() + (y >> 12) % spread);
            }
        };
        EXPECT_EQ(MoveAndFinish(in, true, move), MoveAndTrimByScan(in, true, move)) << spread;
    }
}
