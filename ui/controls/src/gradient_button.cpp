/*
 * Implements a self-drawn button that keeps its state in its own flags. A left press goes through
 * Press, which flips the checked state in toggle mode or holds the pressed state in push mode. A
 * release emits clicked only when the press is still tracked and ends over the button, and a space
 * release goes through click instead. Painting asks FacePainter for the face that fits the current
 * state and hands it to the static DrawFace, which dialogs also call.
 */
#include "ui/controls/gradient_button.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "ui/controls/gradient_painter.h"
#include "ui/controls/shared_drawing.h"

namespace qv {

CGradientButton::CGradientButton(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
}

void CGradientButton::Setup(int mode, CGradientPainter* p0, CGradientPainter* p1, CGradientPainter* p2) {
    // Any mode value other than kPush is taken as toggle.
    m_nMode = mode == kPush ? kPush : kToggle;
    m_pPainters[0] = p0;
    m_pPainters[1] = p1;
    m_pPainters[2] = p2;
    update();
}

void CGradientButton::setChecked(bool checked) {
    if (checked == m_bChecked) return;
    m_bChecked = checked;
    update();
}

void CGradientButton::setText(const QString& text) {
    m_strText = text;
    update();
}

void CGradientButton::Press() {
    // Toggle mode flips at press time, so a release outside the button keeps the new checked state
    // but emits no clicked.
    if (m_nMode == kToggle)
        m_bChecked = !m_bChecked;
    else
        m_bPressed = true;
    m_bTracking = true;
    update();
}

void CGradientButton::click() {
    if (m_nMode == kToggle) m_bChecked = !m_bChecked;
    update();
    emit clicked();
}

void CGradientButton::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) Press();
}

// A fast second click counts as a second press.
void CGradientButton::mouseDoubleClickEvent(QMouseEvent* e) { mousePressEvent(e); }

void CGradientButton::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    // Decided before the flags are cleared. A release with no tracked press gives no click, for
    // example after a push press was ended by leaving the button.
    const bool click = m_bTracking && rect().contains(e->position().toPoint());
    m_bPressed = false;
    m_bTracking = false;
    update();
    if (click) emit clicked();
}

void CGradientButton::mouseMoveEvent(QMouseEvent* e) {
    // Leaving a held push button ends the press without a click; coming back does not restore it.
    if (m_nMode == kPush && m_bPressed && !rect().contains(e->position().toPoint())) {
        m_bPressed = false;
        m_bTracking = false;
        update();
    }
}

void CGradientButton::keyReleaseEvent(QKeyEvent* e) {
    // Only a space release that is not auto-repeated clicks; in push mode the signal comes without
    // the button ever showing as pressed.
    if (e->key() == Qt::Key_Space && !e->isAutoRepeat())
        click();
    else
        QWidget::keyReleaseEvent(e);
}

const CGradientPainter* CGradientButton::FacePainter() const {
    const bool enabled = isEnabled();
    // A disabled button uses painter 0 and a down one uses painter 1. Otherwise m_nFaceIndex picks
    // the painter, and an index outside 0..2 falls back to 0. The result may be null, and DrawFace
    // then fills no face.
    if (!enabled) return m_pPainters[0];
    if (isDown()) return m_pPainters[1];
    const int i = m_nFaceIndex >= 0 && m_nFaceIndex <= 2 ? m_nFaceIndex : 0;
    return m_pPainters[i];
}

void CGradientButton::DrawFace(QPainter& p, const QRect& itemRect, bool down, bool enabled,
                               const CGradientPainter* face, const QString& text) {
    // Edges as inclusive pixel coordinates, right and bottom moved in by one.
    const int l = itemRect.left(), t = itemRect.top();
    // For an 80 x 24 rect, r is 79 and b is 23, so the face runs from (1,1) to (77,21).
    const int r = itemRect.left() + itemRect.width() - 1, b = itemRect.top() + itemRect.height() - 1;
    auto line3 = [&p](int pen, QPoint a, QPoint m, QPoint z) {
        p.setPen(Get3DPen(pen));
        p.drawLine(a, m);
        p.drawLine(m, z);
    };
    // Down draws four sunken edges with the highlight outermost; up draws three raised edges with
    // the dark shadow outermost.
    if (down) {
        line3(1, {l, b}, {r, b}, {r, t});
        line3(0, {l, b - 1}, {l, t}, {r - 1, t});
        line3(3, {l + 1, b - 1}, {r - 1, b - 1}, {r - 1, t + 1});
        line3(2, {l + 1, b - 2}, {l + 1, t + 1}, {r - 2, t + 1});
    } else {
        line3(0, {l, b}, {r, b}, {r, t});
        line3(1, {l, b - 1}, {l, t}, {r - 1, t});
        line3(2, {l + 1, b - 1}, {r - 1, b - 1}, {r - 1, t + 1});
    }
    const QRect faceRect(QPoint(l + 1, t + 1), QPoint(r - 2, b - 2));
    p.setPen(Qt::NoPen);
    if (face) face->Draw(p, faceRect);
    QRect textRect = faceRect;
    if (down) textRect.translate(1, 1);
    const QString shown = text.left(63);
    const int flags = Qt::AlignCenter | Qt::TextSingleLine;
    if (enabled) {
        p.setPen(Qt::black);
        p.drawText(textRect, flags, shown);
    } else {
        // Disabled text is embossed: a light copy one pixel down and right, with the dark copy on
        // top.
        const QPalette pal;
        p.setPen(pal.color(QPalette::Light));
        p.drawText(textRect.translated(1, 1), flags, shown);
        p.setPen(pal.color(QPalette::Dark));
        p.drawText(textRect, flags, shown);
    }
}

void CGradientButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    DrawFace(p, rect(), isDown(), isEnabled(), FacePainter(), m_strText);
}

}  // namespace qv
