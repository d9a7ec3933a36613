/*
 * Turns drags and arrow keys on a thumb into changes of its pad's PadAxes. The thumb edits the
 * axes through MutableAxes with PadDrag or PadKeyPress. A nonzero result goes to CXYPad::Change,
 * which moves the thumb by the pad geometry and emits thumbMoved with the pad index and flags.
 */
#include "modeling/dialogs/xy_pad.h"

#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "ui/controls/shared_drawing.h"

namespace qv {

CXYThumb::CXYThumb(CXYPad* pad) : QWidget(pad), m_pPad(pad) {
    setObjectName("1003");
    setFixedSize(kSize, kSize);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CXYThumb::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const PadAxes& a = m_pPad->Axes();
    const bool padOn = m_pPad->isEnabled();
    const bool xFree = padOn && a.xEnabled, yFree = padOn && a.yEnabled;
    p.fillRect(rect(), palette().color(QPalette::Button));
    p.setRenderHint(QPainter::Antialiasing);
    // Green when both axes can move, yellow for one, grey for none or a disabled pad.
    const QColor face = xFree && yFree ? QColor(75, 215, 75) : xFree || yFree ? QColor(192, 192, 70) : QColor(160, 160, 160);
    p.setPen(QPen(hasFocus() ? Qt::black : QColor(90, 90, 90), hasFocus() ? 2 : 1));
    p.setBrush(face);
    p.drawEllipse(QRectF(2.5, 2.5, kSize - 5, kSize - 5));
    // A bar across each axis that can move.
    p.setPen(QPen(Qt::black, 1));
    if (xFree) p.drawLine(QPointF(6, kSize / 2.0), QPointF(kSize - 6, kSize / 2.0));
    if (yFree) p.drawLine(QPointF(kSize / 2.0, 6), QPointF(kSize / 2.0, kSize - 6));
}

void CXYThumb::BeginDrag() {
    setFocus(Qt::MouseFocusReason);
    // The anchor is the thumb's centre on screen; the cursor is put there so each move measures
    // its offset from that centre.
    m_ptAnchor = mapToGlobal(QPoint(kSize / 2, kSize / 2));
    QCursor::setPos(m_ptAnchor);
    grabMouse();
    m_bDragging = true;
}

void CXYThumb::EndDrag() {
    if (!m_bDragging) return;
    m_bDragging = false;
    releaseMouse();
}

void CXYThumb::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) BeginDrag();
}

void CXYThumb::mouseMoveEvent(QMouseEvent* e) {
    if (!m_bDragging) return;
    // A move without the left button held ends a drag whose release was not seen.
    if (!(e->buttons() & Qt::LeftButton)) {
        EndDrag();
        return;
    }
    // A cursor 7 right and 4 up from the anchor gives d = (7, -4).
    const QPoint d = e->globalPosition().toPoint() - m_ptAnchor;
    const int flags = PadDrag(&m_pPad->MutableAxes(), d.x(), d.y());
    // With no change the anchor stays, so small offsets add up over later moves until PadDrag acts
    // on them.
    if (flags == kPadNone) return;
    m_pPad->Change(flags);
    // Change has moved the thumb, so the new centre is taken and the cursor set back on it.
    m_ptAnchor = mapToGlobal(QPoint(kSize / 2, kSize / 2));
    QCursor::setPos(m_ptAnchor);
}

void CXYThumb::mouseReleaseEvent(QMouseEvent*) { EndDrag(); }

void CXYThumb::keyPressEvent(QKeyEvent* e) {
    int key;
    switch (e->key()) {
        case Qt::Key_Home: key = kPadKeyHome; break;
        case Qt::Key_Left: key = kPadKeyLeft; break;
        case Qt::Key_Right: key = kPadKeyRight; break;
        case Qt::Key_Up: key = kPadKeyUp; break;
        case Qt::Key_Down: key = kPadKeyDown; break;
        default: QWidget::keyPressEvent(e); return;
    }
    if (const int flags = PadKeyPress(&m_pPad->MutableAxes(), key)) m_pPad->Change(flags);
}

CXYPad::CXYPad(int padIndex, QWidget* parent) : QWidget(parent), m_nPadIndex(padIndex), m_thumb(this) {
    setObjectName(padIndex == 0 ? "2104" : "2105");
    setFocusPolicy(Qt::TabFocus);
    // Tab focus on the pad goes to the thumb, which takes the keys.
    setFocusProxy(&m_thumb);
}

void CXYPad::SetAxes(const PadAxes& axes) {
    m_axes = axes;
    // Unlike Change, setting axes from code emits no thumbMoved.
    UpdateThumb();
    m_thumb.update();
    update();
}

void CXYPad::UpdateThumb() {
    int x, y;
    ThumbTopLeft(m_geometry, m_axes, &x, &y);
    m_thumb.move(x, y);
}

void CXYPad::Change(int flags) {
    UpdateThumb();
    emit thumbMoved(m_nPadIndex, flags);
}

void CXYPad::resizeEvent(QResizeEvent*) {
    const QRect r = rect();
    // Right and bottom are passed as left plus width and top plus height, one past the last pixel.
    m_geometry = MakePadGeometry(r.left(), r.top(), r.left() + r.width(), r.top() + r.height());
    UpdateThumb();
}

void CXYPad::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const PadGeometry& g = m_geometry;
    p.fillRect(rect().adjusted(2, 2, -2, -2), palette().color(QPalette::Button));
    // Sunken edge.
    p.setPen(Get3DPen(2));
    p.drawLine(0, 0, width() - 1, 0);
    p.drawLine(0, 0, 0, height() - 1);
    p.setPen(Get3DPen(1));
    p.drawLine(0, height() - 1, width() - 1, height() - 1);
    p.drawLine(width() - 1, 0, width() - 1, height() - 1);
    const QRect field(QPoint(g.fieldLeft, g.fieldTop), QPoint(g.fieldRight - 1, g.fieldBottom - 1));
    if (isEnabled()) {
        p.setPen(Get3DPen(0));
        p.setBrush(QBrush(QColor(120, 150, 120), Qt::Dense6Pattern));
        p.drawRect(field);
    }
    p.setPen(Get3DPen(1));
    p.drawLine(g.cx, g.fieldTop, g.cx, g.fieldBottom);
    p.drawLine(g.fieldLeft, g.cy, g.fieldRight, g.cy);
}

void CXYPad::mousePressEvent(QMouseEvent* e) {
    // A press anywhere on the pad starts a drag from where the thumb is; the thumb does not jump
    // to the press.
    if (e->button() == Qt::LeftButton) m_thumb.BeginDrag();
}

void CXYPad::focusInEvent(QFocusEvent*) { m_thumb.setFocus(); }

}  // namespace qv
