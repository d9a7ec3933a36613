#pragma once
// The parameters pane: one row per track with its number, name, solo mark, channel, patch, volume
// and pan under a column header whose dividers set the column widths. A click selects tracks (Ctrl
// toggles, Shift extends) or solos one; a click on the "N" or "Name" caption inverts the selection,
// on "S" clears all mutes.
#include "editor/panes/hdr_scroll_view.h"
#include "editor/panes/prm_editors.h"
#include "ui/prm_geometry.h"

class QHeaderView;

namespace qv {

class CPrmView : public CHdrScrollView {
    Q_OBJECT
public:
    explicit CPrmView(QWidget* parent = nullptr);

    QHeaderView* HeaderCtrl() const { return m_pHeader; }
    // The scroll size follows the column widths and the track count.
    void UpdateScrollSizes();
    // The pane-coordinate rectangle of columns first .. last - 1 of a row.
    QRect CellsRect(int row, int first, int last) const;

    void InitialUpdate() override;
    void InvalidateAll() override;
    void InvalidateCell(int kind, int row) override;
    void EndEdit(bool commit) override { m_editors.EndEdit(commit); }
    CPrmEditors& Editors() { return m_editors; }

protected:
    void DrawContent(QPainter& p, const QRect& clip) override;
    QColor Background() const override;
    void OnLButtonDown(QPoint point, Qt::KeyboardModifiers mods, bool fromRuler) override;
    void OnMouseMove(QPoint point, Qt::MouseButtons buttons) override;
    void OnLButtonUp(QPoint) override {}
    // The in-place editors of the Patch, Vol and Pan cells (kind 2, 3, 4).
    virtual void BeginEdit(int kind, int row);
    // Scrolling drops an open edit.
    void scrollContentsBy(int dx, int dy) override;

private:
    void OnHeaderClicked(int section);
    void OnHeaderResized();
    PrmWidths Widths() const;
    int Tracks() const;

    QHeaderView* m_pHeader;
    CPrmEditors m_editors{viewport()};
};

}  // namespace qv
