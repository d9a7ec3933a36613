#pragma once
// The Drums Adjuster: one row per drum note of the selection with its instrument name and the
// velocities met; an instrument can move to another note number and have its velocity range mapped.
#include <array>
#include <vector>

#include "tools/dialogs/tool_dialog.h"
#include "tools/drums.h"
#include "ui/controls/gradient_button.h"

class QComboBox;
class QScrollBar;
class QSpinBox;

namespace qv {

class CVelocitySlider;

class CDrumsAdjusterDlg : public CToolDialog {
    Q_OBJECT
public:
    static constexpr int kSlots = 8;

    explicit CDrumsAdjusterDlg(QWidget* parent = nullptr);

    const std::vector<tools::DrumRow>& Rows() const { return m_rows; }
    int TopRow() const { return m_nTop; }
    QScrollBar* ScrollBar() const { return m_pScroll; }
    CGradientButton& KeyButton(int slot) { return m_slots[size_t(slot)].key; }
    CGradientButton& MinButton(int slot) { return m_slots[size_t(slot)].minValue; }
    CGradientButton& MaxButton(int slot) { return m_slots[size_t(slot)].maxValue; }
    CGradientButton& ResetButton(int slot) { return m_slots[size_t(slot)].reset; }
    CGradientButton& LinkButton(int slot) { return m_slots[size_t(slot)].link; }
    CVelocitySlider* MinSlider(int slot) const { return m_slots[size_t(slot)].minSlider; }
    CVelocitySlider* MaxSlider(int slot) const { return m_slots[size_t(slot)].maxSlider; }
    QComboBox* KeyChooser() const { return m_pChooser; }
    QSpinBox* NumberEditor() const { return m_pEditor; }

    void SetTop(int row);
    // A bound moved on the row of a slot (slider or typing).
    void MoveBound(int slot, tools::DrumBound bound, int value);
    void OpenKeyChooser(int slot);
    void OpenNumberEditor(int slot, tools::DrumBound bound);
    // Esc in an editor: the row as it was when the editor opened.
    void CancelEditor();
    // Enter or leaving the field: the typed value counts, pushing the other bound if need be.
    void CommitEditor();
    void CloseEditor();
    void ResetRow(int slot);
    void OnReset();

protected:
    bool InitTool() override;
    bool RunApply() override;
    bool EditTrack(ToolWorkBlock& block) override;
    long ProgressTotal() const override { return 4L * m_workingSet.TrackCount() + 3; }
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    struct Slot {
        CGradientButton key, minValue, maxValue, reset, link;
        CVelocitySlider* minSlider = nullptr;
        CVelocitySlider* maxSlider = nullptr;
    };
    void RefreshRows();
    void RefreshSlot(int slot);
    tools::DrumRow* RowOf(int slot);
    tools::DrumBound EditedBound() const { return m_nEditWhat == 1 ? tools::DrumBound::Min : tools::DrumBound::Max; }

    std::vector<tools::DrumRow> m_rows;
    tools::DrumPlan m_plan;
    int m_nTop = 0;
    std::array<Slot, kSlots> m_slots;
    QScrollBar* m_pScroll = nullptr;
    QComboBox* m_pChooser = nullptr;
    QSpinBox* m_pEditor = nullptr;
    // The open editor: its slot (-1 none), which bound (or the key), and the row when it opened.
    int m_nEditSlot = -1;
    int m_nEditWhat = 0;  // 0 key, 1 min, 2 max
    tools::DrumRow m_editOld{};
    bool m_bRefreshing = false;
};

}  // namespace qv
