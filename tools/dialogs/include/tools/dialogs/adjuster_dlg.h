#pragma once
// The Adjuster: per kind of event the Initial range found in the selection, the Result range it
// is mapped to and the Dist. curve, set with knobs and steppers; in advanced mode a second set
// for the end of the range.
#include <array>

#include "tools/adjuster_mapping.h"
#include "tools/adjuster_settings.h"
#include "tools/dialogs/tool_dialog.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

namespace qv {

class CColorLabel;
class CKnobButton;
class CStepperCtrl;

// Kept while the program runs; never saved.
inline bool g_bAdjusterOptimize = true;
inline bool g_bAdjusterSmart = false;
inline int g_nAdjusterKind = 129;

class CAdjusterDlg : public CToolDialog {
    Q_OBJECT
public:
    static constexpr int kScaleTop = 28;      // top of a knob at the kind's max
    static constexpr int kScaleBottom = 228;  // at the kind's min
    static constexpr int kDistTop = 28;
    static constexpr int kDistBottom = 148;

    explicit CAdjusterDlg(QWidget* parent = nullptr);

    const tools::CAdjusterSettings& Settings() const { return m_settings; }
    int Kind() const { return m_nKind; }
    bool Advanced() const { return m_bAdvanced; }
    QComboBox* KindCombo() const { return m_pKind; }
    CKnobButton* Knob(int i) const { return m_pKnobs[size_t(i)]; }
    CStepperCtrl* Stepper(int knob) const;
    CColorLabel* ValueLabel(int knob) const { return m_pLabels[size_t(knob)]; }
    QPushButton* AdvancedButton() const { return m_pAdvanced; }
    // The data marks between the Initial and Result scales: half 0 start, 1 end; mark 0 mid, 1 max, 2 min.
    QLabel* DataMark(int half, int mark) const { return m_pMarks[size_t(half)][size_t(mark)]; }
    // Pixels per unit of the kind shown along the value scales.
    double ScalePixels() const;

    void SelectKind(int kind);
    void SetKnobValue(int knob, int value);
    void BeginKnobDrag(int knob, int screenY);
    void DragKnob(int knob, int screenY);
    void StepKnob(int knob, int zone);
    void OnReset();
    void OnSmart(bool on);
    void OnOptimize(bool on);
    void OnAdvanced();

protected:
    bool InitTool() override;
    bool RunApply() override;
    bool EditTrack(ToolWorkBlock& block) override;
    long ProgressTotal() const override { return 5L * m_workingSet.TrackCount() + 3; }

private:
    class Scales;
    void UpdateKnobs();
    void UpdateMarks();
    QString Shown(int value, bool noteName) const;

    tools::CAdjusterSettings m_settings;
    std::unique_ptr<tools::AdjustPlan> m_plan;
    tools::AdjusterThin m_thin;
    int m_nKind = 129;
    bool m_bAdvanced = false;
    int m_nDragY = 0;
    int m_nDragValue = 0;
    QComboBox* m_pKind = nullptr;
    QPushButton* m_pAdvanced = nullptr;
    QCheckBox* m_pOptimize = nullptr;
    QCheckBox* m_pSmart = nullptr;
    Scales* m_pStart = nullptr;
    Scales* m_pEnd = nullptr;
    std::array<CKnobButton*, tools::kKnobCount> m_pKnobs{};
    std::array<CColorLabel*, tools::kKnobCount> m_pLabels{};
    std::array<CColorLabel*, 2> m_pShift{};
    std::array<CStepperCtrl*, 4> m_pSteppers{};
    std::array<std::array<QLabel*, 3>, 2> m_pMarks{};
};

}  // namespace qv
