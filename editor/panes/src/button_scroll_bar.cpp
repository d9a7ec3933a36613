/*
 * Puts up to four square command buttons at the end of a scroll area's scroll bar.
 * CButtonScrollBar::Setup creates them from command ids. SetPost then gives each button the
 * callback that receives its id on a click, and RecalcLayout, called on resize, shows or hides
 * them all together.
 */
#include "editor/panes/button_scroll_bar.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QScrollBar>
#include <QStyle>

#include "ui/command_ids.h"
#include "ui/command_table.h"

namespace qv {

CScrollBarButton::CScrollBarButton(int commandId, QWidget* parent) : QToolButton(parent), m_nCommand(commandId) {
    setObjectName(QStringLiteral("Button%1").arg(commandId));
    setText(CButtonScrollBar::Caption(commandId));
    setToolTip(QString::fromStdString(CommandTip(commandId)));
    setFocusPolicy(Qt::NoFocus);
    setAutoRaise(false);
    connect(this, &QToolButton::clicked, this, [this] {
        // The focus goes back to the main window, which routes the command as a menu choice.
        if (QWidget* top = window()) top->setFocus(Qt::OtherFocusReason);
        if (post) post(m_nCommand);
    });
}

// Ids of the same action in different panes share one caption; any other id shows z.
QString CButtonScrollBar::Caption(int id) {
    switch (id) {
        case ID_VIEW_SELECT_MEASURES: case ID_VIEW_SELECT_CONTROLLERS: return QStringLiteral("v");
        case ID_HZOOM_IN: case ID_NOTES_VZOOM_IN: case ID_CTRL_VZOOM_IN: return QStringLiteral("+");
        case ID_HZOOM_OUT: case ID_NOTES_VZOOM_OUT: case ID_CTRL_VZOOM_OUT: return QStringLiteral("-");
        case ID_SNAP_GRID_MEASURES: case ID_SNAP_GRID_PANES: return QStringLiteral("||");
        default: return QStringLiteral("z");
    }
}

// Ids are read up to the first -1, and at most four, so Setup(owner, true, a, b, c, -1) makes
// three buttons. Each button is as wide and tall as the style's scroll bar extent.
void CButtonScrollBar::Setup(QAbstractScrollArea* owner, bool vertical, int id1, int id2, int id3, int id4) {
    m_pOwner = owner;
    m_bVertical = vertical;
    const int ids[4] = {id1, id2, id3, id4};
    m_nCount = 0;
    while (m_nCount < 4 && ids[m_nCount] != -1) ++m_nCount;
    const int extent = QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    for (int i = 0; i < m_nCount; ++i) {
        auto* b = new CScrollBarButton(ids[i], owner);
        b->setFixedSize(extent, extent);
        m_buttons[size_t(i)] = b;
    }
    // The scroll area puts the widget added last next to the bar; the first id comes first.
    for (int i = m_nCount - 1; i >= 0; --i)
        owner->addScrollBarWidget(m_buttons[size_t(i)], vertical ? Qt::AlignBottom : Qt::AlignRight);
}

// Reaches only the buttons that Setup made, so it must be called after Setup.
void CButtonScrollBar::SetPost(std::function<void(int)> post) {
    for (int i = 0; i < m_nCount; ++i) m_buttons[size_t(i)]->post = post;
}

// All buttons are hidden when the owner is 2 pixels or less along the bar's direction.
void CButtonScrollBar::RecalcLayout() {
    if (!m_pOwner) return;
    const QSize s = m_pOwner->size();
    const bool room = (m_bVertical ? s.height() : s.width()) > 2;
    for (int i = 0; i < m_nCount; ++i) m_buttons[size_t(i)]->setVisible(room);
}

}  // namespace qv
