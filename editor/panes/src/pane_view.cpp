/*
 * Base scroll area for the editing panes. Content coordinates are viewport coordinates plus the
 * scroll position. paintEvent translates the painter so that DrawContent and DrawOverlay draw in
 * content coordinates, one repaint rectangle at a time. Mouse events go first to an active edit
 * tool; when it returns false they go to the virtual OnLButtonDown and related handlers, whose
 * base versions run a rubber-band selection in m_band that scrolls horizontally as it is dragged.
 * Keys become commands posted to the main window, and with m_bFocusMark set, a frame along the
 * viewport edges shows focus.
 */
#include "editor/panes/pane_view.h"

#include <cstdlib>

#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include "document/doc.h"
#include "editor/panes/pane_edit_tool.h"
#include "ui/command_ids.h"
#include "ui/help_map.h"

namespace qv {

CPaneView::CPaneView(QWidget* parent) : QAbstractScrollArea(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setFrameShape(QFrame::NoFrame);
    viewport()->setAutoFillBackground(false);
    // The viewport is not auto-filled: paintEvent fills every repaint rectangle with Background
    // itself.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    // Tracking delivers moves with no button held, which the tools use for the status text.
    viewport()->setMouseTracking(true);
    setMinimumSize(0, 0);
    setProperty("helpId", kHelpPanes);
}

CPaneView::~CPaneView() = default;

int CPaneView::ScrollX() const { return horizontalScrollBar()->value(); }
int CPaneView::ScrollY() const { return verticalScrollBar()->value(); }

void CPaneView::GetScrollPosition(int* x, int* y) const {
    *x = ScrollX();
    *y = ScrollY();
}

void CPaneView::ScrollBy(int dx, int dy, bool doScroll) {
    if (!doScroll) return;
    if (dx) horizontalScrollBar()->setValue(ScrollX() + dx);
    if (dy) verticalScrollBar()->setValue(ScrollY() + dy);
}

void CPaneView::ScrollToPos(int x, int y) {
    horizontalScrollBar()->setValue(x);
    verticalScrollBar()->setValue(y);
}

// Negative sizes count as 0.
void CPaneView::SetScrollSizes(long width, long height) {
    m_nContentWidth = std::max(0L, width);
    m_nContentHeight = std::max(0L, height);
    UpdateScrollBars();
}

void CPaneView::UpdateScrollBars() {
    const QSize vp = viewport()->size();
    QScrollBar* h = horizontalScrollBar();
    QScrollBar* v = verticalScrollBar();
    // The range is the content size minus the viewport: content 2000 with a 500 viewport gives
    // 0..1500, and smaller content gives 0..0.
    h->setRange(0, int(std::max(0L, m_nContentWidth - vp.width())));
    h->setPageStep(std::max(1, vp.width()));
    h->setSingleStep(20);
    v->setRange(0, int(std::max(0L, m_nContentHeight - vp.height())));
    v->setPageStep(std::max(1, vp.height()));
    // The vertical step is a tenth of the viewport height, at least 1.
    v->setSingleStep(std::max(1, vp.height() / 10));
}

void CPaneView::resizeEvent(QResizeEvent* e) {
    QAbstractScrollArea::resizeEvent(e);
    UpdateScrollBars();
}

void CPaneView::UpdatePaneRect(const QRect& pane) {
    // Takes a rectangle in content coordinates and repaints it at its viewport place.
    viewport()->update(pane.translated(-ScrollX(), -ScrollY()));
}

void CPaneView::UpdateNow() { viewport()->repaint(); }

void CPaneView::PostCommand(int id) {
    if (m_pMainWindow) m_pMainWindow->PostCommand(id);
}

QColor CPaneView::Background() const { return palette().color(QPalette::Base); }

void CPaneView::paintEvent(QPaintEvent* e) {
    QPainter p(viewport());
    p.translate(-ScrollX(), -ScrollY());
    // Each rectangle alone: the two strips a moved mark leaves and enters, not all between them.
    for (const QRect& r : e->region()) {
        // The region is in viewport coordinates; the clip is moved into the painter's translated
        // coordinates.
        const QRect clip = r.translated(ScrollX(), ScrollY());
        p.save();
        p.setClipRect(clip);
        // The background is filled before the content because the viewport paints opaquely with no
        // auto-fill.
        p.fillRect(clip, Background());
        DrawContent(p, clip);
        DrawOverlay(p, clip);
        p.restore();
    }
    if (m_bFocusMark && hasFocus()) {
        // The pane that takes the keys says so with a frame along its edges.
        QPainter f(viewport());
        // Limits the frame to the region being repainted.
        f.setClipRegion(e->region());
        const QRect r = viewport()->rect();
        const QColor mark = palette().color(QPalette::Highlight);
        for (const QRect& edge : FocusEdges(r)) f.fillRect(edge, mark);
    }
}

std::array<QRect, 4> CPaneView::FocusEdges(const QRect& r) {
    constexpr int w = kFocusMarkWidth;
    // The top, bottom, left and right strips lie inside the rectangle, each kFocusMarkWidth thick.
    return {QRect(r.left(), r.top(), r.width(), w), QRect(r.left(), r.bottom() + 1 - w, r.width(), w),
            QRect(r.left(), r.top(), w, r.height()), QRect(r.right() + 1 - w, r.top(), w, r.height())};
}

void CPaneView::UpdateFocusMark() {
    if (!m_bFocusMark) return;
    // Repaints the edges so the frame appears or disappears with focus.
    for (const QRect& edge : FocusEdges(viewport()->rect())) viewport()->update(edge);
}

void CPaneView::focusInEvent(QFocusEvent* e) {
    QAbstractScrollArea::focusInEvent(e);
    UpdateFocusMark();
}

void CPaneView::focusOutEvent(QFocusEvent* e) {
    QAbstractScrollArea::focusOutEvent(e);
    UpdateFocusMark();
}

void CPaneView::DrawOverlay(QPainter& p, const QRect& clip) {
    if (m_pEditTool) m_pEditTool->DrawOverlay(*this, p, clip);
    if (!m_band.Visible()) return;
    const BandRect b = m_band.Rect();
    // Band corners are in scroll coordinates, which are this painter's coordinates.
    DrawTrackerRect(p, QRect(QPoint(int(b.left), int(b.top)), QPoint(int(b.right) - 1, int(b.bottom) - 1)));
}

void CPaneView::scrollContentsBy(int dx, int dy) {
    viewport()->scroll(dx, dy);
    // The frame stays on the edges: what scrolled of it is painted over.
    if (m_bFocusMark && hasFocus()) {
        const QRect r = viewport()->rect();
        // Each strip covers the scroll distance plus two frame widths; with dx 10 and a width of 2
        // the side strips are 14 pixels.
        const int ax = std::abs(dx) + 2 * kFocusMarkWidth, ay = std::abs(dy) + 2 * kFocusMarkWidth;
        for (const QRect& strip : {QRect(0, 0, ax, r.height()), QRect(r.width() - ax, 0, ax, r.height()),
                                   QRect(0, 0, r.width(), ay), QRect(0, r.height() - ay, r.width(), ay)})
            viewport()->update(strip);
    }
}

void CPaneView::keyPressEvent(QKeyEvent* e) {
    const bool ctrl = e->modifiers() & Qt::ControlModifier;
    int id = 0;
    switch (e->key()) {
        // Space toggles between play and stop according to the document's state; the other keys
        // map to fixed commands, and unmapped keys go to the scroll area.
        case Qt::Key_Space: id = m_pDoc && m_pDoc->m_bPlaying ? ID_STOP : ID_PLAY; break;
        case Qt::Key_Left: id = ctrl ? ID_PREV_PHRASE : ID_PREV_NOTE; break;
        case Qt::Key_Right: id = ctrl ? ID_NEXT_PHRASE : ID_NEXT_NOTE; break;
        case Qt::Key_Insert: id = ID_PHRASE_BEGIN; break;
        case Qt::Key_Comma: case Qt::Key_Less: id = ID_REWIND; break;
        case Qt::Key_Period: case Qt::Key_Greater: id = ID_FAST_FORWARD; break;
        case Qt::Key_Backslash: case Qt::Key_Bar: id = ID_PHRASE_END; break;
        default: QAbstractScrollArea::keyPressEvent(e); return;
    }
    PostCommand(id);
    e->accept();
}

void CPaneView::mousePressEvent(QMouseEvent* e) {
    const QPoint pt = e->position().toPoint();
    if (e->button() == Qt::LeftButton) {
        // The tool sees the press first, and a true result consumes it.
        if (ToolActive() && m_pEditTool->Press(*this, pt, e->modifiers())) return;
        OnLButtonDown(pt, e->modifiers(), false);
    } else if (e->button() == Qt::RightButton) {
        if (ToolActive() && m_pEditTool->ContextPress(*this, pt)) return;
        OnRButtonDown(pt);
    }
}

void CPaneView::mouseMoveEvent(QMouseEvent* e) {
    const QPoint pt = e->position().toPoint();
    if (ToolActive() && m_pEditTool->Move(*this, pt, e->buttons())) return;
    OnMouseMove(pt, e->buttons());
}

void CPaneView::mouseReleaseEvent(QMouseEvent* e) {
    // Only left releases are handled; right releases are ignored.
    if (e->button() != Qt::LeftButton) return;
    const QPoint pt = e->position().toPoint();
    if (ToolActive() && m_pEditTool->Release(*this, pt)) return;
    OnLButtonUp(pt);
}

void CPaneView::OnLButtonDown(QPoint point, Qt::KeyboardModifiers, bool fromRuler) {
    // Header presses never start a band; BandStart also rejects negative coordinates.
    if (!fromRuler) BandStart(point);
}

void CPaneView::OnMouseMove(QPoint point, Qt::MouseButtons buttons) {
    // The band follows only while the left button is held.
    if (m_band.Tracking() && (buttons & Qt::LeftButton)) BandFollow(point);
}

void CPaneView::OnLButtonUp(QPoint) {
    if (m_band.Tracking()) BandFinish();
}

void CPaneView::OnRButtonDown(QPoint) {}

void CPaneView::BandStart(QPoint point) {
    // A press in the scrolled area only: a press forwarded from the header starts nothing.
    if (point.y() < 0 || point.x() < 0) return;
    m_band.Start(point.x() + ScrollX(), point.y() + ScrollY());
}

void CPaneView::BandFollow(QPoint point) {
    // The old rectangle is repainted before the corner moves and the new one after.
    UpdateBandRect();
    const RubberBand::Step s =
        RubberBand::Follow(point.x(), point.y(), ScrollX(), ScrollY(), viewport()->width(), viewport()->height());
    // Only a horizontal scroll comes from Follow; the vertical position stays.
    if (s.scrollX != ScrollX()) ScrollToPos(int(s.scrollX), ScrollY());
    // The pane may not scroll as far as asked (its ends): the corner follows the real position.
    m_band.MoveTo(ScrollX() + s.heldX, ScrollY() + s.heldY);
    UpdateBandRect();
    // When Follow asks, the cursor goes back to the held point in the viewport.
    if (s.putBack) PutCursor(QPoint(s.heldX, s.heldY));
}

void CPaneView::BandFinish() {
    UpdateBandRect();
    m_band.Finish();
}

void CPaneView::BandReset(long x, long y) {
    UpdateBandRect();
    m_band.Reset(x, y);
}

void CPaneView::UpdateBandRect() {
    if (!m_band.Visible()) return;
    const BandRect b = m_band.Rect();
    // Grown by a pixel so the dotted edges are repainted too.
    UpdatePaneRect(QRect(QPoint(int(b.left), int(b.top)), QPoint(int(b.right), int(b.bottom))).adjusted(-1, -1, 1, 1));
}

void CPaneView::PutCursor(QPoint point) { QCursor::setPos(viewport()->mapToGlobal(point)); }

void LinkHorizontalScroll(CPaneView* a, CPaneView* b) {
    // The equality test stops the two connections from setting each other back and forth.
    QObject::connect(a->horizontalScrollBar(), &QScrollBar::valueChanged, b, [b](int x) {
        if (b->horizontalScrollBar()->value() != x) b->horizontalScrollBar()->setValue(x);
    });
    QObject::connect(b->horizontalScrollBar(), &QScrollBar::valueChanged, a, [a](int x) {
        if (a->horizontalScrollBar()->value() != x) a->horizontalScrollBar()->setValue(x);
    });
}

void InvertRect(QPainter& p, const QRect& r) {
    if (r.isEmpty()) return;
    p.save();
    // The inverting raster operation means drawing the same rectangle twice restores the pixels.
    p.setCompositionMode(QPainter::RasterOp_NotDestination);
    p.fillRect(r, Qt::black);
    p.restore();
}

void DrawTrackerRect(QPainter& p, const QRect& r) {
    p.save();
    p.setCompositionMode(QPainter::RasterOp_NotDestination);
    p.setBrush(Qt::NoBrush);
    // A rectangle under 2 pixels high is drawn as one solid line, a taller one as a dotted
    // outline.
    if (r.height() < 2) {
        p.setPen(QPen(Qt::black, 1));
        p.drawLine(r.left(), r.top(), r.right(), r.top());
    } else {
        p.setPen(QPen(Qt::black, 1, Qt::DotLine));
        p.drawRect(r.adjusted(0, 0, -1, -1));
    }
    p.restore();
}

}  // namespace qv
