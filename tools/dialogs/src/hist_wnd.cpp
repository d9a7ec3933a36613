/*
 * Paints a bar histogram of integer counts. SetData stores the bins and two grid spacings and asks
 * for a repaint. paintEvent fills the background, draws the minor and then the major grid lines,
 * and draws one vertical line per nonzero bin, with BarX mapping a bin index to a pixel column.
 */
#include "tools/dialogs/hist_wnd.h"

#include <QPaintEvent>
#include <QPainter>
#include <algorithm>

#include "tools/quantizer.h"
#include "ui/app_settings.h"

namespace qv {

namespace {

// Turns an entry of the global colour table into a QColor.
QColor Color(int index) {
    const ColorRef c = g_Colors[size_t(index)];
    return QColor(RedOf(c), GreenOf(c), BlueOf(c));
}

}  // namespace

// paintEvent fills its whole rectangle, so Qt need not clear the background first.
CHistWnd::CHistWnd(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

void CHistWnd::SetData(std::vector<int> data, int major, int minor) {
    m_data = std::move(data);
    m_nMajor = major;
    m_nMinor = minor;
    update();
}

// With 200 pixels and 400 bins the scale is 0.5, so bin 399 lands at 199; the clamp keeps every
// column inside the widget.
int CHistWnd::BarX(int i) const {
    if (m_data.empty()) return 0;
    const double scaleX = double(width()) / double(m_data.size());
    return std::min(int(i * scaleX), width() - 1);
}

void CHistWnd::paintEvent(QPaintEvent* e) {
    QPainter p(this);
    p.fillRect(e->rect(), Color(kClrWndNorm));
    if (m_data.empty()) return;
    const int right = width(), bottom = height();
    p.setPen(Color(kClrTxtNorm));
    p.drawRect(0, 0, right - 1, bottom - 1);
    const int count = int(m_data.size());
    // A grid step below one tick (a tiny division) draws no lines rather than looping forever.
    for (auto [step, colour] : {std::pair{m_nMinor, kClrGrid1}, std::pair{m_nMajor, kClrGrid}}) {
        p.setPen(Color(colour));
        for (int x : tools::GridLinePositions(count, step)) p.drawLine(BarX(x), 1, BarX(x), bottom - 2);
    }
    p.setPen(Color(kClrPhr));
    // A value of 100 fills the full height; with a height of 72, a value of 50 gives a top of 72 -
    // 36 = 36.
    const double scaleY = bottom * 0.01;
    for (int i = 0; i < count; ++i) {
        const int v = m_data[size_t(i)];
        if (!v) continue;
        int top = bottom - int(v * scaleY);
        if (top >= bottom - 1) top = bottom - 2;  // every bar is at least one pixel tall
        p.drawLine(BarX(i), top, BarX(i), bottom - 1);
    }
}

}  // namespace qv
