/*
 * A row of tempo buttons under a caption naming the chosen tempo. A left click picks a button by
 * hit test, repaints it and posts that button's tempo command, and the tooltip shows the chosen
 * tempo's factor. Both ways of setting the index keep it in range. Painting draws the caption,
 * then one styled button per tempo, then a small dot on the default tempo's button.
 */
#include "editor/app/tempo_factor_ctrl.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>
#include <QToolTip>

#include "resources/strings.h"
#include "resources/ui_strings.h"
#include "ui/command_ids.h"
#include "ui/help_map.h"
#include "ui/tempo_geometry.h"

namespace qv {

CTempoFactorCtrl::CTempoFactorCtrl(QWidget* parent) : QWidget(parent) {
    setObjectName("TempoControl");
    // Its command help as a child of the bar; the help remapping sends that to the tempo page.
    setProperty("helpId", kHelpCommandBase + kTempoControlChildId);
    setFixedWidth(kTempoControlWidth);
    setMinimumHeight(kTempoCaptionHeight + 8);
}

QSize CTempoFactorCtrl::sizeHint() const { return QSize(kTempoControlWidth, 24); }

void CTempoFactorCtrl::SetTempoIndex(int index) {
    // Out-of-range indexes are ignored, and an unchanged index skips the repaint.
    if (index < 0 || index >= kTempoCount || index == m_nIndex) return;
    m_nIndex = index;
    update();
}

QString CTempoFactorCtrl::ToolTipText() const {
    QString tip = LoadString(IDS_TEMPO_TIP);
    // The tip's X.XX placeholder becomes the current index's factor text.
    return tip.replace("X.XX", TempoFactorText(m_nIndex));
}

void CTempoFactorCtrl::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    const QPoint p = e->position().toPoint();
    const int index = TempoHitTest(p.x(), p.y(), height());
    // A miss gives a negative index; clicking the already chosen button posts nothing.
    if (index < 0 || index == m_nIndex) return;
    m_nIndex = index;
    update();
    // The tempo commands run on from ID_TEMPO_05, so index 2 posts ID_TEMPO_05 + 2.
    if (postCommand) postCommand(ID_TEMPO_05 + index);
}

bool CTempoFactorCtrl::event(QEvent* e) {
    if (e->type() == QEvent::ToolTip) {
        QToolTip::showText(static_cast<QHelpEvent*>(e)->globalPos(), ToolTipText(), this);
        return true;
    }
    return QWidget::event(e);
}

void CTempoFactorCtrl::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Button));
    QFont f = font();
    f.setPixelSize(11);
    p.setFont(f);
    p.setPen(palette().color(QPalette::ButtonText));
    p.drawText(QRect(0, 0, width(), kTempoCaptionHeight), Qt::AlignCenter | Qt::TextSingleLine,
               LoadString(IDS_TEMPO_CAPTION_0 + m_nIndex));
    for (int i = 0; i < kTempoCount; ++i) {
        QStyleOptionButton opt;
        opt.initFrom(this);
        opt.rect = QRect(i * kTempoButtonWidth, kTempoCaptionHeight, kTempoButtonWidth, height() - kTempoCaptionHeight);
        opt.state |= i == m_nIndex ? QStyle::State_Sunken : QStyle::State_Raised;
        style()->drawPrimitive(QStyle::PE_PanelButtonCommand, &opt, &p, this);
        if (i == kDefaultTempoIndex) {
            // On the chosen, sunken button the dot is drawn one pixel further right and down.
            const int shift = i == m_nIndex ? 1 : 0;
            const int cx = opt.rect.left() + opt.rect.width() / 2 + shift;
            const int cy = opt.rect.top() + opt.rect.height() / 2 + shift;
            p.fillRect(cx - 1, cy - 1, 2, 2, palette().color(QPalette::ButtonText));
        }
    }
}

}  // namespace qv
