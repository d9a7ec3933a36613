/*
 * Draws a fixed 16 x 24 raised knob with a coloured slot, and turns a left-button press and drag
 * into knobDown and knobDrag signals carrying the screen y; moving the knob is left to whoever
 * handles them.
 */
#include "ui/controls/knob_button.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

#include "ui/controls/shared_drawing.h"

namespace qv {

CKnobButton::CKnobButton(QWidget* parent, int index) : QWidget(parent), m_nIndex(index) {
    setFixedSize(kWidth, kHeight);
    setFocusPolicy(Qt::NoFocus);
}

CKnobButton::~CKnobButton() {
    if (m_bCaptured) releaseMouse();
}

void CKnobButton::SetSlotColor(const QColor& c) {
    m_slot = c;
    update();
}

QColor CKnobButton::SlotColor() const { return isEnabled() ? m_slot : QColor(192, 192, 192); }

void CKnobButton::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    m_bCaptured = true;
    // Grabbing the mouse keeps the drag reporting after the cursor leaves the knob; a release or
    // the destructor lets it go.
    grabMouse();
    emit knobDown(m_nIndex, int(e->globalPosition().y()));
}

void CKnobButton::mouseMoveEvent(QMouseEvent* e) {
    // Moves are reported only while the grab from a left press is held.
    if (m_bCaptured && (e->buttons() & Qt::LeftButton)) emit knobDrag(m_nIndex, int(e->globalPosition().y()));
}

void CKnobButton::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !m_bCaptured) return;
    m_bCaptured = false;
    releaseMouse();
}

void CKnobButton::changeEvent(QEvent* e) {
    // The body and slot colours depend on the enabled state, so a change repaints.
    if (e->type() == QEvent::EnabledChange) update();
    QWidget::changeEvent(e);
}

void CKnobButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The knob body: a raised face, lighter when enabled.
    const QRect body(0, 0, kWidth, kHeight);
    p.fillRect(body.adjusted(1, 1, -1, -1), isEnabled() ? QColor(212, 208, 200) : QColor(180, 180, 180));
    p.setPen(Get3DPen(1));
    p.drawLine(0, kHeight - 1, 0, 0);
    p.drawLine(0, 0, kWidth - 1, 0);
    p.setPen(Get3DPen(0));
    p.drawLine(kWidth - 1, 0, kWidth - 1, kHeight - 1);
    p.drawLine(kWidth - 1, kHeight - 1, 0, kHeight - 1);
    // The sunken slot across the middle, filled with the knob's colour.
    p.setPen(Get3DPen(2));
    // The slot frame has shadow on the top and left and highlight on the bottom and right, so it
    // looks sunken; the fill covers the 10 x 3 pixels inside it.
    p.drawLine(2, 14, 2, 10);
    p.drawLine(2, 10, 13, 10);
    p.setPen(Get3DPen(1));
    p.drawLine(13, 10, 13, 14);
    p.drawLine(13, 14, 2, 14);
    p.fillRect(QRect(3, 11, 10, 3), SlotColor());
}

}  // namespace qv
