/*
 * Draws and edits the measures pane: one kBarCell-high row per track and one kBarCell-wide cell
 * per measure. Each row shows its notes as short horizontal lines at a key-derived height, and its
 * velocity, wheel, pan, modulation and expression events as vertical strokes in the lanes that
 * g_nCtrls1 enables. A CTimeRuler header shows the measure numbers and the selection band, and it
 * keeps the play position that this pane mirrors as an inverted column. A press puts the song
 * pointer on the snapped grid and selects that row's track; a rubber-band drag then sets the
 * selection from the pointer. Repaints are kept to pane-x column ranges through UpdateColumns.
 */
#include "editor/panes/bar_view.h"

#include <QMenu>
#include <QPainter>
#include <algorithm>
#include <vector>

#include "document/doc.h"
#include "editor/panes/pane_colors.h"
#include "editor/panes/time_ruler.h"
#include "songmodel/locked_track.h"
#include "ui/app_settings.h"
#include "ui/command_ids.h"
#include "ui/measures_geometry.h"
#include "ui/snap_grid.h"

namespace qv {

// The ruler is set up as a measures-pane ruler with kBarCell-wide measures, and a press on it
// reaches HeaderPress. The Select and Snap buttons beside the horizontal bar post their command
// ids through PostCommand.
CBarView::CBarView(QWidget* parent) : CHdrScrollView(parent), m_pRuler(new CTimeRuler(this)) {
    setObjectName("Measures");
    m_pRuler->m_bPhraseMarks = false;
    m_pRuler->m_nMeasureWidth = kBarCell;
    m_pRuler->pressed = [this](QPoint pt, Qt::KeyboardModifiers mods) { HeaderPress(pt, mods); };
    SetHeader(m_pRuler);
    m_bar.Setup(this, false, ID_VIEW_SELECT_MEASURES, ID_SNAP_GRID_MEASURES);
    m_bar.SetPost([this](int id) { PostCommand(id); });
}

// With no document or no song loaded the pane has zero rows, which empties the scroll size, the
// repaint heights and the selection overlay.
int CBarView::Tracks() const { return m_pDoc && m_pDoc->m_bSongPresent ? m_pDoc->m_nTracks : 0; }

TimeAxis CBarView::Axis() const {
    if (!m_pDoc) return {};
    return {kBarCell, m_pDoc->m_nTicksPerMeasure, m_pDoc->m_nMeasures};
}

// Negative ticks, such as one from a press left of the song, become 0 before snapping to the
// g_nGrid1 grid.
long CBarView::SnapToGrid(long tick) const {
    if (!m_pDoc) return 0;
    return qv::SnapToGrid(std::max(0L, tick), g_nGrid1, m_pDoc->m_nTicksPerMeasure, m_pDoc->m_nDivision,
                          m_pDoc->SongEnd());
}

// Copies the document's measure count, scale and song pointer into the ruler, which keeps its own
// copy of the play position. The scroll size is then taken from them and the view returns to its
// origin.
void CBarView::InitialUpdate() {
    const TimeAxis a = Axis();
    m_pRuler->m_pDoc = m_pDoc;
    m_pRuler->m_nMeasures = m_pDoc && m_pDoc->m_bSongPresent ? m_pDoc->m_nMeasures : 0;
    m_pRuler->m_nTicksPerMeasure = a.ticksPerMeasure;
    m_pRuler->m_dPixelsPerTick = a.PixelsPerTick();
    m_pRuler->m_nPosition = m_pDoc ? int(m_pDoc->m_nSongPtr) : 0;
    const BarExtent size = BarScrollSize(m_pRuler->m_nMeasures, Tracks());
    SetScrollSizes(size.width, size.height);
    ScrollToPos(0, 0);
    InvalidateAll();    Changed();
}

void CBarView::InvalidateAll() {
    viewport()->update();
    m_pRuler->update();
}

// Repaints the pane-x columns [from, to) over every track row; an empty or reversed range repaints
// nothing.
void CBarView::UpdateColumns(long from, long to) {
    if (to > from) UpdatePaneRect(QRect(int(from), 0, int(to - from), Tracks() * kBarCell));
}

// from 0 together with to -1 means the whole row out to g_nMaxExtent. Otherwise the range widens
// by one pixel on the left and two on the right of the tick columns, and to -1 stands for the
// song's end.
void CBarView::InvalidateTrack(int row, int from, int to) {
    if (row < 0 || !m_pDoc) return;
    const TimeAxis a = Axis();
    long left = 0, right = g_nMaxExtent;
    if (from != 0 || to != -1) {
        left = a.X(from) - 1;
        right = a.X(to == -1 ? m_pDoc->SongEnd() : to) + 2;
    }
    // The strokes start on the row's bottom line, which is the next row's top.
    UpdatePaneRect(QRect(int(left), row * kBarCell, int(right - left), kBarCell + 1));
}

// The old position must be read before the ruler takes the new one. When the ruler reports the
// same pixel, nothing is repainted or scrolled; otherwise only the one-pixel columns that are left
// and entered are repainted.
void CBarView::SetPlayPosition(int tick, int flag) {
    const int old = m_pRuler->m_nPosition;
    if (!m_pRuler->SetPlayPosition(tick)) return;
    const TimeAxis a = Axis();
    UpdateColumns(a.X(old), a.X(old) + 1);
    UpdateColumns(a.X(tick), a.X(tick) + 1);
    EnsureVisible(tick, flag);
}

// Runs before the document takes the new range, so m_nSelStart and m_nSelEnd still hold the old
// band.
void CBarView::UpdateSelection(int from, int to) {
    m_pRuler->InvalidateSelection(from, to);
    if (!m_pDoc) return;
    const TimeAxis a = Axis();
    const bool had = m_pDoc->HasSelection(), has = from != to;
    const long os = had ? a.X(m_pDoc->m_nSelStart) : 0, oe = had ? a.X(m_pDoc->m_nSelEnd) : 0;
    const long ns = has ? a.X(from) : 0, ne = has ? a.X(to) : 0;
    if (had && has) {
        // Only where the band grows or shrinks.
        UpdateColumns(std::min(os, ns), std::max(os, ns));
        UpdateColumns(std::min(oe, ne), std::max(oe, ne));
        if (oe <= ns || ne <= os) {
            UpdateColumns(os, oe);
            UpdateColumns(ns, ne);
        }
    } else {
        // A missing band has coordinates 0..0, which UpdateColumns ignores, so only the band that
        // exists is repainted.
        UpdateColumns(os, oe);
        UpdateColumns(ns, ne);
    }
}

// EnsureVisibleScroll returns a negative value when no scroll is needed; otherwise the pane
// scrolls horizontally and keeps ScrollY.
void CBarView::EnsureVisible(int tick, int scrollMode) {
    const long x = Axis().X(tick);
    const long to = EnsureVisibleScroll(x, ScrollX(), viewport()->width(), kBarCell, scrollMode != 0);
    if (to >= 0) ScrollToPos(int(to), ScrollY());
}

QColor CBarView::Background() const { return PaneColor(kClrWndNorm); }

// Separator lines run up to rows.last inclusive, while row contents stop at rows.last - 1. A
// vertical line closes the song after its last measure, and each separator carries a dot 19 pixels
// above it at every measure boundary.
void CBarView::DrawContent(QPainter& p, const QRect& clip) {
    if (!m_pDoc || !m_pDoc->m_bSongPresent) return;
    const int tracks = Tracks(), measures = m_pDoc->m_nMeasures;
    const BarRows rows = BarPaintedRows(clip.top(), clip.bottom(), tracks);
    const MeasureRange ms = VisibleMeasures(clip.left(), clip.right(), kBarCell, measures);
    if (rows.first > rows.last || ms.Empty()) return;
    const ColorObjects& c = PaneColors();
    p.setPen(c.txtNormPen);
    if (ms.last == measures)
        p.drawLine(kBarCell * measures, kBarCell * rows.first, kBarCell * measures, kBarCell * rows.last - 1);
    // Line r is the bottom of row r - 1 and the top of row r; r starts at 1, so the pane's top
    // edge gets no line.
    for (int r = std::max(rows.first, 1); r <= rows.last; ++r) {
        const int y = kBarCell * r;
        p.drawLine(kBarCell * ms.first, y, kBarCell * ms.last - 1, y);
        for (int m = ms.first; m <= ms.last; ++m) p.drawPoint(kBarCell * m, y - 19);
    }
    for (int r = rows.first; r < rows.last; ++r) DrawRow(p, r, ms.first, ms.last);
}

// Gathers the row's events from the first measure's tick up to the end of the last measure. It
// then draws the controller lanes, the note lines and the phrase markers in that order, so later
// layers cover earlier ones.
void CBarView::DrawRow(QPainter& p, int row, int firstMeasure, int lastMeasure) {
    LockedTrack track(m_pDoc->m_song, row);
    if (!track) return;
    const TimeAxis a = Axis();
    const EventRecord* rec = track.Records();
    const uint32_t count = track.Count();
    const long e = a.ticksPerMeasure * lastMeasure;
    const uint32_t first = FirstVisibleEvent(rec, count, a.ticksPerMeasure * firstMeasure);
    const int yb = kBarCell * (row + 1), mid = kBarCell * row + kBarCell / 2;
    const int x0 = kBarCell * firstMeasure, width = kBarCell * (lastMeasure - firstMeasure) + 1;
    const ColorObjects& c = PaneColors();

    // The strokes of a lane all start on one line, so in a pixel column the longest up and the
    // longest down cover the others: only those are drawn. Lanes in drawing order.
    enum { kWheel, kPan, kMod, kExpr, kVel, kLanes };
    const int bits[kLanes] = {64, 32, 16, 8, 4};
    const QPen* pens[kLanes] = {&c.wheelPen, &c.panPen, &c.modulationPen, &c.expressionPen, &c.velocityPen};
    // For each lane and pixel column, up keeps the tallest positive height and down the lowest
    // negative one. Both start at 0, so a column without events draws nothing.
    std::vector<int> up(static_cast<size_t>(width) * kLanes), down(static_cast<size_t>(width) * kLanes);
    auto stroke = [&](int lane, int col, int h) {
        const size_t i = size_t(lane) * size_t(width) + size_t(col);
        up[i] = std::max(up[i], h);
        down[i] = std::min(down[i], h);
    };
    // Notes of one height that touch or overlap make one line.
    std::vector<QLine> notes, markers[2];
    // segStart and segEnd hold the open note line at each height 0..kBarCell-1. segEnd -2 means no
    // line is open, so any real end of -1 or more counts as open.
    int segStart[kBarCell], segEnd[kBarCell];
    std::fill(std::begin(segEnd), std::end(segEnd), -2);
    auto flush = [&](int h) {
        if (segEnd[h] >= -1) notes.emplace_back(segStart[h], yb - h, segEnd[h], yb - h);
    };
    for (uint32_t i = first; i < count && long(rec[i].Time()) < e; ++i) {
        const EventRecord& r = rec[i];
        const int x = int(a.X(r.Time())), col = x - x0;
        const bool inside = col >= 0 && col < width;
        if (r.IsNote()) {
            if (inside) stroke(kVel, col, BarValueHeight(r.Velocity()));
            const int h = BarValueHeight(r.Key()), xe = int(a.X(r.EndTime()));
            // A note that starts at most one pixel past the open line's end joins it. E.g. a line
            // ending at x 40 takes a note at x 41 and then ends at the later of the two ends,
            // while a note at x 43 flushes the line and opens a new one.
            if (segEnd[h] >= -1 && x <= segEnd[h] + 1) {
                segEnd[h] = std::max(segEnd[h], xe);
            } else {
                flush(h);
                segStart[h] = x;
                segEnd[h] = xe;
            }
        } else if (r.IsMarker()) {
            // Phrase markers are 20-pixel ticks up from the row's bottom line, solid for a start
            // and dotted for an end. Unlike the strokes, notes and markers are gathered even
            // outside the column range.
            markers[r.MarkerIsEnd() ? 1 : 0].emplace_back(x, yb, x, yb - 20);
        } else if (!inside) {
            continue;
        } else if (r.StatusType() == 0xE0) {
            stroke(kWheel, col, BarWheelHeight(r.Data1(), r.Data2()));
        } else if (r.IsController(10)) {
            stroke(kPan, col, BarValueHeight(r.Data2()));
        } else if (r.IsController(1)) {
            stroke(kMod, col, BarValueHeight(r.Data2()));
        } else if (r.IsController(Transform().byExprCtrl)) {
            stroke(kExpr, col, BarValueHeight(r.Data2()));
        }
    }
    // Lines still open at the end of the range are emitted too.
    for (int h = 0; h < kBarCell; ++h) flush(h);

    std::vector<QLine> lines;
    // The wheel lane grows up and down from the row's middle, the others up from the bottom line.
    // A height h covers h pixels, e.g. up 5 at base 40 draws from 40 to 36.
    for (int lane = 0; lane < kLanes; ++lane) {
        if (!(g_nCtrls1 & bits[lane])) continue;
        const int base = lane == kWheel ? mid : yb;
        lines.clear();
        for (int col = 0; col < width; ++col) {
            const size_t i = size_t(lane) * size_t(width) + size_t(col);
            if (up[i] > 0) lines.emplace_back(x0 + col, base, x0 + col, base - up[i] + 1);
            if (down[i] < 0) lines.emplace_back(x0 + col, base, x0 + col, base - down[i] - 1);
        }
        p.setPen(*pens[lane]);
        p.drawLines(lines.data(), int(lines.size()));
    }
    p.setPen(c.noteBorderPen);
    p.drawLines(notes.data(), int(notes.size()));
    p.setPen(c.phrasePen);
    p.drawLines(markers[0].data(), int(markers[0].size()));
    p.setPen(c.phraseDottedPen);
    p.drawLines(markers[1].data(), int(markers[1].size()));
}

// The selection is inverted only in the rows of selected tracks. The play position is inverted as
// a one-pixel column over all rows, and both are clipped to the repainted area.
void CBarView::DrawOverlay(QPainter& p, const QRect& clip) {
    if (m_pDoc && m_pDoc->m_bSongPresent) {
        const TimeAxis a = Axis();
        if (m_pDoc->HasSelection()) {
            const int xs = int(a.X(m_pDoc->m_nSelStart)), xe = int(a.X(m_pDoc->m_nSelEnd));
            for (int r = 0; r < Tracks(); ++r)
                if (const TrackRecord* t = m_pDoc->GetTrackRecord(r); t && t->selected)
                    InvertRect(p, QRect(xs, r * kBarCell, xe - xs, kBarCell).intersected(clip));
        }
        InvertRect(p, QRect(int(a.X(m_pRuler->m_nPosition)), 0, 1, Tracks() * kBarCell).intersected(clip));
    }
    CHdrScrollView::DrawOverlay(p, clip);
}

// Presses are ignored while playing, and the base press runs before the range checks. A press
// beyond the song's width or below the last track goes no further; a press above row 0 still moves
// the pointer but selects no track.
void CBarView::OnLButtonDown(QPoint point, Qt::KeyboardModifiers mods, bool fromRuler) {
    if (!m_pDoc || !m_pDoc->m_bSongPresent || m_pDoc->m_bPlaying) return;
    CHdrScrollView::OnLButtonDown(point, mods, fromRuler);
    const long x = point.x() + ScrollX(), y = point.y() + ScrollY();
    const int row = BarRowAt(y);
    if (row >= Tracks() || x < 0 || x >= Axis().Width()) return;
    m_pDoc->SetSongPointer(SnapToGrid(Axis().Tick(x)), 0, 1);
    const int px = int(Axis().X(m_pDoc->m_nSongPtr)) - ScrollX();
    // A band already started by the base press is moved to the snapped x, so a drag selects from
    // the pointer's exact place.
    if (m_band.Tracking()) BandReset(px + ScrollX(), y);
    // The mouse pointer sits on the snapped place.
    PutCursor(QPoint(px, point.y()));
    if (row >= 0) m_pDoc->SelectTrack(kSelectOnly, row);
    Changed();
}

void CBarView::OnMouseMove(QPoint point, Qt::MouseButtons buttons) {
    // Changed runs only when there was position text to clear.
    if (!g_szPosText.empty()) {
        g_szPosText.clear();
        Changed();
    }
    CHdrScrollView::OnMouseMove(point, buttons);
}

void CBarView::OnLButtonUp(QPoint point) {
    // A release without a drag keeps only the pointer set by the press. After a drag, the
    // selection runs from the pointer to the snapped release tick.
    if (!m_band.Tracking()) return;
    CHdrScrollView::OnLButtonUp(point);
    if (!m_band.Moved() || !m_pDoc || !m_pDoc->m_bSongPresent) return;
    const long end = SnapToGrid(Axis().Tick(point.x() + ScrollX()));
    m_pDoc->SetSelection(m_pDoc->m_nSongPtr, end);
    // Only a rightward drag selects tracks: the band's top row replaces the selection, and each
    // further row down to the bottom one is toggled on.
    if (m_pDoc->m_nSongPtr < end) {
        const int top = BarRowAt(m_band.Top()), bottom = BarRowAt(m_band.Bottom());
        m_pDoc->SelectTrack(kSelectOnly, top);
        for (int r = top + 1; r <= bottom; ++r) m_pDoc->SelectTrack(kSelectToggle, r);
    }
    Changed();
}

// Each action carries its command id, which is sent to the main window when chosen. View Notes
// needs some lane shown in g_nCtrls1, and View All needs at least one lane hidden.
void CBarView::OnRButtonDown(QPoint point) {
    QMenu menu(this);
    menu.setObjectName("MeasuresMenu");
    struct Item {
        const char* text;
        int id;
        bool enabled;
    } items[] = {{"View Notes", ID_VIEW_NOTES_MEASURES, g_nCtrls1 != 0},
                 {"View All", ID_VIEW_ALL_MEASURES, g_nCtrls1 != kMeasuresLaneMask},
                 {"Select...", ID_VIEW_SELECT_MEASURES, true},
                 {"Snap to Grid...", ID_SNAP_GRID_MEASURES, true}};
    for (const Item& it : items) {
        QAction* a = menu.addAction(tr(it.text));
        a->setData(it.id);
        a->setEnabled(it.enabled);
    }
    QAction* chosen = menu.exec(viewport()->mapToGlobal(point));
    if (chosen && m_pMainWindow) m_pMainWindow->SendCommand(chosen->data().toInt());
}

}  // namespace qv
