/*
 * Implements the time-axis behaviour shared by panes on CPaneView and on CHdrScrollView: zoom,
 * scrolling to a tick, repaint areas for the song pointer and selection band, drawing those marks,
 * placing the pointer on a press and selecting by dragging, and the tool menu. Ticks become pixels
 * through Axis(). SelectPress moves the song pointer to the snapped press position, and
 * OnLButtonUp turns a moved band into a selection starting at that pointer, so the two are called
 * in that order.
 */
#include "editor/panes/time_pane.h"

#include <QPainter>

#include "document/doc.h"
#include "editor/panes/pane_colors.h"
#include "ui/app_settings.h"
#include "ui/command_ids.h"

namespace qv {

// Horizontal zoom starts from the stored global level, vertical from the caller's, each clamped to
// 1..its maximum.
template <class Base>
CTimePane<Base>::CTimePane(QWidget* parent, int vzoom, int timePane)
    : Base(parent),
      m_nHZoom(std::clamp(g_nHZoom, 1, kMaxHZoomLevel)),
      m_nVZoom(std::clamp(vzoom, 1, kMaxVZoomLevel)),
      m_nTimePane(timePane) {}

template <class Base>
bool CTimePane<Base>::SongShown() const {
    return this->m_pDoc && this->m_pDoc->m_bSongPresent;
}

template <class Base>
void CTimePane<Base>::SetEditMode(int mode) {
    m_nEditMode = mode;
    // Only modes 0 to 2 have a cursor; other modes are stored but leave the cursor as it was.
    if (g_hCursors && mode >= 0 && mode < 3) this->viewport()->setCursor((*g_hCursors)[size_t(mode)]);
}

template <class Base>
void CTimePane<Base>::SetHZoom(int level) {
    // A maximum below 1 counts as 1, so the level is always at least 1.
    m_nHZoom = std::clamp(level, 1, std::max(1, m_nMaxHZoom));
    this->InvalidateRange(0, -1);
}

template <class Base>
void CTimePane<Base>::SetVZoom(int level) {
    m_nVZoom = std::clamp(level, 1, m_nMaxVZoom);
    this->InvalidateRange(0, -1);
}

template <class Base>
void CTimePane<Base>::ScrollToPos(int x, int y) {
    // With a document the scroll goes through it, tagged with m_nTimePane; without one only this
    // pane scrolls.
    if (this->m_pDoc)
        this->m_pDoc->ScrollTimePanes(x, y, m_nTimePane);
    else
        CPaneView::ScrollToPos(x, y);
}

template <class Base>
void CTimePane<Base>::EnsureVisible(long tick, int scrollMode) {
    // Given the tick's x, the current scroll, the view width and a step of one zoomed grid unit; a
    // negative result leaves the scroll unchanged.
    const long x = EnsureVisibleScroll(Axis().X(tick), this->ScrollX(), this->viewport()->width(),
                                       m_nHZoom * kGridUnit, scrollMode != 0);
    if (x >= 0) ScrollToPos(int(x), this->ScrollY());
}

template <class Base>
QRect CTimePane<Base>::PointerStrip(long tick) const {
    // One pixel wide at the tick's x, over the full lanes height.
    return QRect(int(Axis().X(tick)), 0, 1, LanesHeight());
}

template <class Base>
QRect CTimePane<Base>::SelectionBand(long from, long to) const {
    const TimeAxis a = Axis();
    // Ends one pixel before the x of to, so a band ending where another starts does not overlap
    // it.
    return QRect(QPoint(int(a.X(from)), 0), QPoint(int(a.X(to)) - 1, LanesHeight() - 1));
}

template <class Base>
std::pair<long, long> CTimePane<Base>::RepaintTicks(int from, int to) {
    const TimeAxis a = Axis();
    // to = -1 stands for the song end. The area is one pixel wider on each side and spans the
    // visible height at the current vertical scroll; the returned pair is the widened start and
    // the unwidened end x.
    const long end = to == -1 ? a.SongEnd() : to;
    const long x1 = a.X(from) - 1, x2 = a.X(end) + 1;
    this->UpdatePaneRect(QRect(int(x1), this->ScrollY(), int(x2 - x1 + 1), this->viewport()->height()));
    return {x1, a.X(end)};
}

template <class Base>
void CTimePane<Base>::RepaintSelection(int from, int to) {
    const CQV130Doc* d = this->m_pDoc;
    // Both the document's current band and the given range repaint, so the area left by one and
    // taken by the other are both redrawn.
    if (d && d->HasSelection()) this->UpdatePaneRect(SelectionBand(d->m_nSelStart, d->m_nSelEnd));
    if (from != to) this->UpdatePaneRect(SelectionBand(from, to));
}

template <class Base>
void CTimePane<Base>::DrawMarks(QPainter& p, bool selection, long position) {
    const CQV130Doc* d = this->m_pDoc;
    // Both marks are drawn by inversion, so drawing them again on the same pixels restores them.
    if (selection && d && d->HasSelection()) InvertRect(p, SelectionBand(d->m_nSelStart, d->m_nSelEnd));
    if (SongShown()) InvertRect(p, PointerStrip(position));
}

template <class Base>
QColor CTimePane<Base>::Background() const {
    // A pane with no track (m_nTrack == -1) uses the button-face colour.
    return m_nTrack != -1 ? PaneColor(kClrWndNorm) : ButtonFaceColor();
}

template <class Base>
void CTimePane<Base>::SelectPress(QPoint point, Qt::KeyboardModifiers mods, bool fromRuler, long songWidth) {
    CQV130Doc* d = this->m_pDoc;
    // Does nothing without a song or during playback, not even the base handling.
    if (!SongShown() || d->m_bPlaying) return;
    Base::OnLButtonDown(point, mods, fromRuler);
    const long x = point.x() + this->ScrollX();
    // A press outside 0..songWidth still reaches the base handler but leaves the pointer where it
    // is.
    if (x < 0 || x >= songWidth) return;
    d->SetSongPointer(SnapToGrid(Axis().Tick(x)), 1, 0);
    // The band and the mouse start from the snapped place.
    const long px = Axis().X(d->m_nSongPtr);
    if (this->m_band.Tracking()) this->BandReset(px, point.y() + this->ScrollY());
    // The mouse cursor is moved to the snapped x, converted back to viewport coordinates.
    this->PutCursor(QPoint(int(px) - this->ScrollX(), point.y()));
    this->Changed();
}

template <class Base>
void CTimePane<Base>::OnLButtonUp(QPoint point) {
    // Only a band that moved becomes a selection, from the pointer set at the press to the snapped
    // tick at release; an x left of 0 counts as 0.
    if (!this->m_band.Tracking()) return;
    this->BandFinish();
    if (this->m_band.Moved() && SongShown()) {
        const long x = std::max(0L, long(point.x()) + this->ScrollX());
        this->m_pDoc->SetSelection(this->m_pDoc->m_nSongPtr, SnapToGrid(Axis().Tick(x)));
        this->Changed();
    }
}

template <class Base>
void CTimePane<Base>::PopupTimeMenu(std::vector<PaneMenuItem> items) {
    // Select needs a song and no playback; Draw and Erase also need a track pane. An empty item
    // comes first, and each tool shows checked when it is the current mode.
    const bool idle = SongShown() && !this->m_pDoc->m_bPlaying;
    const bool editable = idle && m_nTrack != -1;
    items.insert(items.end(), {{},
                               {ID_SELECT_MODE, Base::tr("Select"), idle, m_nEditMode == kSelectTool},
                               {ID_DRAW_MODE, Base::tr("Draw"), editable, m_nEditMode == kDrawTool},
                               {ID_ERASE_MODE, Base::tr("Erase"), editable, m_nEditMode == kEraseTool}});
    PopupPaneMenu(this, this->m_pMainWindow, items);
}

// Members are defined here rather than in the header, so only these two bases can be used.
template class CTimePane<CPaneView>;
template class CTimePane<CHdrScrollView>;

}  // namespace qv
