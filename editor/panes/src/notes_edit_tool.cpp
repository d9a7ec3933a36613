/*
 * Edits notes in the notes pane. In erase mode a press erases the note under the pointer.
 * Otherwise the press starts a drag in m_drag when Begin accepts the hit, or inserts a note at the
 * grid-snapped tick. During a drag, Move passes the pointer to m_drag, and ShowCandidate repaints
 * both the old and the new tracker rectangle, which m_shown remembers. Release snaps and finishes
 * the drag. A right press in draw mode opens the note's properties through runNoteProperties and
 * replaces the note if it changed.
 */
#include "editor/panes/notes_edit_tool.h"

#include "document/doc.h"
#include "editor/panes/phr_view.h"
#include "tools/dialogs/note_properties_dlg.h"
#include "ui/draw/drawing_objects.h"

namespace qv {

namespace {
void SetPaneCursor(CPaneView& pane, int index) {
    // A missing cursor table or an index outside it leaves the cursor unchanged.
    if (g_hCursors && index >= 0 && index < int(g_hCursors->size()))
        pane.viewport()->setCursor((*g_hCursors)[size_t(index)]);
}
}  // namespace

CNotesEditTool::CNotesEditTool() {
    // The default dialog edits a copy of the note and writes it back only when accepted; the
    // result tells the caller whether it was accepted.
    runNoteProperties = [](QWidget* parent, CQV130Doc& doc, EventRecord* note) {
        CNotePropertiesDlg dlg(parent);
        dlg.m_pDoc = &doc;
        dlg.m_note = *note;
        if (dlg.exec() != QDialog::Accepted) return false;
        *note = dlg.m_note;
        return true;
    };
}

CPhrView* CNotesEditTool::Editable(CPaneView& pane) const {
    auto* phr = qobject_cast<CPhrView*>(&pane);
    CQV130Doc* doc = pane.GetDocument();
    // A null result means no edit: there is no song, the song is playing, or no track is current
    // (-1).
    if (!phr || !doc || !doc->m_bSongPresent || doc->m_bPlaying || phr->CurrentTrack() == -1) return nullptr;
    return phr;
}

QRect CNotesEditTool::CandidateRect(const CPhrView& pane) const {
    if (!m_drag.Active()) return {};
    const TimeAxis a = pane.Axis();
    const KeyAxis k = pane.Keys();
    const int x1 = int(a.X(m_drag.Start()));
    // The +1 makes the rectangle cover the pixel of the end tick as well.
    const int x2 = int(a.X(m_drag.Start() + m_drag.Duration())) + 1;
    return QRect(x1, k.Top(m_drag.Key()), x2 - x1, k.v);
}

void CNotesEditTool::ShowCandidate(CPhrView& pane) {
    const QRect now = CandidateRect(pane);
    // The old and new rectangles are each grown by a pixel before being repainted, so the dotted
    // edges are cleared; an unchanged rectangle repaints nothing.
    if (now == m_shown) return;
    if (!m_shown.isEmpty()) pane.UpdatePaneRect(m_shown.adjusted(-1, -1, 1, 1));
    m_shown = now;
    if (!m_shown.isEmpty()) pane.UpdatePaneRect(m_shown.adjusted(-1, -1, 1, 1));
}

void CNotesEditTool::DrawOverlay(CPaneView&, QPainter& p, const QRect&) {
    if (!m_shown.isEmpty()) DrawTrackerRect(p, m_shown);
}

bool CNotesEditTool::Press(CPaneView& pane, QPoint point, Qt::KeyboardModifiers) {
    CPhrView* phr = Editable(pane);
    if (!phr) return false;
    CQV130Doc& doc = *pane.GetDocument();
    const NoteHit hit = phr->HitTest(point);
    // A press outside the song or the keys is consumed without an edit, so no band starts either.
    if (!hit.ok) return true;
    const int track = phr->CurrentTrack();
    if (phr->EditMode() == kEraseTool) {
        EraseNote(doc, track, hit.tick, hit.key);
    } else if (m_drag.Begin(doc, track, hit.tick, hit.key)) {
        ShowCandidate(*phr);
        // The cursor index is the drag's mode, and EndDrag restores the one for the edit mode.
        SetPaneCursor(pane, m_drag.Mode());
    } else {
        InsertNote(doc, track, phr->SnapToGrid(hit.tick), hit.key);
    }
    pane.Changed();
    return true;
}

bool CNotesEditTool::Move(CPaneView& pane, QPoint point, Qt::MouseButtons) {
    auto* phr = qobject_cast<CPhrView*>(&pane);
    if (!phr) return false;
    const NoteHit hit = phr->HitTest(point);
    if (m_drag.Active()) {
        // Outside the song or the keys the rectangle stays where it was.
        if (hit.ok && m_drag.MoveTo(hit.tick, hit.key)) ShowCandidate(*phr);
    } else {
        // Outside a drag, the status text shows the key under the pointer, or is cleared off the
        // keys.
        g_szPosText = hit.ok ? KeyName(hit.key) : std::string();
    }
    pane.Changed();
    return true;
}

void CNotesEditTool::EndDrag(CPhrView& pane) {
    const QRect was = m_shown;
    m_shown = QRect();
    if (!was.isEmpty()) pane.UpdatePaneRect(was.adjusted(-1, -1, 1, 1));
    SetPaneCursor(pane, pane.EditMode());
}

bool CNotesEditTool::Release(CPaneView& pane, QPoint) {
    auto* phr = qobject_cast<CPhrView*>(&pane);
    // Without a drag this still returns true in a notes pane, so the pane's own release handling
    // is skipped there.
    if (!phr || !m_drag.Active()) return phr != nullptr;
    EndDrag(*phr);
    m_drag.Finish([phr](long tick) { return phr->SnapToGrid(tick); });
    pane.Changed();
    return true;
}

bool CNotesEditTool::ContextPress(CPaneView& pane, QPoint point) {
    auto* phr = qobject_cast<CPhrView*>(&pane);
    CQV130Doc* doc = pane.GetDocument();
    // Returning false leaves the right press to the pane's own menu; with no song, or while
    // playing, the press is consumed with no menu.
    if (!phr || phr->EditMode() != kDrawTool || phr->CurrentTrack() == -1 || !doc) return false;
    if (!doc->m_bSongPresent || doc->m_bPlaying) return true;
    const int track = phr->CurrentTrack();
    CMidiTrack* t = doc->m_song.GetTrack(track);
    const NoteHit hit = phr->HitTest(point);
    uint32_t index = 0;
    EventRecord note{};
    // When there is no note under the pointer, false lets the time menu open instead.
    if (!t || !hit.ok || !t->FindNoteAt(uint32_t(hit.tick), uint8_t(hit.key), &index, &note)) return false;
    // The insert defaults take the clicked note's duration and velocity even if the dialog is
    // later cancelled.
    g_nInsertDuration = note.Duration();
    g_nInsertVelocity = note.Velocity();
    EventRecord changed = note;
    // The dialog runs modally: the note is read again by its index when it closes.
    doc->BeginEditGesture();
    const bool ok = runNoteProperties && runNoteProperties(&pane, *doc, &changed);
    doc->EndEditGesture();
    // The defaults follow the edited note only when it was accepted, differs from the original and
    // ReplaceNote succeeded.
    if (ok && !(changed == note) && ReplaceNote(*doc, track, index, note, changed)) {
        g_nInsertDuration = changed.Duration();
        g_nInsertVelocity = changed.Velocity();
    }
    pane.Changed();
    return true;
}

void CNotesEditTool::Cancel(CPaneView& pane) {
    m_drag.Cancel();
    if (auto* phr = qobject_cast<CPhrView*>(&pane)) {
        // EndDrag runs only if a rectangle was shown, but m_shown is cleared in any case, even for
        // a pane that is not a notes pane.
        if (!m_shown.isEmpty()) EndDrag(*phr);
    }
    m_shown = QRect();
}

}  // namespace qv
