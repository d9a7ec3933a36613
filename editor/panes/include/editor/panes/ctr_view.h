#pragma once
// The controllers pane: the velocities, controller curves and pitch wheel of the current track and
// the song's tempo as bars on the notes pane's time axis, the lanes chosen by the controllers lane
// mask; no header strip. Scrolled sideways together with the notes pane; its horizontal bar
// carries the shared horizontal scroll position and the zoom buttons.
#include "editor/panes/button_scroll_bar.h"
#include "editor/panes/ctrl_edit_tool.h"
#include "editor/panes/time_pane.h"
#include "ui/pane_geometry.h"

namespace qv {

class CCtrView : public CTimePane<CPaneView> {
    Q_OBJECT
public:
    explicit CCtrView(QWidget* parent = nullptr);

    void InitialUpdate() override;
    void InvalidateAll() override { viewport()->update(); }
    void InvalidateRange(int from, int to) override;
    void SetPlayPosition(int tick, int scrollMode) override;
    void UpdateSelection(int from, int to) override;
    void SetEditMode(int mode) override;
    void GetCenter(long* tick, int* row) const override;
    void CenterOn(long tick, int row) override;

    void UpdateScrollSizes();
    long SnapToGrid(long tick) const override;
    // The value scale of the one lane shown, for the Draw and Erase tools.
    void SetValueRange();
    const LaneScale& ValueRange() const { return m_scale; }
    int LaneHeight() const { return m_nVZoom * kCtrlLaneUnit; }
    // The tick and value of the edited lane under a point of the pane.
    CtrlHit HitTest(QPoint point) const;
    TimeAxis Axis() const override;
    int Position() const { return m_nPosition; }
    CButtonScrollBar& HorzButtons() { return m_horzBar; }
    CButtonScrollBar& VertButtons() { return m_vertBar; }
    CCtrlEditTool& StrokeTool() { return m_editTool; }

protected:
    void DrawContent(QPainter& p, const QRect& clip) override;
    void DrawOverlay(QPainter& p, const QRect& clip) override;
    int LanesHeight() const override { return LaneHeight(); }
    void OnLButtonDown(QPoint point, Qt::KeyboardModifiers mods, bool fromRuler) override;
    void OnRButtonDown(QPoint point) override;
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void DrawTrackLanes(QPainter& p, long s, long e);
    void DrawTempo(QPainter& p, long s, long e);

    int m_nBeats = 4;
    int m_nPosition = 0;
    LaneScale m_scale;
    CButtonScrollBar m_horzBar;
    CButtonScrollBar m_vertBar;
    CCtrlEditTool m_editTool;
};

}  // namespace qv
