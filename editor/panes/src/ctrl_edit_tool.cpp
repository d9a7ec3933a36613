/*
 * Draws or erases controller values in a lane pane by mouse. Press saves the lane's value scale
 * and the scroll offsets, starts a stroke in m_stroke sized to the viewport and opens an edit
 * gesture on the document. Move either sets the status text when no stroke is running, or records
 * the pointer and repaints its pixel. Release, or a pointer leaving the pane, calls Apply, which
 * closes the gesture and gives the recorded columns to the stroke with a callback that turns each
 * point into a tick and a value. DrawOverlay inverts the recorded pixels, and Cancel closes the
 * gesture without applying.
 */
#include "editor/panes/ctrl_edit_tool.h"

#include <QPainter>

#include "document/doc.h"
#include "editor/panes/ctr_view.h"
#include "resources/strings.h"
#include "ui/app_settings.h"

namespace qv {

CtrlHit CCtrlEditTool::Hit(const CCtrView& pane, int x, int y) const {
    // The scroll offsets added are those saved at the press, not the current ones, so every
    // recorded point is converted in the frame it was drawn in.
    return CtrlHitTest(pane.Axis(), m_scale, pane.LaneHeight(), long(x) + m_nScrollX, long(y) + m_nScrollY);
}

bool CCtrlEditTool::Press(CPaneView& pane, QPoint point, Qt::KeyboardModifiers) {
    auto* ctr = qobject_cast<CCtrView*>(&pane);
    CQV130Doc* doc = pane.GetDocument();
    // Returning false leaves the press to the pane, which then starts its own band selection.
    if (!ctr || !doc || !doc->m_bSongPresent || doc->m_bPlaying) return false;
    const QSize client = pane.viewport()->size();
    // The lane and its scale are those of the press, whatever changes before the release.
    m_scale = ctr->ValueRange();
    m_nScrollX = pane.ScrollX();
    m_nScrollY = pane.ScrollY();
    // When Begin fails the press is still consumed (true), so no band starts, but no gesture is
    // opened either.
    if (!m_stroke.Begin(client.width(), client.height(), g_nCtrls2, ctr->EditMode(), point.x(), point.y())) {
        doc->Report(IDS_NO_MEMORY);
        return true;
    }
    doc->BeginEditGesture();
    // Repaints only the pressed pixel, given in scroll coordinates.
    pane.UpdatePaneRect(QRect(point.x() + m_nScrollX, point.y() + m_nScrollY, 1, 1));
    return true;
}

bool CCtrlEditTool::Move(CPaneView& pane, QPoint point, Qt::MouseButtons) {
    auto* ctr = qobject_cast<CCtrView*>(&pane);
    CQV130Doc* doc = pane.GetDocument();
    if (!ctr || !doc) return false;
    if (!m_stroke.Active()) {
        // The status field: the value under the pointer to draw, the time to erase from.
        const CtrlHit hit = ctr->HitTest(point);
        // The text is empty off the lane; in draw mode the wheel lane shows the value times 32 (a
        // hit value of 4 shows 128).
        if (!hit.ok)
            g_szPosText.clear();
        else if (ctr->EditMode() == kDrawTool)
            g_szPosText = std::to_string(g_nCtrls2 == kLaneWheel ? hit.value * 32 : hit.value);
        else if (ctr->EditMode() == kEraseTool)
            g_szPosText = doc->FormatTime(hit.tick, true);
        pane.Changed();
        // In select mode this returns false, so the pane's own move handling, such as band
        // tracking, still runs.
        return ctr->EditMode() != kSelectTool;
    }
    if (m_stroke.Record(point.x(), point.y()))
        pane.UpdatePaneRect(QRect(point.x() + m_nScrollX, point.y() + m_nScrollY, 1, 1));
    else
        Apply(*ctr);  // leaving the pane ends the stroke
    return true;
}

bool CCtrlEditTool::Release(CPaneView& pane, QPoint) {
    auto* ctr = qobject_cast<CCtrView*>(&pane);
    if (!ctr) return false;
    if (m_stroke.Active()) Apply(*ctr);
    return true;
}

void CCtrlEditTool::Apply(CCtrView& pane) {
    CQV130Doc* doc = pane.GetDocument();
    const int lane = m_stroke.Lane();
    const int index = CCtrlStroke::ThinThresholdIndex(lane);
    // A lane with no thin-threshold slot (index below 0) uses a threshold of 1.
    const int threshold = index >= 0 ? pane.Transform().nThinThreshold[size_t(index)] : 1;
    doc->EndEditGesture();
    // The trace goes with the repaint of the range; the columns outside it are repainted here.
    pane.viewport()->update();
    m_stroke.Apply(*doc, pane.CurrentTrack(),
                   [&](int x, int y, long* tick, int* value) {
                       const CtrlHit h = Hit(pane, x, y);
                       *tick = h.tick;
                       *value = h.value;
                       return h.ok;
                   },
                   threshold, pane.Transform().byExprCtrl);
    pane.Changed();
}

void CCtrlEditTool::Cancel(CPaneView& pane) {
    if (m_stroke.Active()) {
        if (CQV130Doc* doc = pane.GetDocument()) doc->EndEditGesture();
        pane.viewport()->update();
    }
    m_stroke.Cancel();
}

void CCtrlEditTool::DrawOverlay(CPaneView&, QPainter& p, const QRect& clip) {
    if (!m_stroke.Active()) return;
    const std::vector<int>& cols = m_stroke.Columns();
    // Columns are indexed by viewport x while the clip is in scroll coordinates: with a scroll of
    // 100 and a clip starting at 150, the loop starts at column 50 and stops at the clip's right
    // edge or the last column.
    for (int x = std::max(0, clip.left() - m_nScrollX); x < int(cols.size()) && x + m_nScrollX <= clip.right(); ++x)
        if (cols[size_t(x)] != CCtrlStroke::kEmpty) InvertRect(p, QRect(x + m_nScrollX, cols[size_t(x)] + m_nScrollY, 1, 1));
}

}  // namespace qv
