#pragma once
// Up to four small command buttons beside a pane's scroll bar: each posts its command to the main
// window and shows the command's tooltip; they hide when the pane is too small to hold them.
#include <QToolButton>
#include <array>
#include <functional>

class QAbstractScrollArea;

namespace qv {

class CScrollBarButton : public QToolButton {
    Q_OBJECT
public:
    CScrollBarButton(int commandId, QWidget* parent = nullptr);
    int CommandId() const { return m_nCommand; }
    std::function<void(int)> post;

private:
    int m_nCommand;
};

class CButtonScrollBar {
public:
    // The caption of a button for a command: "v", "+", "-", "||" or "z".
    static QString Caption(int commandId);

    // vertical: beside the vertical bar (below it), else beside the horizontal bar (right of it).
    // Ids after the first -1 are not used.
    void Setup(QAbstractScrollArea* owner, bool vertical, int id1, int id2 = -1, int id3 = -1, int id4 = -1);
    // Each button posts through this.
    void SetPost(std::function<void(int)> post);
    // Shows the buttons only when the pane is more than 2 pixels long in the bar's direction.
    void RecalcLayout();
    int Count() const { return m_nCount; }
    CScrollBarButton* Button(int i) const { return i >= 0 && i < m_nCount ? m_buttons[size_t(i)] : nullptr; }

private:
    QAbstractScrollArea* m_pOwner = nullptr;
    bool m_bVertical = false;
    int m_nCount = 0;
    std::array<CScrollBarButton*, 4> m_buttons{};
};

}  // namespace qv
