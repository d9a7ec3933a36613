#pragma once
// The frame every tool dialog shares below its window: the pending undo level taken at launch, the
// apply state and lamp, the Auto timer rule, Apply / OK / Cancel, and the apply loop over the
// working set with its progress and the resend to the sequencer.
//
// A tool derives from CToolFrame (its Qt dialog does so through CToolDialog) and supplies its edit
// of one work block; a tool with its own run (the Modeler) overrides RunApply instead.
#include <string>
#include <cstdint>

#include "songmodel/event_record.h"
#include "songmodel/working_set.h"

namespace qv {

class CQV130Doc;
class IProgress;

constexpr int kAutoTimerId = 2000;
constexpr int kLampWindowId = 1675;
constexpr int kAutoPeriodMs = 300;
constexpr int kSlowAutoPeriodMs = 400;  // the Modeler and the Drums Adjuster

enum ToolLampState : int { kLampApplied = 0, kLampChanged = 1, kLampApplying = 2 };

// The Auto switch of each dialog kind: off at program start, kept between openings.
inline bool g_bFilterAuto = false;
inline bool g_bQuantizerAuto = false;
inline bool g_bAdjusterAuto = false;
inline bool g_bDrumsAuto = false;
inline bool g_bModelerAuto = false;

// The launch commands' enable rule: a song is loaded.
bool ToolCommandEnabled(const CQV130Doc& doc);
// Takes the pending snapshot of the selected tracks and the conductor track; the result is the
// dialog's m_bUndoSaved.
bool BeginToolLaunch(CQV130Doc& doc);
// After the dialog: OK keeps the pending level as one undo level and marks the song modified;
// otherwise the song is put back when anything was applied, and the level is dropped.
void EndToolLaunch(CQV130Doc& doc, bool accepted, bool applied);

// One work block between PrepareTrack and CollectTrack: count records, the end record last, and
// room for capacity records. An edit may change count within capacity.
struct ToolWorkBlock {
    int track = 0;  // position in the working set
    EventRecord* records = nullptr;
    uint32_t count = 0;
    uint32_t capacity = 0;
};

class CToolFrame {
public:
    // autoSwitch: the dialog kind's Auto switch (may be null: no Auto).
    CToolFrame(int autoPeriodMs, bool* autoSwitch);
    virtual ~CToolFrame() = default;
    CToolFrame(const CToolFrame&) = delete;
    CToolFrame& operator=(const CToolFrame&) = delete;

    // Set by the launcher before the dialog opens.
    void SetDocument(CQV130Doc* doc, bool undoSaved);
    // The controller the working set takes as Expression*; set before the dialog opens.
    void SetExprCtrl(uint8_t exprCtrl) { m_byExprCtrl = exprCtrl; }

    // The frame's part of opening, up to the tool's own statistics: false when the working set
    // cannot be built ("No memory" shown): the dialog then closes as cancelled.
    bool Open();
    // The last part of opening, after the tool's controls and the lamp: starts the Auto timer.
    void FinishOpen() { SetAutoTimer(true); }

    void SetModified();
    void SetAutoTimer(bool start);
    // The Auto check box was clicked.
    void OnAuto(bool checked);
    void OnTimer(int id);
    void OnApply();
    // True when the dialog is to close with OK.
    bool OnOK();
    // True when the dialog is to close as cancelled: the song was given back, or there is nothing
    // to give back. False when giving it back ran out of memory ("No memory" shown): the dialog
    // stays open so that Cancel can be tried again, or OK keeps the result as an undo level.
    bool OnCancel();
    void OnDestroy() { SetAutoTimer(false); }

    // The apply function: true when done or nothing was pending. A failure puts the song back as
    // it was when the dialog opened and leaves the settings pending.
    bool Apply();

    CQV130Doc* Document() const { return m_pDoc; }
    CWorkingSet& WorkingSet() { return m_workingSet; }
    bool UndoSaved() const { return m_bUndoSaved; }
    bool Applied() const { return m_bApplied; }
    bool Pending() const { return m_bPending; }
    int LampState() const { return m_nLamp; }
    bool AutoOn() const { return m_pAuto && *m_pAuto; }
    bool TimerRunning() const { return m_bTimerRunning; }
    int AutoPeriod() const { return m_nPeriod; }
    // The steps shown by the progress bar during one run of the apply loop.
    virtual long ProgressTotal() const { return 4L * m_workingSet.TrackCount() + 2; }

protected:
    // The window's side; a headless frame has none.
    virtual void ShowLamp(int /*state*/) {}
    virtual void StartTimer(int /*periodMs*/) {}
    virtual void StopTimer() {}
    // The Auto check box and the Apply button are to be enabled or not; the box shows checked.
    virtual void ShowAutoControls(bool /*enabled*/, bool /*checked*/) {}
    // The automatic apply is held (the Modeler's open style tree).
    virtual bool AutoApplyHeld() const { return false; }

    // The tool's edit of one work block; false stops the run as out of memory.
    virtual bool EditTrack(ToolWorkBlock& /*block*/) { return true; }
    // The run over the working set; the default is the apply loop below.
    virtual bool RunApply();
    // What a failed run tells the user.
    virtual std::string FailureText() const;
    // Extra progress steps of a tool.
    void ProgressStep();
    // The run's steps, for tools that build their own run from them.
    bool BeginApplyLoop();
    bool ApplyTrack(int i);
    bool FinishApplyLoop(bool writeTempo);

    CQV130Doc* m_pDoc = nullptr;
    bool m_bUndoSaved = false;
    bool m_bApplied = false;
    bool m_bPending = false;
    bool m_bSkipTick = false;
    CWorkingSet m_workingSet;

private:
    void SetLamp(int state);
    bool RevertToSnapshot();
    IProgress* Progress() const;

    int m_nPeriod;
    bool* m_pAuto;
    uint8_t m_byExprCtrl = kDefaultExprCtrl;
    int m_nLamp = kLampApplied;
    bool m_bTimerRunning = false;
    // The song holds the result of an earlier run: the next one starts from the snapshot.
    bool m_bSongChanged = false;
    // A run failed: Auto waits for the next change instead of failing again at every period.
    bool m_bHoldAuto = false;
};

}  // namespace qv
