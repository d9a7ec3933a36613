/*
 * Paints the label as a black-framed rectangle filled with the back colour, with at most 63
 * characters centred on one line; each setter repaints.
 */
#include "ui/controls/color_label.h"

#include <QPainter>

namespace qv {

CColorLabel::CColorLabel(QWidget* parent) : QWidget(parent) {}

void CColorLabel::setText(const QString& text) {
    m_strText = text;
    update();
}

void CColorLabel::setBackColor(const QColor& c) {
    m_crBack = c;
    update();
}

void CColorLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setPen(Qt::black);
    p.setBrush(m_crBack);
    // Shrunk by one so the one-pixel frame falls inside the widget.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    p.setFont(parentWidget() ? parentWidget()->font() : font());
    p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, shownText());
}

}  // namespace qv
