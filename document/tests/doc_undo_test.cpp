#include "document/testing/doc_fixture.h"
#include "resources/strings.h"

namespace qv::testing {
namespace {

using DocUndo = DocFixture;

// One edit: a snapshot of track 1, then a note of key 40 + i added to it.
void Edit(CQV130Doc& doc, int i) {
    ASSERT_TRUE(doc.SaveUndo(1, false));
    EventRecord n = N(uint32_t(10 * i), uint8_t(40 + i), 5, 100, 1);
    ASSERT_TRUE(doc.m_song.AddEvent(1, n.Time(), n.b + 3));
}

TEST_F(DocUndo, NineEditsRestoreTheEighthOldestAndNoFurther) {
    LoadThree();
    std::vector<std::vector<EventRecord>> states;
    for (int i = 0; i < 9; ++i) {
        states.push_back(Events(1));
        Edit(doc, i);
    }
    for (int i = 8; i >= 1; --i) {
        ASSERT_TRUE(doc.OnUpdateEditUndo()) << i;
        doc.OnEditUndo();
        EXPECT_EQ(Events(1), states[size_t(i)]) << i;
    }
    EXPECT_FALSE(doc.OnUpdateEditUndo());
    doc.OnEditUndo();  // disabled: nothing changes
    EXPECT_EQ(Events(1), states[1]);
    EXPECT_TRUE(doc.IsModified());  // undo leaves the modified flag alone
}

TEST_F(DocUndo, RestoreRepaintsRowsAndResendsWhilePlaying) {
    LoadThree();
    doc.SelectTrack(kSelectOnly, 1);
    doc.m_bPlaying = true;
    Edit(doc, 0);
    doc.m_bResend = false;
    ClearCalls();
    ASSERT_TRUE(doc.RestoreUndo(false));
    EXPECT_TRUE(views[kParametersView].Has("cell 0 1"));
    EXPECT_TRUE(views[kMeasuresView].Has("row 1 0 -1"));
    EXPECT_TRUE(views[kNotesView].Has("all"));  // row 1 is the single track
    EXPECT_EQ(seq.uploads.size(), 1u);
    EXPECT_FALSE(doc.RestoreUndo(false));
}

TEST_F(DocUndo, TrackThatWasEmptyIsEmptyAgain) {
    std::vector<std::unique_ptr<CMidiTrack>> t;
    t.push_back(MakeTrack(0, {N(0, 60, 10)}, 10));
    t.push_back(std::make_unique<CMidiTrack>(1));  // no block at all
    t.push_back(MakeTrack(2, {}, 300));             // a block with only its end record
    Load(std::move(t));
    for (int row : {1, 2}) {
        ASSERT_TRUE(doc.SaveUndo(row, false));
        EventRecord n = N(50, 64, 20, 90, 3);
        ASSERT_TRUE(doc.m_song.AddEvent(row, n.Time(), n.b + 3));
        ASSERT_EQ(doc.m_song.GetTrackEventCount(row), 1u);
    }
    doc.OnEditUndo();
    EXPECT_EQ(doc.m_song.GetTrackEventCount(2), 0u);
    EXPECT_EQ(Events(2), (std::vector<EventRecord>{EventRecord::End(300)}));
    doc.OnEditUndo();
    EXPECT_EQ(doc.m_song.GetTrackEventCount(1), 0u);
    EXPECT_FALSE(doc.m_song.GetTrack(1)->HasBlock());
}

TEST_F(DocUndo, SelectedAndConductorInOneLevel) {
    LoadThree();
    doc.m_song.m_pConductor = MakeTrack(-1, {EventRecord::Tempo(0, 120)}, 4800);
    doc.SelectTrack(kSelectOnly, 0);
    doc.SelectTrack(kSelectToggle, 2);
    auto t0 = Events(0), t2 = Events(2), c = Events(-1);
    ASSERT_TRUE(doc.SaveUndo(kUndoSelectedAndConductor, false));
    for (int index : {0, 2}) doc.m_song.DeleteEventsInRange(index, 0, 4800);
    doc.m_song.DeleteEventsInRange(-1, 0, 4800);
    doc.m_song.SetTrackProgram(0, 99);
    doc.m_TrackTable[0].program = 99;
    doc.OnEditUndo();
    EXPECT_EQ(Events(0), t0);
    EXPECT_EQ(Events(2), t2);
    EXPECT_EQ(Events(-1), c);
    EXPECT_EQ(doc.m_TrackTable[0].program, 5);
    EXPECT_EQ(doc.m_song.GetTrack(0)->m_nProgram, 5);
}

TEST_F(DocUndo, EmptySelectionGivesAnEmptyLevelThatStillResends) {
    LoadThree();
    for (auto& rec : doc.m_TrackTable) rec.selected = 0;
    ASSERT_TRUE(doc.SaveUndo(kUndoSelected, false));
    ASSERT_TRUE(doc.OnUpdateEditUndo());
    doc.m_bResend = false;
    EXPECT_TRUE(doc.RestoreUndo(false));
    EXPECT_TRUE(doc.m_bResend);
}

TEST_F(DocUndo, FailedSnapshotTakesNoLevelButMarksModified) {
    LoadThree();
    qv::mem::FailNthAllocation(1);
    EXPECT_FALSE(doc.SaveUndo(1, false));
    EXPECT_TRUE(doc.IsModified());
    EXPECT_FALSE(doc.OnUpdateEditUndo());
    EXPECT_FALSE(doc.SaveUndo(7, false));  // no such row
    EXPECT_FALSE(doc.OnUpdateEditUndo());
}

TEST_F(DocUndo, RestoreOutOfMemoryKeepsTheLevelAndChangesNothing) {
    LoadThree();
    doc.SelectTrack(kSelectOnly, 0);
    doc.SelectTrack(kSelectToggle, 1);
    auto t0 = Events(0), t1 = Events(1);
    ASSERT_TRUE(doc.SaveUndo(kUndoSelected, false));
    // Blocks too small for what comes back, so that restoring needs new ones.
    for (int i : {0, 1}) doc.m_song.m_Tracks[size_t(i)] = MakeTrack(i, {}, 480);
    auto edited0 = Events(0), edited1 = Events(1);
    for (long n : {1, 2}) {  // the first or the second track's block cannot be had
        qv::mem::FailNthAllocation(n);
        EXPECT_FALSE(doc.RestoreUndo(false));
        qv::mem::FailNthAllocation(0);
        EXPECT_EQ(Events(0), edited0);
        EXPECT_EQ(Events(1), edited1);
        ASSERT_EQ(messages.shown.size(), size_t(n));
        EXPECT_EQ(messages.shown.back().id, IDS_NO_MEMORY);
        EXPECT_TRUE(doc.OnUpdateEditUndo());
    }
    EXPECT_TRUE(doc.RestoreUndo(false));
    EXPECT_EQ(Events(0), t0);
    EXPECT_EQ(Events(1), t1);
}

// A track whose block still holds as many records takes them back in it: no allocation, and a
// block a run had grown gives the extra back.
TEST_F(DocUndo, RestoreIntoBlocksLargeEnoughAllocatesNothing) {
    LoadThree();
    doc.SelectTrack(kSelectOnly, 0);
    doc.SelectTrack(kSelectToggle, 1);
    auto t0 = Events(0), t1 = Events(1);
    ASSERT_TRUE(doc.SaveUndo(kUndoSelected, false));
    doc.m_song.DeleteEventsInRange(0, 0, 4800);
    doc.m_song.DeleteEventsInRange(1, 0, 4800);
    // Room for exactly what comes back, and a block a run had grown.
    ASSERT_TRUE(doc.m_song.GetTrack(0)->Reserve(uint32_t(t0.size() - 1)));
    ASSERT_TRUE(doc.m_song.GetTrack(1)->Reserve(1000));
    qv::mem::FailNthAllocation(2);  // the giving back of track 1's extra is the one ask allowed
    EXPECT_TRUE(doc.RestoreUndo(false));
    EXPECT_TRUE(qv::mem::FailureArmed());
    qv::mem::FailNthAllocation(0);
    EXPECT_EQ(Events(0), t0);
    EXPECT_EQ(Events(1), t1);
    EXPECT_EQ(qv::mem::Size(doc.m_song.GetTrack(1)->Handle()), t1.size() * sizeof(EventRecord));
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(DocUndo, PendingLevelCommitDiscardRestore) {
    LoadThree();
    doc.SelectTrack(kSelectOnly, 1);
    auto before = Events(1);

    // Cancel after Apply: the pending level puts the song back and stays out of the ring.
    ASSERT_TRUE(doc.SaveUndo(kUndoSelectedAndConductor, true));
    EXPECT_FALSE(doc.IsModified());
    doc.m_song.DeleteEventsInRange(1, 0, 4800);
    ASSERT_TRUE(doc.RestoreUndo(true));
    EXPECT_EQ(Events(1), before);
    EXPECT_FALSE(doc.OnUpdateEditUndo());

    // Cancel without Apply.
    ASSERT_TRUE(doc.SaveUndo(kUndoSelectedAndConductor, true));
    doc.Undo().CommitPending(false);
    EXPECT_FALSE(doc.RestoreUndo(true));
    EXPECT_FALSE(doc.OnUpdateEditUndo());

    // OK: one ring level that undoes the whole dialog.
    ASSERT_TRUE(doc.SaveUndo(kUndoSelectedAndConductor, true));
    doc.m_song.DeleteEventsInRange(1, 0, 4800);
    doc.Undo().CommitPending(true);
    ASSERT_TRUE(doc.OnUpdateEditUndo());
    doc.OnEditUndo();
    EXPECT_EQ(Events(1), before);

    // A pending restore that cannot allocate keeps the pending level.
    ASSERT_TRUE(doc.SaveUndo(kUndoSelectedAndConductor, true));
    doc.m_song.DeleteEventsInRange(1, 0, 4800);
    qv::mem::FailNthAllocation(1);
    EXPECT_FALSE(doc.RestoreUndo(true));
    qv::mem::FailNthAllocation(0);
    EXPECT_TRUE(doc.Undo().HasPending());
    EXPECT_TRUE(doc.RestoreUndo(true));
    EXPECT_EQ(Events(1), before);
}

TEST_F(DocUndo, ClearingTheDocumentClearsTheRing) {
    LoadThree();
    Edit(doc, 0);
    doc.DeleteContents();
    EXPECT_FALSE(doc.OnUpdateEditUndo());
    EXPECT_EQ(frame.posted, (std::vector<int>{kCmdTempo10, kCmdTempo10}));
}

}  // namespace
}  // namespace qv::testing
