#pragma once
// The measures pane: every track of the song as a row of 20-pixel measure cells with a miniature
// of its notes, strokes and phrase markers; the time selection over the selected rows and the song
// pointer are marks painted over the rows last. A press moves the song pointer and selects a
// track, a drag selects a time range and a range of tracks.
#include "editor/panes/button_scroll_bar.h"
#include "editor/panes/hdr_scroll_view.h"
#include "ui/pane_geometry.h"

namespace qv {

class CTimeRuler;

class CBarView : public CHdrScrollView {
    Q_OBJECT
public:
    explicit CBarView(QWidget* parent = nullptr);

    CTimeRuler* Ruler() const { return m_pRuler; }
    TimeAxis Axis() const;
    // The rule of the snap grid of this pane, at most the song end.
    long SnapToGrid(long tick) const;
    // Scrolls so that tick shows: by measure when scrollMode is not 0, else to the nearer edge.
    void EnsureVisible(int tick, int scrollMode);

    void InitialUpdate() override;
    void InvalidateAll() override;
    void InvalidateTrack(int row, int from, int to) override;
    void SetPlayPosition(int tick, int flag) override;
    void UpdateSelection(int from, int to) override;

protected:
    void DrawContent(QPainter& p, const QRect& clip) override;
    void DrawOverlay(QPainter& p, const QRect& clip) override;
    QColor Background() const override;
    void OnLButtonDown(QPoint point, Qt::KeyboardModifiers mods, bool fromRuler) override;
    void OnMouseMove(QPoint point, Qt::MouseButtons buttons) override;
    void OnLButtonUp(QPoint point) override;
    void OnRButtonDown(QPoint point) override;

private:
    void DrawRow(QPainter& p, int row, int firstMeasure, int lastMeasure);
    int Tracks() const;
    // Repaints the pane-x range [from, to) over every row.
    void UpdateColumns(long from, long to);

    CTimeRuler* m_pRuler;
    CButtonScrollBar m_bar;
};

}  // namespace qv
