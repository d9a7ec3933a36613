#pragma once
// The base of the measures, notes and parameters panes: a pane whose top 20 pixels are a fixed
// header strip holding a child (a time ruler or a column header) that moves sideways with the
// content and never scrolls vertically. Vertical scrolling moves only the area below the strip.
#include "editor/panes/pane_view.h"

namespace qv {

class CHdrScrollView : public CPaneView {
    Q_OBJECT
public:
    explicit CHdrScrollView(QWidget* parent = nullptr);

    // The header-strip window; the pane keeps it over the strip (the pane owns it).
    void SetHeader(QWidget* header);
    QWidget* Header() const { return m_pHeaderWnd; }
    // A press on the header at a header point: the pane takes it as a press from the ruler.
    void HeaderPress(QPoint headerPoint, Qt::KeyboardModifiers mods);

protected:
    void resizeEvent(QResizeEvent* e) override;
    void scrollContentsBy(int dx, int dy) override;
    // Moves the header's content to the horizontal position x.
    virtual void ScrollHeader(int x);

    QWidget* m_pHeaderWnd = nullptr;

private:
    void PlaceHeader();
};

}  // namespace qv
