/*
 * Adds a header widget above the pane's viewport. The top viewport margin of kHeaderHeight
 * reserves the strip, and PlaceHeader lays the header over it whenever the pane is resized.
 * Horizontal scrolling is passed on either as a time-ruler scroll or as a QHeaderView offset.
 * Presses in the header reach OnLButtonDown shifted into viewport coordinates, with fromRuler set.
 */
#include "editor/panes/hdr_scroll_view.h"

#include <QHeaderView>

#include "editor/panes/time_ruler.h"
#include "ui/pane_geometry.h"

namespace qv {

CHdrScrollView::CHdrScrollView(QWidget* parent) : CPaneView(parent) { setViewportMargins(0, kHeaderHeight, 0, 0); }

void CHdrScrollView::SetHeader(QWidget* header) {
    m_pHeaderWnd = header;
    if (!header) return;
    header->setParent(this);
    PlaceHeader();
    header->show();
    // Aligns the new header with the current horizontal scroll at once.
    ScrollHeader(ScrollX());
}

void CHdrScrollView::HeaderPress(QPoint headerPoint, Qt::KeyboardModifiers mods) {
    // The y coordinate moves up by the header height, so a header press has a negative y; with a
    // height of 20, header y 5 becomes -15.
    OnLButtonDown(QPoint(headerPoint.x(), headerPoint.y() - kHeaderHeight), mods, true);
}

void CHdrScrollView::PlaceHeader() {
    if (!m_pHeaderWnd) return;
    const QRect vp = viewport()->geometry();
    m_pHeaderWnd->setGeometry(vp.x(), vp.y() - kHeaderHeight, vp.width(), kHeaderHeight);
}

void CHdrScrollView::resizeEvent(QResizeEvent* e) {
    CPaneView::resizeEvent(e);
    PlaceHeader();
}

void CHdrScrollView::scrollContentsBy(int dx, int dy) {
    CPaneView::scrollContentsBy(dx, dy);
    // Only horizontal moves affect the header.
    if (dx) ScrollHeader(ScrollX());
}

void CHdrScrollView::ScrollHeader(int x) {
    if (auto* ruler = qobject_cast<CTimeRuler*>(m_pHeaderWnd))
        ruler->SetScrollX(x);
    else if (auto* header = qobject_cast<QHeaderView*>(m_pHeaderWnd))
        header->setOffset(x);
}

}  // namespace qv
