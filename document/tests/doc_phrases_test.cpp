/*
 * Checks the phrase-marker commands on a single track. They toggle begin and end markers at the
 * song pointer, mark a selection as a phrase, select the phrase around the pointer, delete
 * markers, and choose the edit modes of the notes and controllers panes. Each test loads a track
 * through LoadMarkers, runs the document's commands and compares the track's records. Most tests
 * then check that one undo brings back the records as loaded and leaves no further undo level.
 */
#include <algorithm>

#include "document/testing/doc_fixture.h"

namespace qv::testing {
namespace {

// Begin and End build the special records these tests use as phrase markers; only the last
// argument differs, 0 for a begin and 1 for an end.
EventRecord Begin(uint32_t t) { return EventRecord::Special(t, kSpecialMarker, 0); }
EventRecord End(uint32_t t) { return EventRecord::Special(t, kSpecialMarker, 1); }

class DocPhrases : public DocFixture {
protected:
    // Loads one track of 4800 ticks with channel mask 1 and makes it the only selected row. It
    // then clears the recorded calls, so the checks that follow see only the command under test.
    void LoadMarkers(std::vector<EventRecord> records) {
        std::vector<std::unique_ptr<CMidiTrack>> t;
        t.push_back(MakeTrack(0, std::move(records), 4800));
        t[0]->m_nChannelMask = 1;
        Load(std::move(t));
        doc.SelectTrack(kSelectOnly, 0);
        ClearCalls();
    }
    // Drops the last record of track 0, its end record, so expectations list only markers and
    // notes.
    std::vector<EventRecord> Records() {
        std::vector<EventRecord> v = Events(0);
        v.pop_back();
        return v;
    }
};

TEST_F(DocPhrases, BeginAndEndToggleTheMarkerAtThePointer) {
    const std::vector<EventRecord> start = {Begin(480), N(480, 60, 100), End(960)};
    struct Case {
        const char* name;
        long pointer;
        bool end;
        std::vector<EventRecord> after;
    } cases[] = {
        {"begin on a begin removes it", 480, false, {N(480, 60, 100), End(960)}},
        {"begin on an end turns it", 960, false, {Begin(480), N(480, 60, 100), Begin(960)}},
        {"begin on nothing adds one", 700, false, {Begin(480), N(480, 60, 100), Begin(700), End(960)}},
        {"end on a begin turns it", 480, true, {End(480), N(480, 60, 100), End(960)}},
        {"end on an end removes it", 960, true, {Begin(480), N(480, 60, 100)}},
        {"end at the song end goes one tick before", 4800, true, {Begin(480), N(480, 60, 100), End(960), End(4799)}},
    };
    // Each case reloads the same start records, so no case sees another's edit. After the command,
    // one undo must give back start exactly and leave nothing more to undo.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoadMarkers(start);
        doc.m_nSongPtr = c.pointer;
        ASSERT_TRUE(doc.OnUpdatePhraseEdit());
        if (c.end) doc.OnPhraseEnd();
        else doc.OnPhraseBegin();
        EXPECT_EQ(Records(), c.after);
        EXPECT_TRUE(doc.IsModified());
        doc.OnEditUndo();
        EXPECT_EQ(Records(), start);
        EXPECT_FALSE(doc.OnUpdateEditUndo());
    }
    // At 4800, the song end, Begin changes nothing, while End there lands at 4799 as in the last
    // case. While playing, the phrase commands are disabled.
    LoadMarkers(start);
    doc.m_nSongPtr = 4800;
    doc.OnPhraseBegin();  // no begin at the very end
    EXPECT_EQ(Records(), start);
    doc.m_bPlaying = true;
    EXPECT_FALSE(doc.OnUpdatePhraseEdit());
}

// A marker placed in the editor is saved as the phrase controller on the channel the track plays.
TEST_F(DocPhrases, NewMarkersTakeTheChannelOfTheTracksFirstNote) {
    // Looks for three consecutive bytes in the saved file: a control-change status, controller 50
    // and the value. By the MIDI status layout, 0xB2 is a control change on channel index 2 and
    // 0xB0 one on index 0.
    auto cc50 = [](const std::vector<uint8_t>& file, uint8_t status, uint8_t value) {
        const uint8_t ev[3] = {status, 50, value};
        return std::search(file.begin(), file.end(), ev, ev + 3) != file.end();
    };
    // Both notes carry channel index 2 as their fifth argument. So every marker added by Begin,
    // End or a marked selection must hold 2 in byte 7, and the file must show values 0 and 127 on
    // that channel only.
    LoadMarkers({N(480, 60, 100, 100, 2), N(960, 62, 100, 100, 2)});
    doc.m_nSongPtr = 240;
    doc.OnPhraseBegin();
    doc.m_nSongPtr = 1200;
    doc.OnPhraseEnd();
    doc.SetSelection(1440, 1920);
    doc.OnMarkSelectionAsPhrase();
    for (const EventRecord& r : Records())
        EXPECT_TRUE(!r.IsMarker() || r.b[7] == 2) << r.Time();
    std::vector<uint8_t> file;
    ASSERT_TRUE(doc.BuildFileImage(&file));
    EXPECT_TRUE(cc50(file, 0xB2, 0));
    EXPECT_TRUE(cc50(file, 0xB2, 127));
    EXPECT_FALSE(cc50(file, 0xB0, 0)) << "no controller 50 on channel 1";
    EXPECT_FALSE(cc50(file, 0xB0, 127));
}

// The End already at 480 becomes the Begin at the selection start and an End is added at 1440. A
// second identical call finds everything in place, so the single undo returns to the loaded
// records.
TEST_F(DocPhrases, MarkSelectionAsPhrase) {
    LoadMarkers({End(480), N(500, 60, 100)});
    doc.SetSelection(480, 1440);
    ASSERT_TRUE(doc.OnUpdateMarkSelectionAsPhrase());
    doc.OnMarkSelectionAsPhrase();
    EXPECT_EQ(Records(), (std::vector<EventRecord>{Begin(480), N(500, 60, 100), End(1440)}));
    EXPECT_TRUE(views[kNotesView].Has("range 480 1440"));
    // Everything in place already: no level is taken.
    doc.OnMarkSelectionAsPhrase();
    doc.OnEditUndo();
    EXPECT_EQ(Records(), (std::vector<EventRecord>{End(480), N(500, 60, 100)}));
    EXPECT_FALSE(doc.OnUpdateEditUndo());
}

// Pointer 600 lies between the markers and selects 480 to 960. Pointer 960 sits on the End and
// selects to the song end, written as 0 in the table. Pointer 100 lies before the first marker and
// selects from 0 to 480.
TEST_F(DocPhrases, SelectCurrentPhrase) {
    LoadMarkers({Begin(480), End(960)});
    struct Case {
        long pointer, from, to;
    } cases[] = {{600, 480, 960}, {960, 960, 0}, {100, 0, 480}};
    for (const Case& c : cases) {
        doc.SetSelection(0, 0);
        doc.m_nSongPtr = c.pointer;
        doc.OnSelectCurrentPhrase();
        // After the last marker the phrase runs to the song end.
        EXPECT_EQ(doc.m_nSelStart, c.from) << c.pointer;
        EXPECT_EQ(doc.m_nSelEnd, c.to ? c.to : doc.SongEnd()) << c.pointer;
    }
    LoadMarkers({N(0, 60, 10)});
    doc.SetSelection(100, 200);
    doc.OnSelectCurrentPhrase();
    EXPECT_FALSE(doc.HasSelection());
}

// Markers at both selection ends, 480 and 960, go, while 0 and 1000 stay. The second call removes
// nothing, so one undo brings back all five records.
TEST_F(DocPhrases, DeleteAllPhrasesInTheSelectionBothEndsIncluded) {
    LoadMarkers({Begin(0), Begin(480), N(500, 60, 100), End(960), Begin(1000)});
    doc.SetSelection(480, 960);
    doc.OnDeleteAllPhrases();
    EXPECT_EQ(Records(), (std::vector<EventRecord>{Begin(0), N(500, 60, 100), Begin(1000)}));
    doc.OnDeleteAllPhrases();  // none left there: no level
    doc.OnEditUndo();
    EXPECT_EQ(Records().size(), 5u);
    doc.SetSelection(0, 0);
    doc.OnDeleteAllPhrases();  // no selection: the whole track
    EXPECT_EQ(Records(), (std::vector<EventRecord>{N(500, 60, 100)}));
}

// Each case sets g_nCtrls2 before a mode command and checks both panes' modes; the erase item is
// checked only after the erase command.
TEST_F(DocPhrases, EditModesFollowTheSongTheTrackAndTheLanes) {
    LoadMarkers({});
    struct Case {
        int command;  // 0 select, 1 draw, 2 erase
        int lanes;
        int notes, controllers;
    } cases[] = {
        {1, 4 + 128, 1, 0}, {1, 128, 1, 1}, {2, 4, 2, 0}, {2, 8, 2, 2}, {0, 8, 0, 0},
    };
    for (const Case& c : cases) {
        g_nCtrls2 = c.lanes;
        if (c.command == 1) doc.OnDrawMode();
        else if (c.command == 2) doc.OnEraseMode();
        else doc.OnSelectMode();
        EXPECT_EQ(views[kNotesView].mode, c.notes) << c.command << " " << c.lanes;
        EXPECT_EQ(views[kControllersView].mode, c.controllers) << c.command << " " << c.lanes;
        bool checked = false;
        doc.OnUpdateEraseMode(&checked);
        EXPECT_EQ(checked, c.command == 2);
    }
    // Toggling the only selected row keeps it, so the single track is cleared by hand here to test
    // the disabled draw command.
    doc.SelectTrack(kSelectToggle, 0);  // the only selected row stays selected
    doc.m_nSingleTrack = -1;
    EXPECT_FALSE(doc.OnUpdateDrawMode());
    doc.OnDrawMode();
    EXPECT_EQ(g_nEditMode, 0);
}

}  // namespace
}  // namespace qv::testing
