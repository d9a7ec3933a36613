#pragma once
// The controllers pane's Draw and Erase tools: a freehand stroke over the one lane shown, its
// trace inverted over the pane, written into the song at the release.
#include "document/ctrl_stroke.h"
#include "editor/panes/pane_edit_tool.h"
#include "ui/pane_geometry.h"

namespace qv {

class CCtrView;

class CCtrlEditTool : public IPaneEditTool {
public:
    bool Press(CPaneView& pane, QPoint point, Qt::KeyboardModifiers mods) override;
    bool Move(CPaneView& pane, QPoint point, Qt::MouseButtons buttons) override;
    bool Release(CPaneView& pane, QPoint point) override;
    void Cancel(CPaneView& pane) override;
    void DrawOverlay(CPaneView& pane, QPainter& p, const QRect& clip) override;

    const CCtrlStroke& Stroke() const { return m_stroke; }

private:
    void Apply(CCtrView& pane);
    // The lane's hit test with the scale and the scroll position of the press.
    CtrlHit Hit(const CCtrView& pane, int x, int y) const;

    CCtrlStroke m_stroke;
    LaneScale m_scale;
    int m_nScrollX = 0, m_nScrollY = 0;
};

}  // namespace qv
