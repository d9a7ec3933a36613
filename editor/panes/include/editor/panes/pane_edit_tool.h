#pragma once
// The hook through which an edit tool (Draw, Erase) takes the mouse of a time pane. A pane offers
// each press, move and release to its tool first while its edit mode is not Select; a tool that
// returns false leaves the event to the pane's Select handling.
#include <QPoint>
#include <Qt>

class QPainter;
class QRect;

namespace qv {

class CPaneView;

class IPaneEditTool {
public:
    virtual ~IPaneEditTool() = default;
    // point: in the pane's scrolled area (viewport coordinates).
    virtual bool Press(CPaneView& pane, QPoint point, Qt::KeyboardModifiers mods) = 0;
    virtual bool Move(CPaneView& pane, QPoint point, Qt::MouseButtons buttons) = 0;
    virtual bool Release(CPaneView& pane, QPoint point) = 0;
    // The right button: true when the tool handled it (no context menu then).
    virtual bool ContextPress(CPaneView&, QPoint) { return false; }
    // The pane lost its document's song or is being reset: drop any stroke or drag.
    virtual void Cancel(CPaneView&) {}
    // Marks of the tool (a dragged note, a stroke's trace) over the pane, in pane coordinates.
    virtual void DrawOverlay(CPaneView&, QPainter&, const QRect&) {}
};

}  // namespace qv
