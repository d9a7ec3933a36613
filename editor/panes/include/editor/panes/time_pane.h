#pragma once
// What the notes and controllers panes share over their different bases (the notes pane has a
// header strip, the controllers pane none): zoom, track and edit-mode state on one time axis, the
// Select tool (a press puts the song pointer on the grid and starts the rubber band there, a drag
// selects from it), the marks drawn across the lanes and the edit-mode part of the context menu.
#include <vector>

#include "editor/panes/hdr_scroll_view.h"
#include "editor/panes/pane_menu.h"
#include "ui/pane_geometry.h"

namespace qv {

template <class Base>
class CTimePane : public Base {
public:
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
    // The notes and controllers panes scroll together.
    void ScrollToPos(int x, int y) override;

    void EnsureVisible(long tick, int scrollMode);
    virtual long SnapToGrid(long tick) const = 0;
    virtual TimeAxis Axis() const = 0;

protected:
    // vzoom: the saved vertical zoom; timePane: this pane's place in the document's scrolling.
    CTimePane(QWidget* parent, int vzoom, int timePane);

    // How far down the time marks run.
    virtual int LanesHeight() const = 0;
    bool SongShown() const;
    QRect PointerStrip(long tick) const;
    QRect SelectionBand(long from, long to) const;
    // Repaints the columns of ticks from..to (to -1: the song's end); returns their x range.
    std::pair<long, long> RepaintTicks(int from, int to);
    // Repaints the old selection and the range from..to.
    void RepaintSelection(int from, int to);
    void DrawMarks(QPainter& p, bool selection, long position);
    QColor Background() const override;
    // The Select tool's press; songWidth: where the song ends on the axis.
    void SelectPress(QPoint point, Qt::KeyboardModifiers mods, bool fromRuler, long songWidth);
    void OnLButtonUp(QPoint point) override;
    // The pane's own items, then Select, Draw and Erase.
    void PopupTimeMenu(std::vector<PaneMenuItem> items);

    int m_nHZoom;
    int m_nVZoom;
    int m_nMaxHZoom = kMaxHZoomLevel;
    int m_nMaxVZoom = kMaxVZoomLevel;
    int m_nTrack = -1;
    int m_nEditMode = kSelectTool;
    bool m_bInitialised = false;

private:
    const int m_nTimePane;
};

extern template class CTimePane<CPaneView>;
extern template class CTimePane<CHdrScrollView>;

}  // namespace qv
