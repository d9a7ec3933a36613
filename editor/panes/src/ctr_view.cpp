/*
 * Draws the controllers pane: one lane of LaneHeight pixels over the song's measures, with bar,
 * beat and level grid lines. Over these it draws the conductor track's tempo and the current
 * track's phrase markers, wheel, pan, modulation, expression and velocity values as vertical bars,
 * each lane only when its bit is set in g_nCtrls2. CTimePane supplies the zoom, track, edit mode,
 * Select tool and marks. This pane adds the value scale, its scroll-bar buttons and the vertical
 * scroll kept in g_nScrollCtr. InitialUpdate sizes the scroll range and cancels any edit or band
 * in progress.
 */
#include "editor/panes/ctr_view.h"

#include <QPainter>
#include <climits>
#include <QScrollBar>

#include "document/doc.h"
#include "editor/panes/pane_colors.h"
#include "editor/panes/pane_edit_tool.h"
#include "editor/panes/pane_menu.h"
#include "songmodel/locked_track.h"
#include "songmodel/wheel_codec.h"
#include "ui/command_ids.h"
#include "ui/snap_grid.h"

namespace qv {

namespace {
// The bars of one lane that share a pixel column cover each other: only the longest up and the
// longest down from the base are drawn, so a zoomed-out song costs its columns, not its events.
class ColumnBars {
public:
    // Consecutive Add calls with the same x merge into one column, and a new x or the destructor
    // draws the finished column. So calls must come column by column, and the pen must stay set
    // until the object is gone.
    ColumnBars(QPainter& p, int base) : m_p(p), m_base(base) {}
    ~ColumnBars() { Flush(); }
    void Add(int x, int y) {
        if (x != m_x) Flush();
        m_x = x;
        m_up = std::min(m_up, y);
        m_down = std::max(m_down, y);
    }

private:
    void Flush() {
        if (m_x == kNone) return;
        // Smaller y is higher: m_up is the topmost value and m_down the lowest, each drawn as a
        // line from the base. A column whose values all sit on the base gets a single point.
        if (m_up < m_base) m_p.drawLine(m_x, m_base, m_x, m_up);
        if (m_down > m_base) m_p.drawLine(m_x, m_base, m_x, m_down);
        if (m_up >= m_base && m_down <= m_base) m_p.drawPoint(m_x, m_base);
        m_x = kNone;
        m_up = m_down = m_base;
    }
    static constexpr int kNone = INT_MIN;
    QPainter& m_p;
    int m_base;
    int m_x = kNone;
    int m_up = m_base, m_down = m_base;
};
}  // namespace

// Both scroll bars stay on so their buttons always have a place; the horizontal bar gets four
// buttons and the vertical bar three. The starting scale is the velocity lane's.
CCtrView::CCtrView(QWidget* parent)
    : CTimePane(parent, g_nVZoomCtr, 0) {
    setObjectName("ControllersPane");
    SetEditTool(&m_editTool);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_horzBar.Setup(this, false, ID_VIEW_SELECT_CONTROLLERS, ID_SNAP_GRID_PANES, ID_HZOOM_OUT, ID_HZOOM_IN);
    m_vertBar.Setup(this, true, ID_CONTROLLERS_ZOOM, ID_CTRL_VZOOM_OUT, ID_CTRL_VZOOM_IN);
    for (CButtonScrollBar* bar : {&m_horzBar, &m_vertBar}) bar->SetPost([this](int id) { PostCommand(id); });
    m_scale = LaneScaleOf(kLaneVelocity, LaneHeight());
}

TimeAxis CCtrView::Axis() const {
    // Before the first update the scale is that of a 480-tick measure, never 0.
    const long tpm = m_pDoc && m_pDoc->m_nTicksPerMeasure > 0 ? m_pDoc->m_nTicksPerMeasure : 480;
    // With no song shown the axis has 0 measures and so 0 width.
    return {m_nHZoom * kGridUnit, tpm, SongShown() ? m_pDoc->m_nMeasures : 0};
}

// The horizontal zoom is capped so that the song's width fits in g_nMaxExtent, and the current
// level drops to that cap. Without a song the width is 0, while the height stays LaneHeight.
void CCtrView::UpdateScrollSizes() {
    long width = 0;
    if (SongShown() && m_pDoc->m_nMeasures > 0) {
        m_nMaxHZoom = qv::MaxHZoom(m_pDoc->m_nMeasures, g_nMaxExtent);
        m_nHZoom = std::min(m_nHZoom, m_nMaxHZoom);
        m_nBeats = int(m_pDoc->m_song.GetInfo(kInfoNumerator));
        width = Axis().Width();
    }
    SetScrollSizes(width, LaneHeight());
}

void CCtrView::InitialUpdate() {
    if (m_pEditTool) m_pEditTool->Cancel(*this);
    if (m_band.Tracking()) m_band.Cancel();
    // The first update takes the saved g_nScrollCtr (a negative value becomes 0), and later
    // updates keep the current scroll. m_bInitialised is set only after the scroll sizes are
    // applied, so scrollContentsBy cannot overwrite the saved value during that step.
    const int y = m_bInitialised ? ScrollY() : std::max(0, g_nScrollCtr);
    m_nPosition = m_pDoc ? int(m_pDoc->m_nSongPtr) : 0;
    UpdateScrollSizes();
    m_bInitialised = true;
    // Bypasses CTimePane's ScrollToPos, which scrolls the notes and controllers panes together.
    CPaneView::ScrollToPos(ScrollX(), y);
    SetValueRange();
    InvalidateAll();
}

// from 0 repaints the whole pane; otherwise only the tick columns from..to are repainted, with to
// -1 meaning the song's end. The scroll size and value scale are refreshed either way.
void CCtrView::InvalidateRange(int from, int to) {
    UpdateScrollSizes();
    if (from == 0) {
        InvalidateAll();
    } else {
        RepaintTicks(from, to);
    }
    SetValueRange();
}

// The strips are repainted only when the tick maps to another pixel, but the position and the
// scroll check always take the new tick.
void CCtrView::SetPlayPosition(int tick, int scrollMode) {
    if (Axis().X(tick) != Axis().X(m_nPosition)) {
        UpdatePaneRect(PointerStrip(m_nPosition));
        UpdatePaneRect(PointerStrip(tick));
    }
    m_nPosition = tick;
    EnsureVisible(tick, scrollMode);
}

void CCtrView::UpdateSelection(int from, int to) {
    // The selection is drawn here only when g_bInvertCtrls is set, which is the flag DrawOverlay
    // passes to DrawMarks.
    if (g_bInvertCtrls) RepaintSelection(from, to);
}

void CCtrView::SetEditMode(int mode) {
    CTimePane::SetEditMode(mode);
    SetValueRange();
}

// In the Select tool, or when g_nCtrls2 shows more than one lane, the scale stays as it was.
void CCtrView::SetValueRange() {
    if (m_nEditMode == kSelectTool) return;
    if (IsSingleLane(g_nCtrls2)) m_scale = LaneScaleOf(g_nCtrls2, LaneHeight());
}

// The row is the center's y divided by the vertical zoom; CenterOn turns a tick and row back into
// a scroll position.
void CCtrView::GetCenter(long* tick, int* row) const {
    *tick = Axis().Tick(ScrollX() + viewport()->width() / 2);
    *row = (ScrollY() + viewport()->height() / 2) / m_nVZoom;
}

void CCtrView::CenterOn(long tick, int row) {
    const long x = CenterScroll(Axis().X(tick), viewport()->width(), ContentWidth());
    const long y = CenterScroll(long(m_nVZoom) * row, viewport()->height(), ContentHeight());
    ScrollToPos(int(x), int(y));
}

// Uses this pane's grid g_nGrid2; with no song shown, every tick snaps to 0.
long CCtrView::SnapToGrid(long tick) const {
    if (!SongShown()) return 0;
    return qv::SnapToGrid(tick, g_nGrid2, m_pDoc->m_nTicksPerMeasure, m_pDoc->m_nDivision, m_pDoc->SongEnd());
}

CtrlHit CCtrView::HitTest(QPoint point) const {
    return CtrlHitTest(Axis(), m_scale, LaneHeight(), point.x() + ScrollX(), point.y() + ScrollY());
}

void CCtrView::scrollContentsBy(int dx, int dy) {
    CTimePane::scrollContentsBy(dx, dy);
    // Only vertical scrolls after the first update are stored in g_nScrollCtr, which InitialUpdate
    // reads on a first update.
    if (dy && m_bInitialised) g_nScrollCtr = ScrollY();
}

void CCtrView::resizeEvent(QResizeEvent* e) {
    CTimePane::resizeEvent(e);
    m_horzBar.RecalcLayout();
    m_vertBar.RecalcLayout();
}

// Nothing is drawn below the lane or right of the song's end. The lines at the bottom and the
// middle use the text pen, and those at one and three quarters use the grid pen.
void CCtrView::DrawContent(QPainter& p, const QRect& clip) {
    if (!SongShown()) return;
    const int h = LaneHeight();
    if (clip.top() > h) return;
    const TimeAxis a = Axis();
    const int right = int(std::min(long(clip.right()), a.Width()));
    if (clip.left() > right) return;
    const ColorObjects& c = PaneColors();
    p.setPen(c.txtNormPen);
    p.drawLine(clip.left(), h, right, h);
    p.drawLine(clip.left(), h / 2, right, h / 2);
    p.setPen(c.gridPen);
    p.drawLine(clip.left(), h / 4, right, h / 4);
    p.drawLine(clip.left(), 3 * h / 4, right, 3 * h / 4);
    const MeasureRange m = VisibleMeasures(clip.left(), right, a.measureWidth, a.measures);
    if (m.Empty()) return;
    const int w = a.measureWidth, top = std::max(0, clip.top());
    // m.last is the boundary after the last visible measure, so it gets a bar line but no beats,
    // and x 0 gets no line. E.g. with 4 beats and w 96, the beat lines fall at x + 24, 48 and 72.
    for (int i = m.first; i <= m.last; ++i) {
        const int x = i * w;
        if (x) {
            p.setPen(c.txtNormPen);
            p.drawLine(x, top, x, h);
        }
        if (i < m.last && m_nBeats > 1) {
            p.setPen(c.gridPen);
            for (int b = 1; b < m_nBeats; ++b) p.drawLine(x + w * b / m_nBeats, top, x + w * b / m_nBeats, h);
        }
    }
    // s and e are the ticks of the first and last visible boundaries, so events at or past e are
    // left out.
    const long s = a.Tpm() * m.first, e = a.Tpm() * m.last;
    if (g_nCtrls2 & kLaneTempo) DrawTempo(p, s, e);
    DrawTrackLanes(p, s, e);
}

// The conductor track is opened as track -1, and tempo bars rise from the lane's bottom.
void CCtrView::DrawTempo(QPainter& p, long s, long e) {
    LockedTrack conductor(m_pDoc->m_song, -1);
    if (!conductor) return;
    const EventRecord* r = conductor.Records();
    const TimeAxis a = Axis();
    const int h = LaneHeight();
    p.setPen(PaneColors().tempoPen);
    ColumnBars bars(p, h);
    for (uint32_t i = FirstVisibleEvent(r, conductor.Count(), s); i < conductor.Count() && long(r[i].Time()) < e; ++i)
        if (r[i].IsTempo()) bars.Add(int(a.X(r[i].Time())), LaneValueY(kLaneTempo, r[i].Bpm(), h));
}

// The visible events [first, stop) are found once and walked for each lane. Markers come first so
// the value bars cover them, and each lane's ColumnBars closes at the end of its block, before the
// next pen is set.
void CCtrView::DrawTrackLanes(QPainter& p, long s, long e) {
    if (m_nTrack == -1) return;
    LockedTrack track(m_pDoc->m_song, m_nTrack);
    if (!track) return;
    const ColorObjects& c = PaneColors();
    const EventRecord* r = track.Records();
    const TimeAxis a = Axis();
    const int h = LaneHeight();
    const uint32_t first = FirstVisibleEvent(r, track.Count(), s);
    uint32_t stop = first;
    while (stop < track.Count() && long(r[stop].Time()) < e) ++stop;
    auto x = [&](uint32_t i) { return int(a.X(r[i].Time())); };

    for (uint32_t i = first; i < stop; ++i)
        if (r[i].IsMarker()) {
            p.setPen(r[i].MarkerIsEnd() ? c.phraseDottedPen : c.phrasePen);
            p.drawLine(x(i), 0, x(i), h);
        }
    // Wheel bars grow up and down from the middle, using the value DecodeWheel9 gives.
    if (g_nCtrls2 & kLaneWheel) {
        p.setPen(c.wheelPen);
        ColumnBars bars(p, h / 2);
        for (uint32_t i = first; i < stop; ++i)
            if (r[i].IsChannelMessage() && r[i].StatusType() == 0xE0)
                bars.Add(x(i), LaneValueY(kLaneWheel, DecodeWheel9(r[i]), h));
    }
    struct Lane {
        int bit;
        int controller;
        const QPen& pen;
    } lanes[] = {{kLanePanning, 10, c.panPen}, {kLaneModulation, 1, c.modulationPen},
                 {kLaneExpression, Transform().byExprCtrl, c.expressionPen}};
    for (const Lane& lane : lanes) {
        if (!(g_nCtrls2 & lane.bit)) continue;
        p.setPen(lane.pen);
        ColumnBars bars(p, h);
        for (uint32_t i = first; i < stop; ++i)
            if (r[i].IsController(uint8_t(lane.controller))) bars.Add(x(i), LaneValueY(lane.bit, r[i].Data2(), h));
    }
    // Velocity bars are drawn last, and notes before s are skipped.
    if (g_nCtrls2 & kLaneVelocity) {
        p.setPen(c.velocityPen);
        ColumnBars bars(p, h);
        for (uint32_t i = first; i < stop; ++i)
            if (r[i].IsNote() && long(r[i].Time()) >= s) bars.Add(x(i), LaneValueY(kLaneVelocity, r[i].Velocity(), h));
    }
}

void CCtrView::DrawOverlay(QPainter& p, const QRect& clip) {
    DrawMarks(p, g_bInvertCtrls, m_nPosition);
    CTimePane::DrawOverlay(p, clip);
}

void CCtrView::OnLButtonDown(QPoint point, Qt::KeyboardModifiers mods, bool fromRuler) {
    // The song's end on the axis is its pixel width at the current zoom.
    SelectPress(point, mods, fromRuler, Axis().Width());
}

void CCtrView::OnRButtonDown(QPoint) {
    // View All is disabled when every lane is already shown.
    PopupTimeMenu({{ID_VIEW_ALL_CONTROLLERS, tr("View All"), g_nCtrls2 != kAllCtrlLanes},
                   {ID_VIEW_SELECT_CONTROLLERS, tr("Select...")},
                   {ID_SNAP_GRID_PANES, tr("Snap to Grid...")},
                   {ID_CONTROLLERS_ZOOM, tr("Zoom...")}});
}

}  // namespace qv
