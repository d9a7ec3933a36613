// Sorting on request and the clean-up after onsets moved.
#include <gtest/gtest.h>

#include "convkit/event_block.h"
#include "convkit/moved_notes.h"
#include "convkit/testing/harness.h"

using namespace qv::conv;
namespace t = qv::convtest;

namespace {

// Locks a block, lets move change it, then finishes it with FinishMovedNotes.
template <class Move>
std::vector<EventRecord> MoveAndFinish(const std::vector<EventRecord>& in, bool endRule, Move move) {
    t::TestBlock block(in);
    t::CallSetup setup;
    const ConvCall call = t::MakeCall(block, setup);
    EventBlock eb;
    EXPECT_TRUE(eb.Lock(call));
    move(eb);
    FinishMovedNotes(eb, endRule);
    return block.Records();
}

}  // namespace

TEST(FinishMovedNotes, TrimsDeletesAndKeepsNotesMovedPastTheEnd) {
    const std::vector<EventRecord> in = {t::Note(0, 60, 90, 100), t::Note(10, 61, 90, 5), t::Note(50, 61, 80, 5),
                                         t::Note(60, 62, 90, 30), t::End(70)};
    const auto out = MoveAndFinish(in, false, [](EventBlock& b) {
        b[1].SetTime(50);  // onto the other note of key 61: trimmed to nothing
        b[0].SetTime(40);  // now runs over 61 but not into another 60
        b[3].SetTime(90);  // past the end record
    });
    const std::vector<EventRecord> expected = {t::Note(40, 60, 90, 100), t::Note(50, 61, 80, 5),
                                               t::Note(90, 62, 90, 30), t::End(90)};
    EXPECT_EQ(out, expected);
}

TEST(FinishMovedNotes, EndRuleMovesTheEndOutToTheLatestNoteEnd) {
    const std::vector<EventRecord> in = {t::Note(0, 60, 90, 10), t::Note(20, 62, 90, 10), t::End(30)};
    // Moved to 25, the note ends at 35; without the rule the end stays at 30.
    for (auto [endRule, end] : {std::pair{true, 35u}, std::pair{false, 30u}}) {
        const auto out = MoveAndFinish(in, endRule, [](EventBlock& b) { b[1].SetTime(25); });
        EXPECT_EQ(out.back(), t::End(end)) << endRule;
    }
}

TEST(FinishMovedNotes, AUnisonOnTwoChannelsStaysWhole) {
    const std::vector<EventRecord> in = {t::Note(0, 60, 90, 40, 0), t::Note(10, 60, 80, 40, 1),
                                         t::Note(20, 60, 70, 40, 0), t::End(100)};
    const auto out = MoveAndFinish(in, false, [](EventBlock& b) {
        b[1].SetTime(0);   // onto the channel-0 note: both sound
        b[2].SetTime(30);  // into the channel-0 note: cuts it
    });
    const std::vector<EventRecord> expected = {t::Note(0, 60, 90, 30, 0), t::Note(0, 60, 80, 40, 1),
                                               t::Note(30, 60, 70, 40, 0), t::End(100)};
    EXPECT_EQ(out, expected);
}
