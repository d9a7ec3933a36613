#pragma once
// The controllers pane: the velocities, controller curves and pitch wheel of the current track and
// the song's tempo as bars on the notes pane's time axis, the lanes chosen by the controllers lane
// mask; no header strip. Scrolled sideways together with the notes pane; its horizontal bar
// carries the shared horizontal scroll position and the zoom buttons.
#include "panes/button_scroll_bar.h"
#include "panes/ctrl_edit_tool.h"
#include "panes/pane_view.h"
#include "workspace/pane_geometry.h"

namespace qv {

class CCtrView : public CPaneView {
    Q_OBJECT
public:
    explicit CCtrView(QWidget* parent = nullptr);

    void InitialUpdate() override;
    void InvalidateAll() override { viewport()->update(); }
    void InvalidateRange(int from, int to) override;
    void SetPlayPosition(int tick, int scrollMode) override;
    void UpdateSelection(int from, int to) override;
    int CurrentTrack() const override { return m_nTrack; }
    void SetCurrentTrack(int track) override { m_nTrack = track; }
    int EditMode() const override { return m_nEditMode; }
    void SetEditMode(int mode) override;
    int HZoom() const override { return m_nHZoom; }
    int MaxHZoom() const override { return m_nMaxHZoom; }
    void SetHZoom(int level) override;
    int VZoom() const override { return m_nVZoom; }
    int MaxVZoom() const override { return m_nMaxVZoom; }
    void SetVZoom(int level) override;
    void GetCenter(long* tick, int* row) const override;
    void CenterOn(long tick, int row) override;
    void ScrollToPos(int x, int y) override;

    void UpdateScrollSizes();
    void EnsureVisible(long tick, int scrollMode);
    long SnapToGrid(long tick) const;
    // The value scale of the one lane shown, for the Draw and Erase tools.
    void SetValueRange();
    const LaneScale& ValueRange() const { return m_scale; }
    int LaneHeight() const { return m_nVZoom * kCtrlLaneUnit; }
    // The tick and value of the edited lane under a point of the pane.
    CtrlHit HitTest(QPoint point) const;
    TimeAxis Axis() const;
    int Position() const { return m_nPosition; }
    CButtonScrollBar& HorzButtons() { return m_horzBar; }
    CButtonScrollBar& VertButtons() { return m_vertBar; }
    CCtrlEditTool& StrokeTool() { return m_editTool; }

protected:
    void DrawContent(QPainter& p, const QRect& clip) override;
    void DrawOverlay(QPainter& p, const QRect& clip) override;
    QColor Background() const override;
    void OnLButtonDown(QPoint point, Qt::KeyboardModifiers mods, bool fromRuler) override;
    void OnLButtonUp(QPoint point) override;
    void OnRButtonDown(QPoint point) override;
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void DrawTrackLanes(QPainter& p, long s, long e);
    void DrawTempo(QPainter& p, long s, long e);
    bool SongShown() const;
    QRect PlayStrip(long tick) const;
    QRect SelectionBand(long from, long to) const;

    int m_nHZoom;
    int m_nVZoom;
    int m_nMaxHZoom = kMaxHZoomLevel;
    int m_nMaxVZoom = kMaxVZoomLevel;
    int m_nTrack = -1;
    int m_nEditMode = 0;
    int m_nBeats = 4;
    int m_nPosition = 0;
    bool m_bInitialised = false;
    LaneScale m_scale;
    CButtonScrollBar m_horzBar;
    CButtonScrollBar m_vertBar;
    CCtrlEditTool m_editTool;
};

}  // namespace qv
