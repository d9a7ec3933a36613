/*
 * Notes pane of one track: keys run vertically and time horizontally, under a time-ruler header
 * that shows phrase marks and the play position. Scroll sizes come from the document's measures
 * and zoom through TimeAxis, and UpdateScrollSizes also copies the axis values into the ruler.
 * Painting draws the key and measure grid, then the current track's notes in the visible measures,
 * then the phrase marker lines; the overlay adds the position marks and the edit tool's rectangle.
 * The left button goes to m_editTool, then to SelectPress, and the right button opens the time
 * menu. The vertical position is kept in g_nScrollPhr for the next start.
 */
#include "editor/panes/phr_view.h"

#include <QPainter>
#include <QScrollBar>

#include "document/doc.h"
#include "editor/panes/pane_colors.h"
#include "editor/panes/pane_edit_tool.h"
#include "editor/panes/pane_menu.h"
#include "editor/panes/time_ruler.h"
#include "songmodel/locked_track.h"
#include "ui/command_ids.h"
#include "ui/snap_grid.h"

namespace qv {

CPhrView::CPhrView(QWidget* parent)
    : CTimePane(parent, g_nVZoomPhr, 1) {
    setObjectName("NotesPane");
    SetEditTool(&m_editTool);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_pRuler = new CTimeRuler;
    m_pRuler->m_bPhraseMarks = true;
    m_pRuler->m_nMeasureWidth = m_nHZoom * kGridUnit;
    // 480 ticks per measure holds until UpdateScrollSizes copies the real values from the
    // document.
    m_pRuler->m_dPixelsPerTick = m_pRuler->m_nMeasureWidth / 480.0;
    // Ruler presses go through HeaderPress, which moves them above the pane's y of 0.
    m_pRuler->pressed = [this](QPoint p, Qt::KeyboardModifiers m) { HeaderPress(p, m); };
    SetHeader(m_pRuler);
    m_bar.Setup(this, true, ID_NOTES_ZOOM, ID_NOTES_VZOOM_OUT, ID_NOTES_VZOOM_IN);
    m_bar.SetPost([this](int id) { PostCommand(id); });
}

TimeAxis CPhrView::Axis() const {
    // Without a document, 480 ticks per measure and zero measures are used.
    const long tpm = m_pDoc ? m_pDoc->m_nTicksPerMeasure : 480;
    return {m_nHZoom * kGridUnit, tpm, SongShown() ? m_pDoc->m_nMeasures : 0};
}

void CPhrView::UpdateScrollSizes() {
    long width = 0;
    if (SongShown() && m_pDoc->m_nMeasures > 0) {
        m_nMaxHZoom = qv::MaxHZoom(m_pDoc->m_nMeasures, g_nMaxExtent);
        // The zoom is capped at the maximum for the measure count before the axis is built.
        m_nHZoom = std::min(m_nHZoom, m_nMaxHZoom);
        const TimeAxis a = Axis();
        m_pRuler->m_nMeasures = a.measures;
        m_pRuler->m_nMeasureWidth = a.measureWidth;
        m_pRuler->m_nTicksPerMeasure = a.Tpm();
        m_pRuler->m_dPixelsPerTick = a.PixelsPerTick();
        m_pRuler->m_nPosition = int(m_pDoc->m_nSongPtr);
        m_pRuler->m_nBeats = int(m_pDoc->m_song.GetInfo(kInfoNumerator));
        width = a.Width();
    } else {
        // With no song or no measures the width is 0, while the height stays the height of the
        // keys.
        m_pRuler->m_nMeasures = 0;
    }
    SetScrollSizes(width, Keys().Height());
}

void CPhrView::InitialUpdate() {
    // Any running tool drag or band is dropped before the sizes and position reset.
    if (m_pEditTool) m_pEditTool->Cancel(*this);
    if (m_band.Tracking()) m_band.Cancel();
    // The first update starts at the vertical position saved at the last shut-down.
    int x = m_bInitialised ? ScrollX() : 0;
    int y = m_bInitialised ? ScrollY() : std::max(0, g_nScrollPhr);
    m_pRuler->m_pDoc = m_pDoc;
    m_pRuler->m_nTrack = m_nTrack;
    UpdateScrollSizes();
    m_bInitialised = true;
    // A newly loaded song starts at the left edge, keeping the vertical position.
    if (m_bSongLoaded) {
        m_bSongLoaded = false;
        x = 0;
    }
    // With a document, the scroll goes through ScrollTimePanes; otherwise the pane scrolls itself.
    if (m_pDoc)
        m_pDoc->ScrollTimePanes(x, y, 1);
    else
        CPaneView::ScrollToPos(x, y);
    InvalidateAll();
}

void CPhrView::InvalidateAll() {
    viewport()->update();
    m_pRuler->update();
}

void CPhrView::InvalidateRange(int from, int to) {
    UpdateScrollSizes();
    // A start of 0 repaints the whole pane and ruler.
    if (from == 0) {
        InvalidateAll();
        return;
    }
    const auto [x1, end] = RepaintTicks(from, to);
    // The phrase flags reach 10 pixels right of their tick.
    m_pRuler->UpdatePaneX(x1, end + 13);
}

void CPhrView::SetPlayPosition(int tick, int scrollMode) {
    // When the ruler reports false, nothing else is repainted or scrolled.
    if (!m_pRuler->SetPlayPosition(tick)) return;
    // The strips at the old and the new pointer are both repainted.
    if (m_pDoc) UpdatePaneRect(PointerStrip(m_pDoc->m_nSongPtr));
    UpdatePaneRect(PointerStrip(tick));
    EnsureVisible(tick, scrollMode);
    Changed();
}

void CPhrView::UpdateSelection(int from, int to) {
    RepaintSelection(from, to);
    Changed();
}

void CPhrView::SetCurrentTrack(int track) {
    CTimePane::SetCurrentTrack(track);
    m_pRuler->m_nTrack = track;
}

void CPhrView::GetCenter(long* tick, int* row) const {
    *tick = Axis().Tick(ScrollX() + viewport()->width() / 2);
    *row = (ScrollY() + (viewport()->height() + kHeaderHeight) / 2) / m_nVZoom;
}

void CPhrView::CenterOn(long tick, int row) {
    const long clientH = viewport()->height() + kHeaderHeight;
    const long x = CenterScroll(Axis().X(tick), viewport()->width(), ContentWidth());
    // CenterOn uses the same half-height, so centering on a row and reading it back agree.
    const long y = ClampScroll(long(m_nVZoom) * row - clientH / 2, viewport()->height(), ContentHeight());
    ScrollToPos(int(x), int(y));
    // The ruler is set explicitly to match the new horizontal scroll.
    m_pRuler->SetScrollX(ScrollX());
}

long CPhrView::SnapToGrid(long tick) const {
    if (!SongShown()) return 0;
    const CQV130Doc& d = *m_pDoc;
    if (m_nTrack != -1) {
        LockedTrack track(m_pDoc->m_song, m_nTrack);
        // Snapping uses the current track's records when the track can be locked, and none
        // otherwise.
        if (track)
            return SnapToNotesGrid(tick, g_nGrid2, d.m_nTicksPerMeasure, d.m_nDivision, d.SongEnd(), track.Records(),
                                   track.Count());
    }
    return SnapToNotesGrid(tick, g_nGrid2, d.m_nTicksPerMeasure, d.m_nDivision, d.SongEnd(), nullptr, 0);
}

NoteHit CPhrView::HitTest(QPoint point) const {
    return NotesHitTest(Axis(), Keys(), point.x() + ScrollX(), point.y() + ScrollY());
}

void CPhrView::scrollContentsBy(int dx, int dy) {
    CTimePane::scrollContentsBy(dx, dy);
    // Saved at shut-down as the next start's vertical position.
    if (dy && m_bInitialised) g_nScrollPhr = ScrollY();
}

void CPhrView::resizeEvent(QResizeEvent* e) {
    CTimePane::resizeEvent(e);
    m_bar.RecalcLayout();
}

void CPhrView::DrawContent(QPainter& p, const QRect& clip) {
    if (!SongShown()) return;
    const int h = Keys().Height();
    // A clip lying wholly below the keys area draws nothing.
    if (clip.top() > h) return;
    const TimeAxis a = Axis();
    const int left = clip.left();
    const int right = int(std::min(long(clip.right()), a.Width()));
    if (left > right) return;
    const MeasureRange m = VisibleMeasures(left, right, a.measureWidth, a.measures);
    DrawGrid(p, clip, left, right, m);
    DrawNotes(p, clip, m);
}

void CPhrView::DrawGrid(QPainter& p, const QRect& clip, int left, int right, const MeasureRange& m) {
    const ColorObjects& c = PaneColors();
    const int v = m_nVZoom, h = Keys().Height();
    p.setPen(c.txtNormPen);
    p.drawLine(left, h, right, h);
    // Every key gets a line only when rows are at least 5 pixels high and the grid color differs
    // from the background; otherwise only k = 11, 23, 35 and so on, one per octave.
    const bool allKeys = v >= 5 && g_Colors[kClrGrid1] != g_Colors[kClrWndNorm];
    for (int k = allKeys ? 1 : 11; k < kKeys; k += allKeys ? 1 : 12) {
        const int y = h - k * v;
        if (y < clip.top() || y > clip.bottom()) continue;
        // Each k with k % 12 == 11 gets the stronger grid pen.
        p.setPen(k % 12 == 11 ? c.gridPen : c.grid1Pen);
        p.drawLine(left, y, right, y);
    }
    if (m.Empty()) return;
    const int w = m_nHZoom * kGridUnit;
    const int beats = m_pRuler->m_nBeats;
    const int top = std::max(0, clip.top());
    for (int i = m.first; i <= m.last; ++i) {
        const int x = i * w;
        // The measure line at x 0 is skipped.
        if (x) {
            p.setPen(c.txtNormPen);
            p.drawLine(x, top, x, h);
        }
        // Beat lines go inside each measure before the last one; with 4 beats and 80-pixel
        // measures they fall at 20, 40 and 60.
        if (i < m.last && beats > 1) {
            p.setPen(c.gridPen);
            for (int j = 1; j < beats; ++j) p.drawLine(x + w * j / beats, top, x + w * j / beats, h);
        }
    }
}

void CPhrView::DrawNotes(QPainter& p, const QRect& clip, const MeasureRange& m) {
    if (m_nTrack == -1 || m.Empty()) return;
    LockedTrack track(m_pDoc->m_song, m_nTrack);
    if (!track) return;
    const ColorObjects& c = PaneColors();
    const TimeAxis a = Axis();
    const int v = m_nVZoom, h = Keys().Height();
    // Only events starting before the first tick of the last visible measure are drawn.
    const long s = a.Tpm() * m.first, e = a.Tpm() * m.last;
    const EventRecord* r = track.Records();
    const uint32_t first = FirstVisibleEvent(r, track.Count(), s);
    uint32_t stop = first;
    // stop ends one past the last scanned event, so the marker pass covers the same events.
    for (uint32_t i = first; i < track.Count() && long(r[i].Time()) < e; ++i, stop = i) {
        if (!r[i].IsNote()) continue;
        const int top = h - r[i].Key() * v;
        if (top > clip.bottom() || top + v < clip.top()) continue;
        const int x1 = int(a.X(r[i].Time())), x2 = int(a.X(r[i].EndTime())) + 1;
        // Notes ending left of the clip are skipped.
        if (x2 < clip.left()) continue;
        const QRect box(x1, top, x2 - x1, v);
        p.fillRect(box, c.noteBrush);
        p.setPen(c.noteBorderPen);
        p.drawRect(box.adjusted(0, 0, -1, -1));
        // The highlight and shadow bevel is drawn only on boxes more than 4 pixels wide and high.
        if (v > 4 && x2 - x1 > 4) {
            const int l = x1 + 1, rr = x2 - 2, t = top + 1, b = top + v - 2;
            p.setPen(c.noteHighlightPen);
            p.drawLine(l, b, l, t);
            p.drawLine(l, t, rr, t);
            p.setPen(c.noteShadowPen);
            p.drawLine(rr, t, rr, b);
            p.drawLine(rr, b, l, b);
        }
    }
    for (uint32_t i = first; i < stop; ++i) {
        if (!r[i].IsMarker()) continue;
        const int x = int(a.X(r[i].Time()));
        // End markers use the dotted pen, other markers the solid one.
        p.setPen(r[i].MarkerIsEnd() ? c.phraseDottedPen : c.phrasePen);
        p.drawLine(x, 0, x, h);
    }
}

void CPhrView::DrawOverlay(QPainter& p, const QRect& clip) {
    DrawMarks(p, true, m_pRuler->m_nPosition);
    CTimePane::DrawOverlay(p, clip);
}

void CPhrView::OnLButtonDown(QPoint point, Qt::KeyboardModifiers mods, bool fromRuler) {
    // The selection is bounded by the ruler's total width, measure width times measures.
    SelectPress(point, mods, fromRuler, long(m_pRuler->m_nMeasureWidth) * m_pRuler->m_nMeasures);
}

void CPhrView::OnRButtonDown(QPoint) {
    PopupTimeMenu({{ID_SNAP_GRID_PANES, tr("Snap to Grid...")}, {ID_NOTES_ZOOM, tr("Zoom...")}});
}

}  // namespace qv
