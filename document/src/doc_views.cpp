// The repaint operations the panes, tools and commands call.
#include "document/doc.h"

namespace qv {

void CQV130Doc::InvalidateTrack(int kind, int row) {
    if (IDocView* v = GetView(kParametersView)) v->InvalidateCell(kind, row);
    // Solo, patch and selection changes repaint only the parameters cell; every other kind also
    // repaints the row in the measures pane, from 0 with end -1.
    if (kind != kCellSolo && kind != kCellPatch && kind != kCellSelection)
        if (IDocView* v = GetView(kMeasuresView)) v->InvalidateTrack(row, 0, -1);
}

void CQV130Doc::UpdateTrackRange(int row, long from, long to, bool reread) {
    // Row -1 skips the per-row panes; the controllers pane gets the range for any row.
    if (row != -1) {
        if (IDocView* v = GetView(kMeasuresView)) v->InvalidateTrack(row, int(from), int(to));
        if (IDocView* v = GetView(kNotesView)) v->InvalidateRange(int(from), int(to));
        // With reread, the row's record is rebuilt from the song model, but the muted and selected
        // flags of the old record are carried into the new one before it replaces the old.
        if (TrackRecord* rec = reread ? GetTrackRecord(row) : nullptr) {
            m_song.RefreshTrackInitials(row);
            TrackRecord fresh{};
            m_song.GetInfo(kInfoTrackRecord, row, &fresh);
            fresh.muted = rec->muted;
            fresh.selected = rec->selected;
            *rec = fresh;
            if (IDocView* v = GetView(kParametersView)) v->InvalidateCell(kCellPatchToPan, row);
        }
    }
    if (IDocView* v = GetView(kControllersView)) v->InvalidateRange(int(from), int(to));
}

void CQV130Doc::RedrawAllViews() {
    for (IDocView* v : m_pViews)
        if (v) {
            v->InvalidateAll();
            v->UpdateNow();
        }
}

void CQV130Doc::RefreshTrackViews(int row) {
    if (row >= 0) {
        if (IDocView* v = GetView(kParametersView)) v->InvalidateCell(kCellPatchToPan, row);
        if (IDocView* v = GetView(kMeasuresView)) v->InvalidateTrack(row, 0, -1);
    }
    // Row -1 repaints the notes and controllers panes whole while m_nSingleTrack is set; otherwise
    // bit 128 of g_nCtrls2 repaints the controllers pane whole.
    if (row == -1 && m_nSingleTrack != -1) {
        for (int i : {kNotesView, kControllersView})
            if (IDocView* v = GetView(i)) v->InvalidateAll();
    } else if (g_nCtrls2 & 128) {
        if (IDocView* v = GetView(kControllersView)) v->InvalidateAll();
    }
}

void CQV130Doc::ScrollTimePanes(int x, int y, int lead) {
    IDocView* leading = GetView(lead == 0 ? kControllersView : kNotesView);
    IDocView* other = GetView(lead == 0 ? kNotesView : kControllersView);
    if (!leading) return;
    int sx = 0, sy = 0;
    leading->GetScrollPosition(&sx, &sy);
    // The leading pane scrolls both axes to (x, y) with doScroll true; the other pane follows only
    // horizontally, with doScroll false.
    int dx = x - sx, dy = y - sy;
    if (other) other->ScrollBy(dx, 0, false);
    leading->ScrollBy(dx, dy, true);
}

}  // namespace qv
