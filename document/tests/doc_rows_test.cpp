/*
 * Checks the document's row and position state. This covers clamping the song pointer and the
 * selection to the loaded song and telling the panes, and the selection modes of the track table.
 * It also covers solo muting and writing program, volume and pan as track events with undo. Most
 * tests load LoadThree's song, whose end the clamping cases show to be 4800. Pane and sequencer
 * activity is read back from the fixture's recorded calls.
 */
#include "document/testing/doc_fixture.h"
#include "resources/strings.h"

namespace qv::testing {
namespace {

using DocRows = DocFixture;

// 99999 is clamped to the song end 4800 and -7 to 0. Every pane is told the new pointer, and a
// call that leaves the pointer where it is reaches no pane.
TEST_F(DocRows, SongPointerClampsAndMovesPanesFirst) {
    LoadThree();
    doc.SetSongPointer(99999, 1, 0);
    EXPECT_EQ(doc.m_nSongPtr, 4800);
    EXPECT_EQ(views[kMeasuresView].calls, (std::vector<std::string>{"play 4800 1"}));
    EXPECT_EQ(views[kNotesView].calls, (std::vector<std::string>{"play 4800 0"}));
    EXPECT_EQ(views[kControllersView].calls, (std::vector<std::string>{"play 4800 0"}));
    ClearCalls();
    doc.SetSongPointer(4800, 1, 1);  // no change: no pane is touched
    EXPECT_TRUE(views[kMeasuresView].calls.empty());
    doc.SetSongPointer(-7, 1, 1);
    EXPECT_EQ(doc.m_nSongPtr, 0);
}

// A start below 0 becomes 0 and an end past the song becomes 4800. A reversed range such as 500 to
// 100 leaves no selection, which the panes receive as "sel 0 0".
TEST_F(DocRows, SelectionClampsAndEmpties) {
    LoadThree();
    doc.SetSelection(-5, 200);
    EXPECT_EQ(doc.m_nSelStart, 0);
    EXPECT_EQ(doc.m_nSelEnd, 200);
    EXPECT_TRUE(views[kNotesView].Has("sel 0 200"));
    EXPECT_TRUE(views[kMeasuresView].Has("sel 0 200"));
    doc.SetSelection(500, 100);
    EXPECT_FALSE(doc.HasSelection());
    EXPECT_TRUE(views[kControllersView].Has("sel 0 0"));
    doc.SetSelection(100, 99999);
    EXPECT_EQ(doc.m_nSelEnd, 4800);
}

// Toggle never leaves zero rows selected. Range extends from the nearest selected row above the
// target, or else from one below: {8} with row 5 gives 5 to 8, and other selected rows stay. An
// inversion that would select nothing leaves row 0 selected.
TEST_F(DocRows, SelectTrackModes) {
    struct Case {
        std::vector<int> before;
        int mode, row;
        std::vector<int> after;
    } cases[] = {
        {{0}, kSelectOnly, 2, {2}},
        {{1}, kSelectToggle, 1, {1}},  // the last selected row stays
        {{1}, kSelectToggle, 3, {1, 3}},
        {{1, 3}, kSelectToggle, 1, {3}},
        {{1, 8}, kSelectRange, 5, {1, 2, 3, 4, 5, 8}},  // nearest selected row above wins
        {{8}, kSelectRange, 5, {5, 6, 7, 8}},
        {{5}, kSelectRange, 5, {5}},
        {{0, 2}, kSelectInvert, 0, {1, 3, 4, 5, 6, 7, 8, 9}},
        {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, kSelectInvert, 0, {0}},
        {{2}, kSelectOnly, 10, {2}},  // rows outside the table are ignored
        {{2}, kSelectToggle, -1, {2}},
    };
    std::vector<std::unique_ptr<CMidiTrack>> t;
    // Ten one-note tracks, track i on channel index i, so that every row is a valid target.
    for (int i = 0; i < 10; ++i) t.push_back(MakeTrack(i, {N(0, 60, 10, 100, uint8_t(i))}, 10));
    Load(std::move(t));
    for (const auto& c : cases) {
        // Each case starts from its own before set, since SelectTrack changes the table in place.
        for (auto& rec : doc.m_TrackTable) rec.selected = 0;
        for (int r : c.before) doc.m_TrackTable[size_t(r)].selected = 1;
        doc.SelectTrack(c.mode, c.row);
        EXPECT_EQ(Selected(), c.after) << "mode " << c.mode << " row " << c.row;
    }
}

// Selecting exactly one row makes it the single track that both editing panes show, and
// g_nEditMode drops from 1 to 0. A second selected row clears the single track to -1 in the
// document and the notes pane.
TEST_F(DocRows, SelectTrackRepaintsChangedRowsAndFollowsTheSingleTrack) {
    LoadThree();
    g_nEditMode = 1;
    doc.SelectTrack(kSelectOnly, 1);
    EXPECT_EQ(doc.m_nSingleTrack, 1);
    EXPECT_EQ(views[kNotesView].track, 1);
    EXPECT_EQ(views[kControllersView].track, 1);
    EXPECT_TRUE(views[kNotesView].Has("all"));
    EXPECT_EQ(views[kParametersView].calls, (std::vector<std::string>{"cell 6 1"}));
    EXPECT_EQ(g_nEditMode, 0);

    doc.SetSelection(0, 480);
    ClearCalls();
    doc.SelectTrack(kSelectToggle, 2);
    EXPECT_EQ(doc.m_nSingleTrack, -1);
    EXPECT_EQ(views[kNotesView].track, -1);
    // The band is taken off before the rows change and drawn again after.
    EXPECT_EQ(views[kMeasuresView].Count("sel 0 0"), 2);
}

// The first SoloTrack(0, row) leaves only that row sounding. A call on a muted row makes it sound
// too, and a call on a sounding row mutes it. Muting the last sounding row ends solo, unmutes
// every row and sets m_bResend.
TEST_F(DocRows, SoloSequence) {
    std::vector<std::unique_ptr<CMidiTrack>> t;
    for (int i = 0; i < 4; ++i) t.push_back(MakeTrack(i, {N(0, 60, 10, 100, uint8_t(i))}, 10));
    Load(std::move(t));
    doc.SoloTrack(0, 2);
    EXPECT_EQ(Muted(), (std::vector<int>{0, 1, 3}));
    EXPECT_TRUE(doc.m_song.GetTrack(0)->m_bMuted);
    EXPECT_FALSE(doc.m_song.GetTrack(2)->m_bMuted);
    EXPECT_TRUE(doc.m_bSolo);
    doc.SoloTrack(0, 3);
    EXPECT_EQ(Muted(), (std::vector<int>{0, 1}));
    doc.SoloTrack(0, 2);
    EXPECT_EQ(Muted(), (std::vector<int>{0, 1, 2}));
    EXPECT_TRUE(doc.m_bSolo);
    doc.SoloTrack(0, 3);  // everything muted: solo ends and every row sounds
    EXPECT_EQ(Muted(), std::vector<int>{});
    EXPECT_FALSE(doc.m_bSolo);
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(doc.m_song.GetTrack(i)->m_bMuted);
    EXPECT_TRUE(doc.m_bResend);
    EXPECT_GE(cursor.shown, 4);

    // A solo started on row 1 is ended by SoloTrack(1, 0), which leaves every row unmuted; a row
    // past the table changes nothing.
    doc.SoloTrack(0, 1);
    doc.SoloTrack(1, 0);
    EXPECT_EQ(Muted(), std::vector<int>{});
    EXPECT_FALSE(doc.m_bSolo);
    doc.SoloTrack(0, 9);  // no such row
    EXPECT_EQ(Muted(), std::vector<int>{});
}

// While playing, solo uploads the song at once instead of leaving m_bResend set.
TEST_F(DocRows, SoloWhilePlayingResendsAtOnce) {
    LoadThree();
    doc.m_bPlaying = true;
    doc.m_bResend = false;
    doc.SoloTrack(0, 0);
    ASSERT_EQ(seq.uploads.size(), 1u);
    EXPECT_FALSE(doc.m_bResend);
    // The muted tracks contribute nothing: only track 0's note (on and off) and the program change.
    size_t records = 0;
    // The upload is read as 8-byte records, and one whose byte at offset 4 is 0xFF is not counted.
    for (size_t i = 0; i + 8 <= seq.uploads[0].size(); i += 8) records += seq.uploads[0][i + 4] != 0xFF;
    EXPECT_EQ(records, 3u);
}

// Program 9 overwrites the program change already at event 0 of track 0. Track 1 has no controller
// 7, so volume 77 adds one at tick 0 on its channel, and its event count grows from 3 to 4. Three
// undos restore all three tracks and the table's volume of -1.
TEST_F(DocRows, SetTrackParamOverwritesOrAdds) {
    LoadThree();
    ASSERT_EQ(doc.m_TrackTable[0].program, 5);
    doc.SetTrackParam(kParamProgram, 0, 9);
    EXPECT_EQ(doc.m_TrackTable[0].program, 9);
    EXPECT_EQ(Events(0)[0], EventRecord::ChannelMessage(0, 0xC0, 9, 0));
    EXPECT_TRUE(doc.IsModified());
    EXPECT_TRUE(doc.OnUpdateEditUndo());
    EXPECT_TRUE(views[kParametersView].Has("cell 5 0"));

    // Track 1 has no controller 7: one is added at tick 0 on its channel.
    doc.SetTrackParam(kParamVolume, 1, 77);
    EXPECT_EQ(doc.m_TrackTable[1].volume, 77);
    EXPECT_EQ(doc.m_song.GetTrack(1)->m_nVolume, 77);
    auto ev = Events(1);
    ASSERT_EQ(ev.size(), 4u);
    EXPECT_TRUE(std::find(ev.begin(), ev.end(), CC(0, 7, 77, 1)) != ev.end());

    doc.SetTrackParam(kParamPan, 2, 30);
    EXPECT_TRUE(std::find(Events(2).begin(), Events(2).end(), CC(0, 10, 30, 2)) != Events(2).end());

    doc.OnEditUndo();
    doc.OnEditUndo();
    doc.OnEditUndo();
    EXPECT_EQ(Events(0)[0], EventRecord::ChannelMessage(0, 0xC0, 5, 0));
    EXPECT_EQ(Events(1).size(), 3u);
    EXPECT_EQ(doc.m_TrackTable[1].volume, -1);
}

// A channel of -1 leaves no channel for a new event, so the write is refused without an undo
// level. Rows outside 0 to 2, program 128 and parameter 7 are refused as well, and the document
// stays unmodified.
TEST_F(DocRows, SetTrackParamRefusesWhatItCannotWrite) {
    LoadThree();
    doc.m_TrackTable[1].channel = -1;  // several channels: no channel to add a new event on
    auto before = Events(1);
    doc.SetTrackParam(kParamVolume, 1, 50);
    EXPECT_EQ(Events(1), before);
    EXPECT_EQ(doc.m_TrackTable[1].volume, -1);
    EXPECT_FALSE(doc.OnUpdateEditUndo());

    for (int row : {-1, 3, 1000}) doc.SetTrackParam(kParamVolume, row, 50);
    doc.SetTrackParam(kParamProgram, 0, 128);
    doc.SetTrackParam(7, 0, 1);
    EXPECT_EQ(doc.m_TrackTable[0].program, 5);
    EXPECT_FALSE(doc.OnUpdateEditUndo());
    EXPECT_FALSE(doc.IsModified());
}

// The snapshot takes the first allocation; failing the second stops the track from growing. The
// no-memory message is shown and the pan stays -1, but the undo level already taken remains.
TEST_F(DocRows, SetTrackParamOutOfMemoryKeepsTheUndoLevel) {
    LoadThree();
    qv::mem::FailNthAllocation(2);  // the snapshot succeeds, growing the track fails
    doc.SetTrackParam(kParamPan, 1, 40);
    qv::mem::FailNthAllocation(0);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].id, IDS_NO_MEMORY);
    EXPECT_EQ(messages.shown[0].text, "No memory");
    EXPECT_EQ(doc.m_TrackTable[1].pan, -1);
    EXPECT_EQ(Events(1).size(), 3u);
    EXPECT_TRUE(doc.OnUpdateEditUndo());
}

// ApplyEditMode maps g_nEditMode and the g_nCtrls2 value to the two panes' modes; without a single
// track, the notes pane gets mode 0 even for draw.
TEST_F(DocRows, EditModeFollowsSongTrackAndLanes) {
    LoadThree();
    doc.SelectTrack(kSelectOnly, 0);
    struct Case {
        int mode, lanes, notes, ctrls;
    } cases[] = {
        {1, 252, 1, 0}, {1, 16, 1, 1}, {1, 4, 1, 1}, {2, 4, 2, 0}, {2, 128, 2, 2}, {0, 16, 0, 0},
    };
    for (const auto& c : cases) {
        g_nEditMode = c.mode;
        g_nCtrls2 = c.lanes;
        doc.ApplyEditMode();
        EXPECT_EQ(views[kNotesView].mode, c.notes) << c.mode << " " << c.lanes;
        EXPECT_EQ(views[kControllersView].mode, c.ctrls) << c.mode << " " << c.lanes;
    }
    doc.SelectTrack(kSelectToggle, 1);  // no single track: no editing tool
    g_nEditMode = 1;
    doc.ApplyEditMode();
    EXPECT_EQ(views[kNotesView].mode, 0);
}

}  // namespace
}  // namespace qv::testing
