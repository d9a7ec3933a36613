#pragma once
// The notes pane's Draw and Erase tools: a click inserts or erases a note, a press on a note
// drags it (the third pressed chooses time, key or length) with its rectangle over the pane, and
// a right-click opens Note Properties. The song changes through the document's note edits.
#include <QRect>
#include <functional>

#include "document/note_edit.h"
#include "editor/panes/pane_edit_tool.h"

class QWidget;

namespace qv {

class CPhrView;
class CQV130Doc;

class CNotesEditTool : public IPaneEditTool {
public:
    CNotesEditTool();

    bool Press(CPaneView& pane, QPoint point, Qt::KeyboardModifiers mods) override;
    bool Move(CPaneView& pane, QPoint point, Qt::MouseButtons buttons) override;
    bool Release(CPaneView& pane, QPoint point) override;
    bool ContextPress(CPaneView& pane, QPoint point) override;
    void Cancel(CPaneView& pane) override;
    void DrawOverlay(CPaneView& pane, QPainter& p, const QRect& clip) override;

    const CNoteDrag& Drag() const { return m_drag; }
    // Runs Note Properties on a note; true with the changed record on OK. The dialog unless
    // replaced (tests answer for it).
    std::function<bool(QWidget* parent, CQV130Doc& doc, EventRecord* note)> runNoteProperties;

private:
    CPhrView* Editable(CPaneView& pane) const;
    // The candidate's rectangle in pane coordinates; empty while no drag is shown.
    QRect CandidateRect(const CPhrView& pane) const;
    void ShowCandidate(CPhrView& pane);
    void EndDrag(CPhrView& pane);

    CNoteDrag m_drag;
    QRect m_shown;
};

}  // namespace qv
