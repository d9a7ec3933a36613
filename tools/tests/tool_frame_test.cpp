#include "tools/tool_frame.h"

#include "document/testing/doc_fixture.h"
#include "resources/strings.h"

namespace qv::testing {
namespace {

// A tool that moves every note by its setting and one key up: run twice on its own output it
// would move them twice, and a note near the range end leaves the range.
class ShiftTool : public CToolFrame {
public:
    explicit ShiftTool(bool* autoSwitch = nullptr) : CToolFrame(kAutoPeriodMs, autoSwitch) {}
    int runs = 0;
    uint32_t shift = 200;
    std::vector<int> lamps;
    int timerStarts = 0, timerStops = 0;

protected:
    bool EditTrack(ToolWorkBlock& b) override {
        if (b.track == 0) ++runs;
        for (uint32_t k = 0; k + 1 < b.count; ++k)
            if (b.records[k].IsNote()) {
                b.records[k].SetTime(b.records[k].Time() + shift);
                b.records[k].b[3] = uint8_t(b.records[k].b[3] + 1);
            }
        EventRecord& end = b.records[b.count - 1];
        SortTrackEvents(b.records, b.count - 1);
        if (b.count > 1 && b.records[b.count - 2].Time() > end.Time()) end.SetTime(b.records[b.count - 2].Time());
        return true;
    }
    void ShowLamp(int s) override { lamps.push_back(s); }
    void StartTimer(int) override { ++timerStarts; }
    void StopTimer() override { ++timerStops; }
};

class ToolFrame : public DocFixture {
protected:
    void SetUp() override {
        DocFixture::SetUp();
        doc.SetProgress(&progress);
        g_bFilterAuto = false;
        LoadThree();
        doc.SelectTrack(kSelectOnly, 0);
        doc.SelectTrack(kSelectToggle, 1);
        doc.SetSelection(0, 600);
        original = Image();
    }
    std::vector<uint8_t> Image() {
        std::vector<uint8_t> out;
        EXPECT_TRUE(doc.BuildFileImage(&out));
        return out;
    }
    // The launcher's first steps and the frame's opening.
    void Launch(ShiftTool& tool) {
        tool.SetDocument(&doc, BeginToolLaunch(doc));
        ASSERT_TRUE(tool.Open());
        tool.FinishOpen();
    }
    // What one run from the opening state gives.
    std::vector<uint8_t> OneRun(uint32_t shift) {
        ShiftTool t;
        t.shift = shift;
        Launch(t);
        t.SetModified();
        EXPECT_TRUE(t.Apply());
        std::vector<uint8_t> once = Image();
        EndToolLaunch(doc, false, true);
        EXPECT_EQ(Image(), original);
        return once;
    }
    RecordingProgress progress;
    std::vector<uint8_t> original;
};

TEST_F(ToolFrame, CancelWithoutApplyLeavesSongRingAndFlag) {
    doc.SetModifiedFlag(false);
    const int ring = doc.Undo().Current();
    ShiftTool tool;
    Launch(tool);
    tool.SetModified();  // changed, never applied
    EXPECT_EQ(tool.LampState(), kLampChanged);
    EndToolLaunch(doc, false, tool.Applied());
    EXPECT_EQ(Image(), original);
    EXPECT_FALSE(doc.Undo().HasPending());
    EXPECT_FALSE(doc.OnUpdateEditUndo());
    EXPECT_EQ(doc.Undo().Current(), ring);
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(tool.runs, 0);
}

TEST_F(ToolFrame, ApplyThenCancelGivesTheSongBackByteForByte) {
    doc.SetModifiedFlag(false);
    ShiftTool tool;
    Launch(tool);
    tool.SetModified();
    tool.OnApply();
    EXPECT_NE(Image(), original);
    EXPECT_EQ(tool.LampState(), kLampApplied);
    EndToolLaunch(doc, false, tool.Applied());
    EXPECT_EQ(Image(), original);
    EXPECT_FALSE(doc.OnUpdateEditUndo());
    EXPECT_FALSE(doc.IsModified());
}

TEST_F(ToolFrame, CancelWhoseRestoreFailsKeepsALevelBackAndMarksTheSong) {
    doc.SetModifiedFlag(false);
    ShiftTool tool;
    Launch(tool);
    tool.SetModified();
    tool.OnApply();
    EmptySelectedTracks();
    const std::vector<uint8_t> applied = Image();
    ASSERT_NE(applied, original);
    mem::FailNthAllocation(1);
    EXPECT_FALSE(tool.OnCancel());
    EXPECT_EQ(Image(), applied);
    // Closed all the same (not through Cancel), and the launcher's restore fails too.
    mem::FailNthAllocation(1);
    EndToolLaunch(doc, false, tool.Applied());
    mem::FailNthAllocation(0);
    EXPECT_EQ(Image(), applied);
    EXPECT_TRUE(doc.IsModified());
    ASSERT_TRUE(doc.OnUpdateEditUndo());
    doc.OnEditUndo();
    EXPECT_EQ(Image(), original);
}

TEST_F(ToolFrame, OkAddsExactlyOneUndoLevelOverEveryApply) {
    doc.SetModifiedFlag(false);
    const std::vector<uint8_t> once = OneRun(260);
    ShiftTool tool;
    Launch(tool);
    for (uint32_t shift : {200, 230, 250}) {
        tool.shift = shift;
        tool.SetModified();
        tool.OnApply();
    }
    tool.shift = 260;
    tool.SetModified();
    ASSERT_TRUE(tool.OnOK());
    EndToolLaunch(doc, true, tool.Applied());
    EXPECT_EQ(tool.runs, 4);
    // Every run started from the opening state, notes past the range end included.
    EXPECT_EQ(Image(), once);
    EXPECT_TRUE(doc.IsModified());
    ASSERT_TRUE(doc.OnUpdateEditUndo());
    doc.OnEditUndo();
    EXPECT_EQ(Image(), original);
    EXPECT_FALSE(doc.OnUpdateEditUndo());
}

TEST_F(ToolFrame, OkWithNothingChangedAddsALevelEqualToTheSong) {
    doc.SetModifiedFlag(false);
    ShiftTool tool;
    Launch(tool);
    progress.calls.clear();
    ASSERT_TRUE(tool.OnOK());
    EXPECT_TRUE(progress.calls.empty());  // nothing pending: no run, no progress
    EndToolLaunch(doc, true, tool.Applied());
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(tool.runs, 0);
    ASSERT_TRUE(doc.OnUpdateEditUndo());
    doc.OnEditUndo();
    EXPECT_EQ(Image(), original);
}

TEST_F(ToolFrame, RunReportsItsStepsAndResends) {
    doc.m_bPlaying = true;
    ShiftTool tool;
    Launch(tool);
    tool.SetModified();
    progress.calls.clear();
    seq.uploads.clear();
    doc.m_bResend = false;
    tool.OnApply();
    ASSERT_FALSE(progress.calls.empty());
    EXPECT_EQ(progress.calls[0], "begin 10");  // 4 x 2 tracks + 2
    EXPECT_EQ(progress.calls[1], "end");       // the posted reset
    EXPECT_EQ(progress.Steps(), 10);
    EXPECT_EQ(seq.uploads.size(), 1u);
    EXPECT_EQ(cursor.depth, 0);
    EXPECT_GT(cursor.shown, 0);
    EndToolLaunch(doc, false, true);
}

// Every allocation of a run made to fail in turn: the song is the one the dialog found, the
// settings stay pending with the lamp yellow, and the next change lets Auto try again.
TEST_F(ToolFrame, FailedApplyRestoresTheSong) {
    bool autoOn = true;
    int failures = 0;
    for (long n = 1; n < 200; ++n) {
        ShiftTool tool(&autoOn);
        Launch(tool);
        tool.SetModified();
        messages.shown.clear();
        mem::FailNthAllocation(n);
        tool.OnApply();
        const bool fired = !mem::FailureArmed();
        mem::FailNthAllocation(0);
        if (!fired) {
            EXPECT_FALSE(tool.Pending());
            EndToolLaunch(doc, false, tool.Applied());
            break;
        }
        if (tool.Pending()) {
            ++failures;
            EXPECT_EQ(Image(), original) << n;
            EXPECT_EQ(tool.LampState(), kLampChanged) << n;
            ASSERT_EQ(messages.shown.size(), 1u) << n;
            EXPECT_EQ(messages.shown[0].id, IDS_NO_MEMORY);
            // No retry at every period while nothing changed.
            tool.OnTimer(kAutoTimerId);
            tool.OnTimer(kAutoTimerId);
            EXPECT_EQ(messages.shown.size(), 1u) << n;
            tool.SetModified();
            tool.OnTimer(kAutoTimerId);
            tool.OnTimer(kAutoTimerId);
            EXPECT_FALSE(tool.Pending()) << n;
        }
        EndToolLaunch(doc, false, tool.Applied());
        ASSERT_EQ(Image(), original) << n;
    }
    // At least the failure of a work block was met; a write-back allocates only where its track
    // has to grow, which this tool's does not.
    EXPECT_GE(failures, 1);
}

TEST_F(ToolFrame, AutoAppliesOnTheSecondTickAfterTheLastChangeOnly) {
    bool autoOn = true;
    ShiftTool tool(&autoOn);
    Launch(tool);
    EXPECT_TRUE(tool.TimerRunning());
    tool.SetModified();
    tool.OnTimer(kAutoTimerId);
    tool.SetModified();  // changes faster than a period hold it back
    tool.OnTimer(kAutoTimerId);
    EXPECT_EQ(tool.runs, 0);
    tool.OnTimer(kAutoTimerId);
    EXPECT_EQ(tool.runs, 1);
    EXPECT_TRUE(tool.TimerRunning());
    for (int i = 0; i < 5; ++i) tool.OnTimer(kAutoTimerId);
    EXPECT_EQ(tool.runs, 1);  // not again without a change
    tool.OnTimer(kAutoTimerId + 1);
    tool.SetModified();
    tool.OnTimer(kAutoTimerId);
    tool.OnTimer(kAutoTimerId);
    EXPECT_EQ(tool.runs, 2);
    tool.OnAuto(false);
    EXPECT_FALSE(autoOn);
    EXPECT_FALSE(tool.TimerRunning());
    tool.SetModified();
    tool.OnTimer(kAutoTimerId);
    tool.OnTimer(kAutoTimerId);
    EXPECT_EQ(tool.runs, 2);
    tool.OnDestroy();
    EndToolLaunch(doc, false, tool.Applied());
    EXPECT_EQ(Image(), original);
}

TEST_F(ToolFrame, FailedSnapshotDisablesAutoButOkStillApplies) {
    bool autoOn = true;
    ShiftTool tool(&autoOn);
    mem::FailNthAllocation(1);
    tool.SetDocument(&doc, BeginToolLaunch(doc));
    mem::FailNthAllocation(0);
    EXPECT_FALSE(tool.UndoSaved());
    ASSERT_TRUE(tool.Open());
    tool.FinishOpen();
    EXPECT_FALSE(autoOn);
    EXPECT_FALSE(tool.TimerRunning());
    tool.OnAuto(true);  // the box is disabled; a stray click does not start it
    EXPECT_FALSE(tool.TimerRunning());
    tool.SetModified();
    ASSERT_TRUE(tool.OnOK());
    const int ring = doc.Undo().Current();
    EndToolLaunch(doc, true, tool.Applied());
    EXPECT_EQ(doc.Undo().Current(), ring);
    EXPECT_NE(Image(), original);
}

TEST_F(ToolFrame, WorkingSetThatCannotBeBuiltFailsTheOpening) {
    ShiftTool tool;
    tool.SetDocument(&doc, BeginToolLaunch(doc));
    mem::FailNthAllocation(1);
    EXPECT_FALSE(tool.Open());
    mem::FailNthAllocation(0);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].id, IDS_NO_MEMORY);
    EndToolLaunch(doc, false, tool.Applied());
    EXPECT_FALSE(doc.Undo().HasPending());
}

TEST_F(ToolFrame, LaunchCommandsNeedASong) {
    EXPECT_TRUE(ToolCommandEnabled(doc));
    doc.OnNewDocument();
    EXPECT_FALSE(ToolCommandEnabled(doc));
}

}  // namespace
}  // namespace qv::testing
