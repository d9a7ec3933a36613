#pragma once
// What every pane of the main window shares: a scroll area over pane coordinates that paints only
// its paint-event rectangle (content first, then the overlay of moving marks), the rubber band,
// the pane keys that post their commands, and the document and main window it works for.
#include <QAbstractScrollArea>
#include <array>
#include <functional>

#include "document/doc_view.h"
#include "ui/app_settings.h"
#include "ui/rubber_band.h"

namespace qv {

class CQV130Doc;
class IMainWindow;
class IPaneEditTool;

class CPaneView : public QAbstractScrollArea, public IDocView {
    Q_OBJECT
public:
    explicit CPaneView(QWidget* parent = nullptr);
    ~CPaneView() override;

    void SetDocument(CQV130Doc* doc) { m_pDoc = doc; }
    CQV130Doc* GetDocument() const { return m_pDoc; }
    void SetMainWindow(IMainWindow* w) { m_pMainWindow = w; }
    // The options its owner keeps (the defaults until it is given them), read as they are when
    // the pane paints or edits.
    void SetTransformSettings(const TransformSettings* s) { m_pTransform = s; }
    const TransformSettings& Transform() const { return m_pTransform ? *m_pTransform : kDefaultTransform; }
    // Draw and Erase take the mouse through this tool (null: Select only).
    void SetEditTool(IPaneEditTool* tool) { m_pEditTool = tool; }
    IPaneEditTool* EditTool() const { return m_pEditTool; }
    // Called whenever the pane changed what the status bar or the commands show.
    std::function<void()> changed;

    // Scroll position (pane coordinates of the viewport's top left corner).
    int ScrollX() const;
    int ScrollY() const;
    void GetScrollPosition(int* x, int* y) const override;
    void ScrollBy(int dx, int dy, bool doScroll) override;
    // Scrolls to (x, y); the notes and controllers panes scroll together.
    virtual void ScrollToPos(int x, int y);
    // The scrolled content's size in pane coordinates.
    void SetScrollSizes(long width, long height);
    long ContentWidth() const { return m_nContentWidth; }
    long ContentHeight() const { return m_nContentHeight; }

    // Repaints a rectangle given in pane coordinates.
    void UpdatePaneRect(const QRect& pane);
    const RubberBand& Band() const { return m_band; }

    // Posts a command to the main window, as a menu choice would be.
    void PostCommand(int id);
    void Changed() {
        if (changed) changed();
    }

    void UpdateNow() override;
    // Among other panes, the one with the focus shows a frame of this width along the edges of
    // its scrolled area.
    static constexpr int kFocusMarkWidth = 2;
    void SetFocusMark(bool on) { m_bFocusMark = on; }
    // The splitters may make a pane as small as the user likes, scroll bars and buttons aside.
    QSize minimumSizeHint() const override { return QSize(0, 0); }

protected:
    // Paints content then overlay, in pane coordinates, clipped to the event's rectangle.
    void paintEvent(QPaintEvent* e) override;
    virtual void DrawContent(QPainter& p, const QRect& clip) = 0;
    // The marks drawn by inversion; the base draws the rubber band.
    virtual void DrawOverlay(QPainter& p, const QRect& clip);
    // The background of the scrolled area.
    virtual QColor Background() const;

    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent* e) override;

    // Select-tool mouse handling; point in viewport coordinates. fromRuler: a press forwarded
    // from the time ruler (the point then lies above the area).
    virtual void OnLButtonDown(QPoint point, Qt::KeyboardModifiers mods, bool fromRuler);
    virtual void OnMouseMove(QPoint point, Qt::MouseButtons buttons);
    virtual void OnLButtonUp(QPoint point);
    virtual void OnRButtonDown(QPoint point);
    // The tool takes the mouse only off Select; ruler presses always go to Select.
    bool ToolActive() const { return m_pEditTool && EditMode() != kSelectTool; }

    // Rubber band: starts at a viewport point; follows a drag, scrolling past the sides.
    void BandStart(QPoint point);
    void BandFollow(QPoint point);
    void BandFinish();
    void BandReset(long x, long y);
    // Moves the mouse cursor to a viewport point.
    void PutCursor(QPoint point);
    // Scroll bars follow the content and viewport sizes.
    void UpdateScrollBars();

    CQV130Doc* m_pDoc = nullptr;
    IMainWindow* m_pMainWindow = nullptr;
    IPaneEditTool* m_pEditTool = nullptr;
    RubberBand m_band;

private:
    void UpdateBandRect();
    static std::array<QRect, 4> FocusEdges(const QRect& r);
    void UpdateFocusMark();
    long m_nContentWidth = 0;
    long m_nContentHeight = 0;
    bool m_bFocusMark = false;
    const TransformSettings* m_pTransform = nullptr;
    static inline const TransformSettings kDefaultTransform{};
};

// The notes pane and the controllers pane share one horizontal position.
void LinkHorizontalScroll(CPaneView* a, CPaneView* b);

// Fills a rectangle by inverting what lies under it.
void InvertRect(QPainter& p, const QRect& r);
// The rubber band's outline: a line when it is less than 2 pixels high, else a dotted frame.
void DrawTrackerRect(QPainter& p, const QRect& r);

}  // namespace qv
