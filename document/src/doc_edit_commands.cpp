// The edit tool commands: Select, Draw and Erase for the notes and controllers panes.
#include "document/doc.h"

namespace qv {

// Ignored while m_bEditGesture is set, so the tool cannot change in the middle of a gesture;
// otherwise it sets the shared g_nEditMode and lets ApplyEditMode pass it to the panes.
void CQV130Doc::OnSelectMode() {
    if (m_bEditGesture) return;
    g_nEditMode = kSelectTool;
    ApplyEditMode();
}

void CQV130Doc::OnDrawMode() {
    if (m_bEditGesture) return;
    // Draw needs a song and exactly one selected track; without both, the command falls back to
    // the select tool instead of leaving Draw set.
    g_nEditMode = m_bSongPresent && m_nSingleTrack != -1 ? kDrawTool : kSelectTool;
    ApplyEditMode();
}

void CQV130Doc::OnEraseMode() {
    if (m_bEditGesture) return;
    g_nEditMode = m_bSongPresent && m_nSingleTrack != -1 ? kEraseTool : kSelectTool;
    ApplyEditMode();
}

// The check mark shows whether Select is the current tool; the command is enabled only with a
// song, while stopped and with no gesture.
bool CQV130Doc::OnUpdateSelectMode(bool* checked) const {
    if (checked) *checked = g_nEditMode == kSelectTool;
    return m_bSongPresent && !m_bPlaying && !m_bEditGesture;
}

bool CQV130Doc::OnUpdateDrawMode(bool* checked) const {
    if (checked) *checked = g_nEditMode == kDrawTool;
    return m_bSongPresent && m_nSingleTrack != -1 && !m_bPlaying && !m_bEditGesture;
}

bool CQV130Doc::OnUpdateEraseMode(bool* checked) const {
    if (checked) *checked = g_nEditMode == kEraseTool;
    // Erase is enabled under the same conditions as Draw; only its check mark differs.
    return OnUpdateDrawMode();
}

}  // namespace qv
