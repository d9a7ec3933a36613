#include "document/note_edit.h"
#include "document/testing/doc_fixture.h"
#include "resources/strings.h"

namespace qv::testing {
namespace {

class NoteEdit : public DocFixture {
protected:
    // Track 0 on channel 3: two notes of key 60 and one of key 64.
    void LoadNotes(std::vector<EventRecord> notes = {N(480, 60, 120, 90, 3), N(960, 60, 120, 80, 3),
                                                      N(960, 64, 60, 70, 3)}) {
        std::vector<std::unique_ptr<CMidiTrack>> t;
        t.push_back(MakeTrack(0, std::move(notes), 1080));
        t[0]->m_nChannelMask = 1u << 3;
        Load(std::move(t));
        doc.SelectTrack(kSelectOnly, 0);
        ClearCalls();
        doc.SetModifiedFlag(false);
    }
    // Every byte of every track block.
    std::vector<uint8_t> SongBytes() {
        std::vector<uint8_t> bytes;
        for (int i : {-1, 0})
            for (const EventRecord& e : Events(i)) bytes.insert(bytes.end(), e.b, e.b + 8);
        return bytes;
    }
    std::vector<EventRecord> Notes() {
        std::vector<EventRecord> v = Events(0);
        v.pop_back();
        return v;
    }
};

// The pane's eighth grid at division 120: nearest multiple of 60, ties down.
long Snap60(long t) { return (t + 29) / 60 * 60; }

struct EditCase {
    const char* name;
    std::function<bool(CQV130Doc&)> edit;
    std::vector<EventRecord> notes;  // the track after the edit
    std::string repaint;             // the notes pane's repaint
    std::string preview;             // the last call to the sequencer, "" for none
};

TEST_F(NoteEdit, EachEditIsOneUndoLevelThatGivesTheSongBack) {
    CNoteDrag drag;
    const std::vector<EditCase> cases = {
        {"insert", [](CQV130Doc& d) { return InsertNote(d, 0, 240, 67); },
         {N(240, 67, 100, 77, 3), N(480, 60, 120, 90, 3), N(960, 60, 120, 80, 3), N(960, 64, 60, 70, 3)},
         "range 240 340", "flush"},
        {"insert inside a note of its key, which ends where the new one starts",
         [](CQV130Doc& d) { return InsertNote(d, 0, 500, 60); },
         {N(480, 60, 20, 90, 3), N(500, 60, 100, 77, 3), N(960, 60, 120, 80, 3), N(960, 64, 60, 70, 3)},
         "range 500 600", "flush"},
        {"erase", [](CQV130Doc& d) { return EraseNote(d, 0, 600, 60); },
         {N(960, 60, 120, 80, 3), N(960, 64, 60, 70, 3)}, "range 480 600", ""},
        {"move in time",  // pressed in the first third, moved 250 ticks right, snapped
         [&](CQV130Doc& d) {
             return drag.Begin(d, 0, 500, 60) && drag.Mode() == kDragTime && drag.MoveTo(750, 60) &&
                    drag.Finish(Snap60);
         },
         {N(720, 60, 120, 90, 3), N(960, 60, 120, 80, 3), N(960, 64, 60, 70, 3)}, "range 480 840", "flush"},
        {"transpose",
         [&](CQV130Doc& d) {
             return drag.Begin(d, 0, 520, 60) && drag.Mode() == kDragKey && drag.MoveTo(530, 65) &&
                    drag.Finish(Snap60);
         },
         {N(480, 65, 120, 90, 3), N(960, 60, 120, 80, 3), N(960, 64, 60, 70, 3)}, "range 480 600", "flush"},
        {"lengthen",  // the end is snapped: 480 + 120 + 95 = 695 -> 720
         [&](CQV130Doc& d) {
             return drag.Begin(d, 0, 570, 60) && drag.Mode() == kDragLength && drag.MoveTo(665, 61) &&
                    drag.Finish(Snap60);
         },
         {N(480, 60, 240, 90, 3), N(960, 60, 120, 80, 3), N(960, 64, 60, 70, 3)}, "range 480 720", "flush"},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.name);
        LoadNotes();
        g_nInsertDuration = 100;
        g_nInsertVelocity = 77;
        const std::vector<uint8_t> before = SongBytes();
        ASSERT_TRUE(c.edit(doc));
        EXPECT_EQ(Notes(), c.notes);
        EXPECT_EQ(views[kNotesView].calls, std::vector<std::string>{c.repaint});
        EXPECT_EQ(seq.calls.empty() ? "" : seq.calls.back(), c.preview);
        EXPECT_TRUE(doc.IsModified());
        EXPECT_TRUE(doc.m_bResend);
        EXPECT_FALSE(doc.InEditGesture());
        ASSERT_TRUE(doc.OnUpdateEditUndo());
        doc.OnEditUndo();
        EXPECT_EQ(SongBytes(), before);
        EXPECT_FALSE(doc.OnUpdateEditUndo());  // exactly one level
    }
}

TEST_F(NoteEdit, MovedNoteLandingOnItsKeyIsRepairedAndTheCutRepainted) {
    struct Case {
        long to;
        std::vector<EventRecord> notes;
        std::string repaint;
    } cases[] = {
        // The moved note now overlaps the next one of its key and is shortened to end where it starts.
        {900, {N(900, 60, 60, 90, 3), N(960, 60, 120, 80, 3), N(960, 64, 60, 70, 3)}, "range 480 1020"},
        // The moved note starts inside the note of its key at 960, which is cut.
        {1000, {N(960, 60, 40, 80, 3), N(960, 64, 60, 70, 3), N(1000, 60, 120, 90, 3)}, "range 480 1120"},
        // One tick after it: the note at 960 is left one tick long, as a grace stroke.
        {961, {N(960, 60, 1, 80, 3), N(960, 64, 60, 70, 3), N(961, 60, 120, 90, 3)}, "range 480 1081"},
        // On its very tick: two strokes of a key on one tick are one note, the one standing there.
        {960, {N(960, 60, 120, 80, 3), N(960, 64, 60, 70, 3)}, "range 480 1080"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to);
        LoadNotes();
        const std::vector<uint8_t> before = SongBytes();
        CNoteDrag drag;
        ASSERT_TRUE(drag.Begin(doc, 0, 480, 60));
        drag.MoveTo(c.to, 60);
        ASSERT_TRUE(drag.Finish(nullptr));
        EXPECT_EQ(Notes(), c.notes);
        EXPECT_EQ(views[kNotesView].calls, std::vector<std::string>{c.repaint});
        doc.OnEditUndo();
        EXPECT_EQ(SongBytes(), before);
    }
}

TEST_F(NoteEdit, InsertFitsTheSongEndAndChangesTheDefault) {
    struct Case {
        long tick;
        EventRecord note;
        int defaultAfter;
    } cases[] = {
        {900, N(900, 50, 59, 100, 3), 59},
        {959, N(958, 50, 1, 100, 3), 1},
        {960, N(958, 50, 1, 100, 3), 1},
        {100, N(100, 50, 119, 100, 3), 119},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tick);
        LoadNotes({});
        doc.m_nMeasures = 2;  // E = 960
        g_nInsertDuration = 119;
        g_nInsertVelocity = 100;
        ASSERT_TRUE(InsertNote(doc, 0, c.tick, 50));
        ASSERT_EQ(Notes().size(), 1u);
        EXPECT_EQ(Notes()[0], c.note);
        EXPECT_EQ(g_nInsertDuration, c.defaultAfter);
        EXPECT_EQ(seq.calls, (std::vector<std::string>{"noteon 3 50 100", "flush"}));
    }
}

TEST_F(NoteEdit, InsertRefusals) {
    LoadNotes();
    const auto before = SongBytes();
    doc.m_song.GetTrack(0)->m_nChannelMask = 0b1001;  // notes on two channels
    EXPECT_FALSE(InsertNote(doc, 0, 240, 67));
    doc.m_song.GetTrack(0)->m_nChannelMask = 0;
    EXPECT_FALSE(InsertNote(doc, 0, 240, 67));
    EXPECT_FALSE(InsertNote(doc, 5, 240, 67));  // no such track
    EXPECT_FALSE(doc.OnUpdateEditUndo());
    EXPECT_FALSE(doc.IsModified());

    doc.m_song.GetTrack(0)->m_nChannelMask = 1u << 3;
    qv::mem::FailNthAllocation(2);  // the snapshot is had, the larger block is not
    EXPECT_FALSE(InsertNote(doc, 0, 240, 67));
    EXPECT_EQ(SongBytes(), before);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].id, IDS_NO_MEMORY);
    EXPECT_TRUE(doc.OnUpdateEditUndo());  // the level taken before stays
}

TEST_F(NoteEdit, DragModesAndLimits) {
    const EventRecord note = N(480, 60, 120);
    EXPECT_EQ(NoteDragModeAt(note, 519), kDragTime);
    EXPECT_EQ(NoteDragModeAt(note, 520), kDragKey);
    EXPECT_EQ(NoteDragModeAt(note, 559), kDragKey);
    EXPECT_EQ(NoteDragModeAt(note, 560), kDragLength);

    LoadNotes();
    CNoteDrag drag;
    ASSERT_TRUE(drag.Begin(doc, 0, 985, 64));  // key drag of the note of key 64
    EXPECT_EQ(g_nInsertVelocity, 70);
    EXPECT_EQ(g_nInsertDuration, 60);
    seq.calls.clear();
    for (int key : {100, 126, 127, 128, 140, 127}) drag.MoveTo(990, key);
    EXPECT_EQ(drag.Key(), 127);
    EXPECT_EQ(g_szPosText, "G10 (127)");
    // Each new key is heard once; keys past 127 stay at 127 and are not heard again.
    EXPECT_EQ(seq.calls, (std::vector<std::string>{"noteon 3 100 70", "flush", "noteon 3 126 70", "flush",
                                                   "noteon 3 127 70", "flush"}));
    drag.MoveTo(990, 64);  // back where it was: no level, no change
    EXPECT_FALSE(drag.Finish(nullptr));
    EXPECT_FALSE(doc.OnUpdateEditUndo());

    ASSERT_TRUE(drag.Begin(doc, 0, 590, 60));  // length drag, back past the start
    drag.MoveTo(100, 60);
    EXPECT_EQ(drag.Duration(), 1);
    EXPECT_EQ(g_szPosText, "0:0:1");
    ASSERT_TRUE(drag.Finish(Snap60));  // the snapped end is not after the start: still 1 tick
    EXPECT_EQ(Notes()[0], N(480, 60, 1, 90, 3));
    EXPECT_EQ(g_nInsertDuration, 1);
}

TEST_F(NoteEdit, DragRefusesEditsAndIsCancelledWhenItsNoteChanged) {
    LoadNotes();
    CNoteDrag drag;
    ASSERT_TRUE(doc.SaveUndo(0, false));
    ASSERT_TRUE(drag.Begin(doc, 0, 970, 60));  // time drag of the note at index 1
    EXPECT_FALSE(doc.OnUpdateEditUndo());
    EXPECT_FALSE(doc.OnUpdatePhraseEdit());
    EXPECT_FALSE(doc.OnUpdateDrawMode());
    const auto during = SongBytes();
    doc.OnEditUndo();
    doc.OnPhraseBegin();
    EXPECT_EQ(SongBytes(), during);

    // Something else deletes the first note: index 1 now holds another note.
    ASSERT_TRUE(doc.m_song.GetTrack(0)->DeleteEventAt(0));
    const auto changed = SongBytes();
    drag.MoveTo(400, 60);
    EXPECT_FALSE(drag.Finish(nullptr));
    EXPECT_EQ(SongBytes(), changed);
    EXPECT_FALSE(doc.InEditGesture());
    EXPECT_TRUE(doc.OnUpdateEditUndo());  // only the level taken before the drag
}

TEST_F(NoteEdit, ReplaceWithNotePropertiesRepaintsWhatTheRepairCut) {
    LoadNotes({N(0, 60, 1000, 90, 3), N(50, 62, 10, 80, 3)});
    // The short note becomes a 60 at 100, inside the long one, which is cut from 1000 to 100.
    EventRecord original = Notes()[1];
    EventRecord moved = original;
    moved.SetTime(100);
    moved.b[3] = 60;
    ASSERT_TRUE(ReplaceNote(doc, 0, 1, original, moved));
    EXPECT_EQ(Notes(), (std::vector<EventRecord>{N(0, 60, 100, 90, 3), N(100, 60, 10, 80, 3)}));
    EXPECT_EQ(views[kNotesView].calls, std::vector<std::string>{"range 50 1000"});
    EXPECT_FALSE(ReplaceNote(doc, 0, 1, original, moved));  // the record there is no longer original
}

}  // namespace
}  // namespace qv::testing
