/*
 * A focusable, draggable slider thumb. It paints a disabled, focused or normal face, taken from
 * that face's pixmap or drawn by default, and turns drags and the Home, Left and Right keys into
 * values. Every change goes through MoveTo, which clamps to the range and emits thumbMoved, then
 * scrollEnded; MoveTo itself never sets m_nPos. During a drag the mouse is grabbed and the pointer
 * is kept on the thumb's centre, so each move's horizontal offset from there is the change.
 */
#include "ui/controls/slider_thumb.h"

#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "ui/control_geometry.h"

namespace qv {

CSliderThumb::CSliderThumb(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(kThumbWidth, kThumbHeight);
}

QPixmap CSliderThumb::DefaultFace(int face) {
    QPixmap pm(kThumbWidth, kThumbHeight);
    pm.fill(QColor(192, 192, 192));
    QPainter p(&pm);
    const QColor body = face == kDisabled ? QColor(200, 200, 200)
                        : face == kFocused ? QColor(120, 160, 230)
                                           : QColor(170, 170, 170);
    p.fillRect(1, 1, kThumbWidth - 2, kThumbHeight - 2, body);
    p.setPen(Qt::white);
    p.drawLine(0, 0, kThumbWidth - 1, 0);
    p.drawLine(0, 0, 0, kThumbHeight - 1);
    p.setPen(QColor(64, 64, 64));
    p.drawLine(0, kThumbHeight - 1, kThumbWidth - 1, kThumbHeight - 1);
    p.drawLine(kThumbWidth - 1, 0, kThumbWidth - 1, kThumbHeight - 1);
    // centre grip
    p.setPen(face == kDisabled ? QColor(150, 150, 150) : QColor(40, 40, 40));
    p.drawLine(kThumbWidth / 2, 3, kThumbWidth / 2, kThumbHeight - 4);
    return pm;
}

int CSliderThumb::CurrentFace() const {
    // The disabled face follows the parent slider's state, not the thumb's own.
    if (parentWidget() && !parentWidget()->isEnabled()) return kDisabled;
    return hasFocus() ? kFocused : kNormal;
}

void CSliderThumb::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const int face = CurrentFace();
    p.drawPixmap(0, 0, m_hBitmaps[face].isNull() ? DefaultFace(face) : m_hBitmaps[face]);
}

void CSliderThumb::focusInEvent(QFocusEvent* e) {
    QWidget::focusInEvent(e);
    update();
}

void CSliderThumb::focusOutEvent(QFocusEvent* e) {
    QWidget::focusOutEvent(e);
    update();
}

QPoint CSliderThumb::AnchorOnScreen() const { return mapToGlobal(QPoint(kThumbWidth / 2, kThumbHeight / 2)); }

void CSliderThumb::BeginDrag() {
    setFocus(Qt::MouseFocusReason);
    m_ptAnchor = AnchorOnScreen();
    QCursor::setPos(m_ptAnchor);
    grabMouse();
    m_bDragging = true;
}

void CSliderThumb::EndDrag() {
    if (!m_bDragging) return;
    releaseMouse();
    m_bDragging = false;
}

void CSliderThumb::MoveTo(int value) {
    value = std::clamp(value, m_nMin, m_nMax);
    // A value that clamps to the current position emits nothing, so dragging past either end stays
    // quiet.
    if (value == m_nPos) return;
    emit thumbMoved(value);  // the slider stores the value and moves the thumb
    // Read after the emit because the receiver may have moved the thumb; putting the pointer back
    // on the new centre keeps a drag from counting the same pixels twice.
    m_ptAnchor = AnchorOnScreen();
    if (m_bDragging) QCursor::setPos(m_ptAnchor);
    emit scrollEnded();
}

void CSliderThumb::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) BeginDrag();
}

void CSliderThumb::mouseMoveEvent(QMouseEvent* e) {
    if (!m_bDragging) return;
    // The left button is no longer down, so the drag ends without moving.
    if (!(e->buttons() & Qt::LeftButton)) {
        EndDrag();
        return;
    }
    // One pixel is one step: position 100 with the pointer 3 px right of the anchor asks for 103.
    // The sum is widened so it cannot overflow int before the clamp.
    const long long moved = static_cast<long long>(m_nPos) + (e->globalPosition().toPoint().x() - m_ptAnchor.x());
    MoveTo(int(std::clamp<long long>(moved, m_nMin, m_nMax)));
}

void CSliderThumb::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) EndDrag();
}

void CSliderThumb::keyPressEvent(QKeyEvent* e) {
    switch (e->key()) {
        case Qt::Key_Home: MoveTo(m_nHome); break;
        case Qt::Key_Left: MoveTo(m_nPos - 1); break;
        case Qt::Key_Right: MoveTo(m_nPos + 1); break;
        // Ignored keys go on to the parent.
        default: e->ignore(); break;
    }
}

}  // namespace qv
