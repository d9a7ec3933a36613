/*
 * A framed pane that can take focus and paints its title centred, in the highlight colour while it
 * has focus. InvalidateAll and InitialUpdate both repaint through Changed, which also calls the
 * optional changed callback. InitialUpdate additionally counts its calls in initialUpdates.
 */
#include "editor/app/pane_placeholder.h"

#include <QPainter>

namespace qv {

CPanePlaceholder::CPanePlaceholder(int viewIndex, const QString& title, QWidget* parent)
    : QFrame(parent), m_nViewIndex(viewIndex), m_title(title) {
    setObjectName(title);
    setFrameShape(QFrame::StyledPanel);
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(0, 0);
    setAutoFillBackground(true);
    QPalette pal = palette();
    // The background takes the Base colour, as text fields and lists use, instead of the default
    // window colour.
    pal.setColor(QPalette::Window, pal.color(QPalette::Base));
    setPalette(pal);
}

void CPanePlaceholder::Changed() {
    update();
    if (changed) changed();
}

void CPanePlaceholder::InvalidateAll() { Changed(); }

void CPanePlaceholder::InitialUpdate() {
    ++initialUpdates;
    Changed();
}

void CPanePlaceholder::paintEvent(QPaintEvent* e) {
    QFrame::paintEvent(e);
    QPainter p(this);
    p.setPen(palette().color(hasFocus() ? QPalette::Highlight : QPalette::Mid));
    p.drawText(rect(), Qt::AlignCenter, m_title);
}

}  // namespace qv
