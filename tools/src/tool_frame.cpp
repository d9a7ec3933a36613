/*
 * Runs a tool dialog over the selected tracks of a song, with undo around the launch.
 * BeginToolLaunch snapshots the selected tracks and the conductor, and Open extracts the tracks
 * into the working set. Each Apply then reverts to that snapshot, edits every track's work block
 * through EditTrack, and writes the tracks and the tempo back. The flags tie the steps together:
 * m_bPending marks settings not yet applied, and m_bSongChanged marks a song that differs from the
 * snapshot. m_bApplied tells EndToolLaunch, on Cancel, whether the snapshot must be restored or
 * only dropped. In Auto mode a timer reruns Apply once a whole period has passed with no new
 * change.
 */
#include "tools/tool_frame.h"

#include "document/doc.h"
#include "document/wait_cursor.h"
#include "document/working_set_doc.h"
#include "platform/memblock.h"
#include "platform/progress.h"
#include "resources/strings.h"

namespace qv {

namespace {

// Reports through the document's message sink; with no document or no sink, the failure goes
// unshown.
void ShowFailure(CQV130Doc* doc, const std::string& text) {
    if (IMessageSink* sink = doc ? doc->MessageSink() : nullptr) sink->ShowMessage(IDS_NO_MEMORY, text);
}

}  // namespace

bool ToolCommandEnabled(const CQV130Doc& doc) { return doc.m_bSongPresent; }

bool BeginToolLaunch(CQV130Doc& doc) { return doc.SaveUndo(kUndoSelectedAndConductor, true); }

// Settles the snapshot taken by BeginToolLaunch. With accepted, it keeps the result and refreshes
// the track table. With applied but not accepted, it restores the snapshot. With neither, it drops
// the snapshot, since the song was not changed.
void EndToolLaunch(CQV130Doc& doc, bool accepted, bool applied) {
    if (accepted) {
        doc.Undo().CommitPending(true);
        doc.SetModifiedFlag();
        // Only the selected rows were edited, so only their cached records are read back from the
        // song.
        for (int row = 0; row < int(doc.m_TrackTable.size()); ++row) {
            TrackRecord& rec = doc.m_TrackTable[size_t(row)];
            if (!rec.selected) continue;
            doc.m_song.RefreshTrackInitials(row);
            TrackRecord fresh{};
            doc.m_song.GetInfo(kInfoTrackRecord, row, &fresh);
            // The row's own states are the user's, not the track's.
            fresh.muted = rec.muted;
            fresh.selected = rec.selected;
            rec = fresh;
            doc.InvalidateTrack(kCellPatchToPan, row);
        }
    } else if (applied) {
        doc.RedrawAllViews();
        if (!doc.RestoreUndo(true)) {
            // The result stays, but not unnoticed: one Undo takes the song back, and it asks to be saved.
            doc.Undo().CommitPending(true);
            doc.SetModifiedFlag();
        }
    } else {
        doc.Undo().CommitPending(false);
    }
}

// autoSwitch may be null, which leaves the Auto controls hidden; when it is set, it is written
// each time Auto is switched on or off.
CToolFrame::CToolFrame(int autoPeriodMs, bool* autoSwitch) : m_nPeriod(autoPeriodMs), m_pAuto(autoSwitch) {}

void CToolFrame::SetDocument(CQV130Doc* doc, bool undoSaved) {
    m_pDoc = doc;
    m_bUndoSaved = undoSaved;
}

IProgress* CToolFrame::Progress() const { return m_pDoc ? m_pDoc->Progress() : nullptr; }

bool CToolFrame::Open() {
    m_bApplied = false;
    // Without an undo snapshot a run could not be taken back, so Auto is switched off before the
    // controls are shown.
    if (!m_bUndoSaved) {
        if (m_pAuto) *m_pAuto = false;
        ShowAutoControls(false, false);
    } else {
        ShowAutoControls(m_pAuto != nullptr, AutoOn());
    }
    AttachToDocument(m_workingSet, m_pDoc, m_byExprCtrl);
    // Extract copies the selected tracks into the working set; if it fails, the dialog must not
    // open.
    if (!m_workingSet.Extract()) {
        ShowFailure(m_pDoc, LoadString(IDS_NO_MEMORY));
        return false;
    }
    return true;
}

void CToolFrame::SetLamp(int state) {
    m_nLamp = state;
    ShowLamp(state);
}

// Each change restarts the Auto countdown. The next tick is skipped, so a run comes only after a
// whole period with no further change, and any hold left by a failed run is lifted.
void CToolFrame::SetModified() {
    m_bPending = true;
    m_bSkipTick = true;
    m_bHoldAuto = false;
    SetLamp(kLampChanged);
}

void CToolFrame::SetAutoTimer(bool start) {
    if (!start) {
        m_bTimerRunning = false;
        StopTimer();
    } else if (AutoOn() && m_bUndoSaved) {
        m_bTimerRunning = true;
        StartTimer(m_nPeriod);
    }
}

void CToolFrame::OnAuto(bool checked) {
    if (m_pAuto) *m_pAuto = checked && m_bUndoSaved;
    SetAutoTimer(AutoOn());
}

void CToolFrame::OnTimer(int id) {
    // Ticks are ignored while nothing is pending, or after a failed run until the next change, so
    // a failing run is not retried every period.
    if (id != kAutoTimerId || !m_bTimerRunning || !m_bPending || m_bHoldAuto || AutoApplyHeld()) return;
    if (m_bSkipTick) m_bSkipTick = false;
    else OnApply();
}

std::string CToolFrame::FailureText() const { return LoadString(IDS_NO_MEMORY); }

void CToolFrame::OnApply() {
    m_bApplied = true;
    if (!Apply()) ShowFailure(m_pDoc, FailureText());
    SetAutoTimer(true);
}

bool CToolFrame::OnOK() {
    // A failed run put the song back; Cancel then needs the level as much as after an Apply.
    m_bApplied = true;
    if (Apply()) {
        SetLamp(kLampApplied);
        return true;
    }
    ShowFailure(m_pDoc, FailureText());
    // Restarts the timer that Apply stopped, so Auto goes on while the dialog stays open.
    SetAutoTimer(true);
    return false;
}

bool CToolFrame::OnCancel() {
    // Without a snapshot nothing can be put back; the launcher marks the song modified.
    if (!m_bSongChanged || !m_pDoc || !m_pDoc->Undo().HasPending()) return true;
    if (!RevertToSnapshot()) {
        ShowFailure(m_pDoc, LoadString(IDS_NO_MEMORY));
        return false;
    }
    m_pDoc->RedrawAllViews();
    m_pDoc->SendSongToSequencer();
    // The song is back: the launcher only drops the snapshot.
    m_bApplied = false;
    return true;
}

// Fails when there is no pending snapshot; m_bSongChanged is cleared only once the song has
// actually been put back.
bool CToolFrame::RevertToSnapshot() {
    if (!m_pDoc || !m_pDoc->Undo().HasPending()) return false;
    if (!m_pDoc->RevertToPendingUndo()) return false;
    m_bSongChanged = false;
    return true;
}

// Returns true when nothing is pending, so OK with no changes just closes. The timer is stopped
// for the run, and OnApply or a failed OnOK starts it again.
bool CToolFrame::Apply() {
    if (!m_bPending) return true;
    SetAutoTimer(false);
    bool ok;
    {
        WaitCursorScope wait(m_pDoc ? m_pDoc->WaitCursor() : nullptr);
        m_bPending = false;
        SetLamp(kLampApplying);
        // Every run starts from the song as the dialog found it, so that Apply, Auto and OK give
        // the song of one run whatever was applied before.
        ok = !m_bSongChanged || RevertToSnapshot();
        if (ok) {
            m_bSongChanged = true;
            ok = RunApply();
        }
        if (!ok) {
            // Half a run is no result: the tracks written back before the failure are put back.
            if (m_bSongChanged && RevertToSnapshot() && m_pDoc) {
                m_pDoc->RedrawAllViews();
                m_pDoc->SendSongToSequencer();
            }
            // The settings still count as unapplied, and m_bHoldAuto keeps the timer from retrying
            // them until SetModified runs.
            m_bPending = true;
            m_bHoldAuto = true;
        }
    }
    SetLamp(ok ? kLampApplied : kLampChanged);
    return ok;
}

void CToolFrame::ProgressStep() {
    if (IProgress* p = Progress()) p->Step();
}

// Progress begins with ProgressTotal steps. The loop then steps once for the tempo, up to four
// times per track, and once at the finish.
bool CToolFrame::BeginApplyLoop() {
    if (IProgress* p = Progress()) {
        p->Begin(ProgressTotal());
        p->PostEnd();
    }
    if (!m_workingSet.PrepareTempo()) return false;
    ProgressStep();
    return true;
}

// Edits one track in place. The work block is locked for EditTrack, which may change count within
// capacity. The result must still end with an end record before it is collected and written back,
// and a failing track stops the whole run.
bool CToolFrame::ApplyTrack(int i) {
    if (!m_workingSet.PrepareTrack(i)) return false;
    ProgressStep();
    QvHandle* h = m_workingSet.WorkBlockHandle();
    ToolWorkBlock block;
    block.track = i;
    block.records = static_cast<EventRecord*>(mem::Lock(*h));
    block.count = m_workingSet.WorkCount();
    // Capacity is the block's byte size divided by the record size, rounded down to whole records.
    block.capacity = uint32_t(mem::Size(*h) / sizeof(EventRecord));
    const bool edited = EditTrack(block);
    mem::Unlock(*h);
    // Rejects an empty block, a count past the block, or a last record that is not an end record,
    // so nothing malformed reaches CollectTrack.
    if (!edited || block.count == 0 || block.count > block.capacity || !block.records[block.count - 1].IsEnd())
        return false;
    m_workingSet.SetWorkUsed(block.count);
    ProgressStep();
    if (!m_workingSet.CollectTrack(i)) return false;
    ProgressStep();
    if (!m_workingSet.WriteBackTrack(i)) return false;
    ProgressStep();
    return true;
}

// When writeTempo is false, the tempo is not written back. Either way the song is marked for
// resending and sent to the sequencer.
bool CToolFrame::FinishApplyLoop(bool writeTempo) {
    if (writeTempo && !m_workingSet.WriteBackTempo()) return false;
    m_workingSet.Finish();
    ProgressStep();
    if (m_pDoc) {
        m_pDoc->MarkForResend();
        m_pDoc->SendSongToSequencer();
    }
    return true;
}

// Stops at the first failing track. The tracks before it are already written back, and Apply's
// revert puts them back.
bool CToolFrame::RunApply() {
    if (!BeginApplyLoop()) return false;
    for (int i = 0; i < m_workingSet.TrackCount(); ++i)
        if (!ApplyTrack(i)) return false;
    return FinishApplyLoop(true);
}

}  // namespace qv
