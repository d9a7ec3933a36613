/*
 * Draws the measures pane: one row of kBarCell pixels per track and one cell of kBarCell pixels
 * per measure, with the ruler header on the same scale. Each row shows strokes for pitch wheel,
 * controller and velocity lanes, each switched by a bit of g_nCtrls1, plus note lines and phrase
 * markers. A press places the song pointer, snapped to the grid, and selects the track under it. A
 * dragged band sets the time selection and the tracks it spans. UpdateColumns and InvalidateTrack
 * limit repaints to the pixel columns or the row that changed.
 */
#include "panes/bar_view.h"

#include <QMenu>
#include <QPainter>
#include <algorithm>

#include "panes/locked_track.h"
#include "panes/pane_colors.h"
#include "panes/time_ruler.h"
#include "songmodel/doc.h"
#include "workspace/app_settings.h"
#include "workspace/command_ids.h"
#include "workspace/measures_geometry.h"
#include "workspace/snap_grid.h"

namespace qv {

// The ruler gets kBarCell pixels per measure and no phrase marks, and its presses go to
// HeaderPress. m_bar gets this pane's select and snap command ids and posts through PostCommand.
CBarView::CBarView(QWidget* parent) : CHdrScrollView(parent), m_pRuler(new CTimeRuler(this)) {
    setObjectName("Measures");
    m_pRuler->m_bPhraseMarks = false;
    m_pRuler->m_nMeasureWidth = kBarCell;
    m_pRuler->pressed = [this](QPoint pt, Qt::KeyboardModifiers mods) { HeaderPress(pt, mods); };
    SetHeader(m_pRuler);
    m_bar.Setup(this, false, ID_VIEW_SELECT_MEASURES, ID_SNAP_GRID_MEASURES);
    m_bar.SetPost([this](int id) { PostCommand(id); });
}

// No song means zero rows, which empties drawing, hit rows and the scroll height.
int CBarView::Tracks() const { return m_pDoc && m_pDoc->m_bSongPresent ? m_pDoc->m_nTracks : 0; }

TimeAxis CBarView::Axis() const {
    if (!m_pDoc) return {};
    return {kBarCell, m_pDoc->m_nTicksPerMeasure, m_pDoc->m_nMeasures};
}

long CBarView::SnapToGrid(long tick) const {
    if (!m_pDoc) return 0;
    // Negative ticks are lifted to 0 before snapping to g_nGrid1 with the song's measure length,
    // division and end.
    return qv::SnapToGrid(std::max(0L, tick), g_nGrid1, m_pDoc->m_nTicksPerMeasure, m_pDoc->m_nDivision,
                          m_pDoc->SongEnd());
}

// Needs m_pDoc set first; it copies the song's scale and pointer into the ruler, sizes the scroll
// area as measures by tracks, and returns to the origin.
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

void CBarView::UpdateColumns(long from, long to) {
    // Empty or reversed ranges are skipped; the rectangle spans every track row over pixel columns
    // from..to.
    if (to > from) UpdatePaneRect(QRect(int(from), 0, int(to - from), Tracks() * kBarCell));
}

void CBarView::InvalidateTrack(int row, int from, int to) {
    if (row < 0 || !m_pDoc) return;
    const TimeAxis a = Axis();
    long left = 0, right = g_nMaxExtent;
    // from 0 with to -1 means the whole row out to g_nMaxExtent; otherwise -1 as to means song
    // end, and the span is widened by 1 pixel left and 2 right.
    if (from != 0 || to != -1) {
        left = a.X(from) - 1;
        right = a.X(to == -1 ? m_pDoc->SongEnd() : to) + 2;
    }
    // The strokes start on the row's bottom line, which is the next row's top.
    UpdatePaneRect(QRect(int(left), row * kBarCell, int(right - left), kBarCell + 1));
}

void CBarView::SetPlayPosition(int tick, int flag) {
    // The old position is read before the ruler moves it; if the ruler reports no change, nothing
    // is repainted or scrolled.
    const int old = m_pRuler->m_nPosition;
    if (!m_pRuler->SetPlayPosition(tick)) return;
    const TimeAxis a = Axis();
    // Each one-pixel column repaints the inverted pointer line at its old and new place.
    UpdateColumns(a.X(old), a.X(old) + 1);
    UpdateColumns(a.X(tick), a.X(tick) + 1);
    EnsureVisible(tick, flag);
}

void CBarView::UpdateSelection(int from, int to) {
    m_pRuler->InvalidateSelection(from, to);
    if (!m_pDoc) return;
    const TimeAxis a = Axis();
    // The old band is read from the document, so this must be called before the document stores
    // the new selection.
    const bool had = m_pDoc->HasSelection(), has = from != to;
    const long os = had ? a.X(m_pDoc->m_nSelStart) : 0, oe = had ? a.X(m_pDoc->m_nSelEnd) : 0;
    const long ns = has ? a.X(from) : 0, ne = has ? a.X(to) : 0;
    if (had && has) {
        // Only where the band grows or shrinks.
        UpdateColumns(std::min(os, ns), std::max(os, ns));
        UpdateColumns(std::min(oe, ne), std::max(oe, ne));
        // When the bands do not overlap, both whole bands are repainted too; with old columns
        // 10..20 and new 30..40, that repaints 10..30, 20..40, 10..20 and 30..40.
        if (oe <= ns || ne <= os) {
            UpdateColumns(os, oe);
            UpdateColumns(ns, ne);
        }
    } else {
        // A side with no band has zero width, and UpdateColumns skips it.
        UpdateColumns(os, oe);
        UpdateColumns(ns, ne);
    }
}

void CBarView::EnsureVisible(int tick, int scrollMode) {
    const long x = Axis().X(tick);
    // A negative result from EnsureVisibleScroll means no scroll; only the horizontal position
    // ever changes.
    const long to = EnsureVisibleScroll(x, ScrollX(), viewport()->width(), kBarCell, scrollMode != 0);
    if (to >= 0) ScrollToPos(int(to), ScrollY());
}

QColor CBarView::Background() const { return PaneColor(kClrWndNorm); }

void CBarView::DrawContent(QPainter& p, const QRect& clip) {
    if (!m_pDoc || !m_pDoc->m_bSongPresent) return;
    const int tracks = Tracks(), measures = m_pDoc->m_nMeasures;
    const BarRows rows = BarPaintedRows(clip.top(), clip.bottom(), tracks);
    const MeasureRange ms = VisibleMeasures(clip.left(), clip.right(), kBarCell, measures);
    if (rows.first > rows.last || ms.Empty()) return;
    const ColorObjects& c = PaneColors();
    p.setPen(c.txtNormPen);
    // The closing line at the song's right end is drawn only when the last measure falls in the
    // clip.
    if (ms.last == measures)
        p.drawLine(kBarCell * measures, kBarCell * rows.first, kBarCell * measures, kBarCell * rows.last - 1);
    // Row boundaries from 1 to rows.last get a horizontal line and, at each measure boundary, a
    // dot 19 pixels above it.
    for (int r = std::max(rows.first, 1); r <= rows.last; ++r) {
        const int y = kBarCell * r;
        p.drawLine(kBarCell * ms.first, y, kBarCell * ms.last - 1, y);
        for (int m = ms.first; m <= ms.last; ++m) p.drawPoint(kBarCell * m, y - 19);
    }
    // Contents are drawn only for rows below rows.last, one fewer than the boundary lines above.
    for (int r = rows.first; r < rows.last; ++r) DrawRow(p, r, ms.first, ms.last);
}

void CBarView::DrawRow(QPainter& p, int row, int firstMeasure, int lastMeasure) {
    LockedTrack track(m_pDoc->m_song, row);
    // A false LockedTrack leaves the row empty.
    if (!track) return;
    const TimeAxis a = Axis();
    const EventRecord* rec = track.Records();
    const uint32_t count = track.Count();
    const long s = a.ticksPerMeasure * firstMeasure, e = a.ticksPerMeasure * lastMeasure;
    // Each lane starts at FirstVisibleEvent for tick s and stops at the first event at or past
    // tick e.
    const uint32_t first = FirstVisibleEvent(rec, count, s);
    // yb is the row's bottom edge, where value strokes rise from; mid is its middle, where wheel
    // strokes go up or down.
    const int yb = kBarCell * (row + 1), mid = kBarCell * row + kBarCell / 2;
    const ColorObjects& c = PaneColors();
    // A stroke of h pixels from y upwards (downwards for negative h); none for 0.
    auto stroke = [&p](int x, int y, int h) {
        // From y 40, h 3 draws 40 to 38 and h -3 draws 40 to 42.
        if (h > 0) p.drawLine(x, y, x, y - h + 1);
        else if (h < 0) p.drawLine(x, y, x, y - h - 1);
    };
    auto lane = [&](int bit, const QPen& pen, auto&& draw) {
        // Bit 0 marks a lane that is always drawn; any other lane needs its bit set in g_nCtrls1.
        if (bit && !(g_nCtrls1 & bit)) return;
        p.setPen(pen);
        for (uint32_t i = first; i < count && long(rec[i].Time()) < e; ++i) draw(rec[i], int(a.X(rec[i].Time())));
    };
    lane(64, c.wheelPen, [&](const EventRecord& r, int x) {
        // Events with status 0xE0 get a stroke from the middle, sized by BarWheelHeight of both
        // data bytes.
        if (r.StatusType() == 0xE0) stroke(x, mid, BarWheelHeight(r.Data1(), r.Data2()));
    });
    const struct {
        int bit;
        const QPen& pen;
        uint8_t controller;
    } controllers[] = {{32, c.panPen, 10}, {16, c.modulationPen, 1}, {8, c.expressionPen, g_byExprCtrl}};
    for (const auto& k : controllers)
        lane(k.bit, k.pen, [&](const EventRecord& r, int x) {
            if (r.IsController(k.controller)) stroke(x, yb, BarValueHeight(r.Data2()));
        });
    lane(4, c.velocityPen, [&](const EventRecord& r, int x) {
        if (r.IsNote()) stroke(x, yb, BarValueHeight(r.Velocity()));
    });
    lane(0, c.noteBorderPen, [&](const EventRecord& r, int x) {
        if (!r.IsNote()) return;
        // The key sets the height above the bottom edge, and the line runs from the note's start
        // to its end time.
        const int y = yb - BarValueHeight(r.Key());
        p.drawLine(x, y, int(a.X(r.EndTime())), y);
    });
    lane(0, c.phrasePen, [&](const EventRecord& r, int x) {
        if (!r.IsMarker()) return;
        // Each marker sets its own pen: dotted for an end marker.
        p.setPen(r.MarkerIsEnd() ? c.phraseDottedPen : c.phrasePen);
        p.drawLine(x, yb, x, yb - 20);
    });
}

void CBarView::DrawOverlay(QPainter& p, const QRect& clip) {
    if (m_pDoc && m_pDoc->m_bSongPresent) {
        const TimeAxis a = Axis();
        if (m_pDoc->HasSelection()) {
            // Only rows whose track record is selected are inverted over the selected ticks.
            const int xs = int(a.X(m_pDoc->m_nSelStart)), xe = int(a.X(m_pDoc->m_nSelEnd));
            for (int r = 0; r < Tracks(); ++r)
                if (const TrackRecord* t = m_pDoc->GetTrackRecord(r); t && t->selected)
                    InvertRect(p, QRect(xs, r * kBarCell, xe - xs, kBarCell).intersected(clip));
        }
        // The song pointer is a one-pixel inverted column through all rows.
        InvertRect(p, QRect(int(a.X(m_pRuler->m_nPosition)), 0, 1, Tracks() * kBarCell).intersected(clip));
    }
    CHdrScrollView::DrawOverlay(p, clip);
}

void CBarView::OnLButtonDown(QPoint point, Qt::KeyboardModifiers mods, bool fromRuler) {
    // Without a song, or during playback, the press is ignored entirely, base handling included.
    if (!m_pDoc || !m_pDoc->m_bSongPresent || m_pDoc->m_bPlaying) return;
    CHdrScrollView::OnLButtonDown(point, mods, fromRuler);
    const long x = point.x() + ScrollX(), y = point.y() + ScrollY();
    const int row = BarRowAt(y);
    // Presses past the last track or past the song's width stop after the base handling without
    // moving the pointer.
    if (row >= Tracks() || x < 0 || x >= Axis().Width()) return;
    m_pDoc->SetSongPointer(SnapToGrid(Axis().Tick(x)), 0, 1);
    // px comes from the snapped pointer, not the raw click, so the band and the mouse cursor start
    // on the snapped column.
    const int px = int(Axis().X(m_pDoc->m_nSongPtr)) - ScrollX();
    if (m_band.Tracking()) BandReset(px + ScrollX(), y);
    // The mouse pointer sits on the snapped place.
    PutCursor(QPoint(px, point.y()));
    // A negative row still moves the pointer but selects no track.
    if (row >= 0) m_pDoc->SelectTrack(kSelectOnly, row);
    Changed();
}

void CBarView::OnMouseMove(QPoint point, Qt::MouseButtons buttons) {
    // The text is cleared only once, so Changed fires only on the first move after it was set.
    if (!g_szPosText.empty()) {
        g_szPosText.clear();
        Changed();
    }
    CHdrScrollView::OnMouseMove(point, buttons);
}

void CBarView::OnLButtonUp(QPoint point) {
    // Only a press that started a band is finished here.
    if (!m_band.Tracking()) return;
    CHdrScrollView::OnLButtonUp(point);
    // An unmoved band keeps what the press did: the pointer moved and one track selected.
    if (!m_band.Moved() || !m_pDoc || !m_pDoc->m_bSongPresent) return;
    const long end = SnapToGrid(Axis().Tick(point.x() + ScrollX()));
    m_pDoc->SetSelection(m_pDoc->m_nSongPtr, end);
    // Tracks change only when the end lies right of the pointer: the top band row alone, then each
    // row down to the bottom toggled in.
    if (m_pDoc->m_nSongPtr < end) {
        const int top = BarRowAt(m_band.Top()), bottom = BarRowAt(m_band.Bottom());
        m_pDoc->SelectTrack(kSelectOnly, top);
        for (int r = top + 1; r <= bottom; ++r) m_pDoc->SelectTrack(kSelectToggle, r);
    }
    Changed();
}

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
    // The action data carries the command id; a dismissed menu sends nothing.
    if (chosen && m_pMainWindow) m_pMainWindow->SendCommand(chosen->data().toInt());
}

}  // namespace qv
