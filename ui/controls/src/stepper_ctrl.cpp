/*
 * A strip of four stacked zones whose glyphs are two up arrows, one up, one down and two down. A
 * left press grabs the mouse, sinks the zone under it and emits stepped with the control's index
 * and that zone. A repeat timer then emits it again every kRepeatMs until the button is released
 * or the pointer leaves the control; both cases go through EndPress.
 */
#include "ui/controls/stepper_ctrl.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTimerEvent>
#include <algorithm>

#include "ui/controls/gradient_button.h"
#include "ui/controls/shared_drawing.h"

namespace qv {

CStepperCtrl::CStepperCtrl(QWidget* parent, int index) : QWidget(parent), m_nIndex(index) {
    setMinimumHeight(kMinHeight);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

CStepperCtrl::~CStepperCtrl() {
    // Without this, a control destroyed during a press would leave the mouse grabbed.
    if (m_bPressed) {
        m_repeat.stop();
        releaseMouse();
    }
}

int CStepperCtrl::ZoneAt(int y, int height) {
    if (height <= 0 || y < 0) return 0;
    // Below four rows every zone cannot have a row of its own: share the rows out evenly.
    if (height < kMinHeight) return std::min(3, y * 4 / height);
    // From kMinHeight up, each zone is height / 4 rows, so with a height of 40, y 25 falls in zone
    // 2.
    return std::min(4, y / (height / 4));
}

QRect CStepperCtrl::ZoneRect(int zone, QSize size) {
    // Each zone gets at least one row; rows left over from the division stay below the last zone.
    const int zh = std::max(1, size.height() / 4);
    return QRect(0, zone * zh, size.width(), zh);
}

void CStepperCtrl::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    m_bPressed = true;
    grabMouse();
    m_nZone = ZoneAt(int(e->position().y()), height());
    update();
    // The first step comes at once, before the first tick of the repeat timer.
    emit stepped(m_nIndex, m_nZone);
    m_repeat.start(kRepeatMs, this);  // a second press restarts the repeat
}

// A double click counts as a second press.
void CStepperCtrl::mouseDoubleClickEvent(QMouseEvent* e) { mousePressEvent(e); }

void CStepperCtrl::mouseMoveEvent(QMouseEvent* e) {
    if (!m_bPressed) return;
    const QPoint p = e->position().toPoint();
    // Moving to another zone keeps the zone of the press; leaving the control ends it.
    if (!rect().contains(p)) EndPress();
}

void CStepperCtrl::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && m_bPressed) EndPress();
}

void CStepperCtrl::EndPress() {
    m_repeat.stop();
    releaseMouse();
    m_bPressed = false;
    m_nZone = -1;
    update();
}

void CStepperCtrl::timerEvent(QTimerEvent* e) {
    // Other timers go to QWidget; a tick that arrives after EndPress emits nothing.
    if (e->timerId() == m_repeat.timerId() && m_bPressed)
        emit stepped(m_nIndex, m_nZone);
    else
        QWidget::timerEvent(e);
}

void DrawArrowGlyph(QPainter& p, const QRect& z, int which, const QColor& color) {
    const int cx = (z.left() + z.left() + z.width()) / 2, cy = (z.top() + z.top() + z.height()) / 2;
    p.setPen(color);
    // An up arrow is a three-point row on cy with one point above its middle; a down arrow is the
    // same turned over, with the row on cy - 1 and the point on cy.
    auto up = [&](int x) {
        p.drawPoint(x - 1, cy);
        p.drawPoint(x, cy);
        p.drawPoint(x + 1, cy);
        p.drawPoint(x, cy - 1);
    };
    auto down = [&](int x) {
        p.drawPoint(x - 1, cy - 1);
        p.drawPoint(x, cy - 1);
        p.drawPoint(x + 1, cy - 1);
        p.drawPoint(x, cy);
    };
    switch (which) {
        // Double arrows sit 2 px either side of the centre; any other value of which draws
        // nothing.
        case 0: up(cx - 2); up(cx + 2); break;
        case 1: up(cx); break;
        case 2: down(cx); break;
        case 3: down(cx - 2); down(cx + 2); break;
        default: break;
    }
}

void CStepperCtrl::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Button));
    const QColor text = palette().color(QPalette::ButtonText);
    for (int i = 0; i < 4; ++i) {
        const QRect z = ZoneRect(i, size());
        const bool down = i == m_nZone;
        // Pressed zones use gradient 3 and the others gradient 1; without the shared gradients the
        // face is given null.
        const CGradientPainter* face = g_pGradients ? &(*g_pGradients)[down ? 3 : 1] : nullptr;
        CGradientButton::DrawFace(p, z, down, isEnabled(), face, QString());
        DrawArrowGlyph(p, down ? z.translated(1, 1) : z, i, text);
    }
}

}  // namespace qv
