/*
 * A family of slider widgets, each built around one child thumb. CSliderBase keeps the thumb on
 * its bottom edge, passes thumbMoved to OnThumbMoved and scrollEnded straight on, and paints a
 * groove with five ticks before each subclass's PaintExtras. CPercentSlider takes its range from
 * SetRange and labels 0, 100 and 200; CVelocitySlider is fixed to 1 to 127 and draws a mark at its
 * Home value. Both write the thumb's fields directly and re-place it on resize.
 */
#include "ui/controls/sliders.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

#include "ui/control_geometry.h"
#include "ui/controls/shared_drawing.h"

namespace qv {

CSliderBase::CSliderBase(QWidget* parent, int thumbId) : QWidget(parent), m_thumb(this) {
    setFocusPolicy(Qt::StrongFocus);
    m_thumb.setObjectName(QString::number(thumbId));
    m_thumb.setGeometry(0, 0, kThumbWidth, kThumbHeight);
    connect(&m_thumb, &CSliderThumb::thumbMoved, this, [this](int v) { OnThumbMoved(v); });
    connect(&m_thumb, &CSliderThumb::scrollEnded, this, &CSliderBase::scrollEnded);
}

void CSliderBase::PlaceThumb(int x) { m_thumb.move(x, height() - kThumbHeight); }

void CSliderBase::PaintGroove(QPainter& p) {
    const SliderFace f = ComputeSliderFace(width(), height());
    const int y = f.y;
    p.setPen(Get3DPen(2));
    // Pen 2 draws the top and left edges and pen 1 the bottom and right, from x 10 to f.xr + 1.
    p.drawLine(10, y + 1, 10, y - 1);
    p.drawLine(10, y - 1, f.xr + 1, y - 1);
    p.setPen(Get3DPen(1));
    p.drawLine(f.xr + 1, y - 1, f.xr + 1, y + 1);
    p.drawLine(f.xr + 1, y + 1, 10, y + 1);
    // Pen 0 draws the inner line and the ticks when enabled; when disabled the inner line is left
    // out and the ticks use pen 2.
    p.setPen(Get3DPen(isEnabled() ? 0 : 2));
    if (isEnabled()) p.drawLine(11, y, f.xr, y);
    for (int i = 0; i < 5; ++i) {
        // Ticks 0, 2 and 4 run from y - 3 up to y - 9, the others up to y - 7.
        const bool longTick = i % 2 == 0;
        p.drawLine(f.ticks[i], y - 3, f.ticks[i], y - (longTick ? 10 : 8) + 1);
    }
}

void CSliderBase::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Button));
    PaintGroove(p);
    PaintExtras(p);
}

CPercentSlider::CPercentSlider(QWidget* parent) : CSliderBase(parent, 2101) {
    // Focus given to the slider goes to the thumb, which then shows its focused face.
    setFocusProxy(&m_thumb);
    m_labelFont = font();
    m_labelFont.setPixelSize(8);
}

QSize CPercentSlider::sizeHint() const {
    // The groove and ticks take the 18 rows below the labels (see PaintExtras).
    return QSize(120, QFontMetrics(m_labelFont).height() + 1 + 18);
}

void CPercentSlider::SetRange(int min, int max) {
    m_thumb.m_nMin = min;
    m_thumb.m_nMax = max;
}

void CPercentSlider::SetPos(int value) {
    if (value == m_thumb.m_nPos) return;
    m_thumb.m_nPos = value;
    // Every SetPos sets Home to 100, so the Home key returns to 100 whatever the range is.
    m_thumb.m_nHome = 100;
    PlaceThumb(PercentThumbX(width(), value));
}

// A layout may size the slider after its first SetPos; keep the thumb on its value.
void CPercentSlider::resizeEvent(QResizeEvent*) {
    if (m_thumb.m_nPos >= m_thumb.m_nMin && m_thumb.m_nPos <= m_thumb.m_nMax)
        PlaceThumb(PercentThumbX(width(), m_thumb.m_nPos));
}

void CPercentSlider::mousePressEvent(QMouseEvent* e) {
    // A press off the thumb drags the thumb from where it is: BeginDrag moves the pointer to the
    // thumb, not the thumb to the pointer.
    if (e->button() == Qt::LeftButton) m_thumb.BeginDrag();
}

void CPercentSlider::PaintExtras(QPainter& p) {
    const SliderFace f = ComputeSliderFace(width(), height());
    const int bottom = f.y - 11;
    const int m = f.ticks[2];
    // Three 24-pixel boxes that end at f.y - 12: one at the left edge, one centred on the middle
    // tick and one at the right edge.
    const QRect labels[3] = {QRect(QPoint(0, 0), QPoint(23, bottom - 1)),
                             QRect(QPoint(m - 12, 0), QPoint(m + 11, bottom - 1)),
                             QRect(QPoint(width() - 24, 0), QPoint(width() - 1, bottom - 1))};
    static const char* const kTexts[3] = {"0", "100", "200"};
    p.setFont(m_labelFont);
    const int flags = Qt::AlignHCenter | Qt::AlignBottom | Qt::TextSingleLine;
    for (int i = 0; i < 3; ++i) {
        if (isEnabled()) {
            p.setPen(palette().color(QPalette::ButtonText));
            p.drawText(labels[i], flags, kTexts[i]);
        } else {
            p.setPen(palette().color(QPalette::Light));
            // A disabled label is embossed, with a light copy 1 px down and right and the dark
            // text drawn over it.
            p.drawText(labels[i].translated(1, 1), flags, kTexts[i]);
            p.setPen(palette().color(QPalette::Dark));
            p.drawText(labels[i], flags, kTexts[i]);
        }
    }
}

CVelocitySlider::CVelocitySlider(QWidget* parent) : CSliderBase(parent, 2201) {
    m_thumb.m_nMin = 1;
    m_thumb.m_nMax = 127;
}

void CVelocitySlider::SetPos(int value, int mark, bool redraw) {
    const bool markGiven = mark != kKeepMark;
    // Returns only when the value is unchanged and the mark is either kept or already the same.
    if (value == m_thumb.m_nPos && (!markGiven || mark == m_thumb.m_nHome)) return;
    m_thumb.m_nPos = value;
    if (markGiven && mark != m_thumb.m_nHome) {
        m_thumb.m_nHome = mark;
        update();  // the mark line moves
    }
    PlaceThumb(VelocityThumbX(width(), value));
    if (redraw) m_thumb.update();
}

void CVelocitySlider::resizeEvent(QResizeEvent*) {
    if (m_thumb.m_nPos >= m_thumb.m_nMin && m_thumb.m_nPos <= m_thumb.m_nMax)
        PlaceThumb(VelocityThumbX(width(), m_thumb.m_nPos));
}

void CVelocitySlider::PaintExtras(QPainter& p) {
    const SliderFace f = ComputeSliderFace(width(), height());
    const int x = VelocityMarkX(width(), m_thumb.m_nHome);
    p.setPen(Get3DPen(1));
    // The mark runs from f.y - 3 up to f.y - 10.
    p.drawLine(x, f.y - 3, x, f.y - 11 + 1);
}

}  // namespace qv
