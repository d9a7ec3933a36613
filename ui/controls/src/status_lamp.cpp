/*
 * A widget filled with one colour for its state: yellow for kChanged, red for kApplying and green
 * for any other value.
 */
#include "ui/controls/status_lamp.h"

#include <QPainter>

namespace qv {

CStatusLamp::CStatusLamp(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QColor CStatusLamp::ColorOf(int state) {
    switch (state) {
        case kChanged: return QColor(255, 255, 0);
        case kApplying: return QColor(255, 0, 0);
        default: return QColor(75, 215, 75);
    }
}

void CStatusLamp::SetState(int state) {
    if (state == m_nState) return;
    m_nState = state;
    // Paints at once rather than at the next pass of the event loop.
    repaint();
}

void CStatusLamp::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), ColorOf(m_nState));
}

}  // namespace qv
