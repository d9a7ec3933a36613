#pragma once
// The Quantizer: start and duration grids with their triplet companions, the shortening delta,
// and the histograms of the selection's onsets and durations folded onto one measure.
#include "tools/dialogs/tool_dialog.h"
#include "tools/quantizer.h"
#include "ui/controls/gradient_button.h"

class QComboBox;
class QLineEdit;

namespace qv {

class CHistWnd;

// Kept from one opening to the next while the program runs; never saved.
inline tools::QuantizeParams g_QuantizeOptions;

class CQuantizerDlg : public CToolDialog {
    Q_OBJECT
public:
    explicit CQuantizerDlg(QWidget* parent = nullptr);

    CHistWnd* StartHistogram() const { return m_pStarts; }
    CHistWnd* DurationHistogram() const { return m_pDurations; }
    QComboBox* StartGrid() const { return m_pStartGrid; }
    QComboBox* DurationGrid() const { return m_pDurGrid; }
    QLineEdit* DeltaEdit() const { return m_pDelta; }
    CGradientButton& StartButton() { return m_start; }
    CGradientButton& DurationButton() { return m_duration; }
    CGradientButton& DeltaButton() { return m_deltaDur; }

    // The delta text changed (typed or stepped).
    void OnChangeDelta();

protected:
    bool InitTool() override;
    bool EditTrack(ToolWorkBlock& block) override;

private:
    CHistWnd* m_pStarts = nullptr;
    CHistWnd* m_pDurations = nullptr;
    QComboBox* m_pStartGrid = nullptr;
    QComboBox* m_pDurGrid = nullptr;
    QLineEdit* m_pDelta = nullptr;
    CGradientButton m_start, m_duration, m_deltaDur;
    bool m_bInitDone = false;
};

}  // namespace qv
