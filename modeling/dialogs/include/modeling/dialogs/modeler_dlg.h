#pragma once
// The Modeler: choose a style by name or in its folder tree, read what it needs beside what the
// selection is, set depth and randomness per row or with the pads, decide the initial part, keep
// presets, and run the style over the selected tracks with Apply, Auto or OK.
#include <QComboBox>
#include <array>
#include <memory>

#include "modeling/conv_recipe.h"
#include "modeling/pad_model.h"
#include "modeling/transform_params.h"
#include "platform/messages.h"
#include "tools/dialogs/tool_dialog.h"
#include "ui/controls/gradient_button.h"

class QLabel;
class QPlainTextEdit;
class QSpinBox;
class QToolButton;

namespace qv {

class CColorLabel;
class CPercentSlider;
class CStyleTreeCtrl;
class CXYPad;

// The style list, whose arrow opens the style tree instead of its own list.
class CStyleCombo : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;
    void showPopup() override { emit dropDown(); }

signals:
    void dropDown();
};

class CModelerDlg : public CToolDialog {
    Q_OBJECT
public:
    static constexpr int kButtonCount = 35;

    // params: the parameter block its owner keeps from one opening to the next.
    explicit CModelerDlg(TransformParams& params, QWidget* parent = nullptr);
    ~CModelerDlg() override;

    // Control ids of the dialog.
    enum : int {
        kIdDescription = 1002,
        kIdStyleList = 1062,
        kIdAdvanced = 1056,
        kIdClear = 1063,
        kIdVariableName = 1142,
        kIdEditor = 1200,
        kIdColInitial = 1202,
        kIdColMute = 1203,
        kIdColDepth = 1204,
        kIdColRnd = 1205,
        kIdAxisFirst = 1206,
        kIdPresetName = 1210,
        kIdPresetLoad = 1211,
        kIdPresetSave = 1212,
        kIdPresetDelete = 1213,
        kIdLabelFirst = 1096,
    };

    // The threads each run may take (0: the run's own choice).
    void SetRunThreads(unsigned threads) { m_nRunThreads = threads; }

    bool LoadStyle(int id);
    void ParamsToControls();
    bool ControlsToParams();
    void UpdateRowState(int toggle, int value, int value2);
    void ShowStyleInfo();
    void ShowStyleTree(bool open);
    bool FillStyles(int mode);
    void SetupPad(int pad);
    void SyncPads(int row, int value);
    void OnPadChanged(int pad, int flags);
    void AnalyzeTrack();

    // The widgets, for the dialog's own tests.
    CGradientButton* Button(int id) const;
    int Value(int id) const;
    CStyleCombo* StyleList() const { return m_pStyleList; }
    QComboBox* PresetBox() const { return m_pPresetBox; }
    QComboBox* AxisList(int i) const { return m_pAxis[size_t(i)]; }
    CXYPad* Pad(int i) const { return m_pPads[size_t(i)]; }
    CPercentSlider* VariableSlider() const { return m_pSlider; }
    QSpinBox* Editor() const { return m_pEditor; }
    int EditId() const { return m_nEditId; }
    CColorLabel* Label(int id) const;
    QPlainTextEdit* Description() const { return m_pDescription; }
    QLabel* VariableName() const { return m_pVariableName; }
    CStyleTreeCtrl* StyleTree() const { return m_pStyleTree; }
    bool TreeOpen() const { return m_bTreeOpen; }
    QWidget* LowerPart() const { return m_pLower; }
    QToolButton* PresetButton(int id) const;
    // The style loaded in this opening, whose steps the runs take.
    const ConversionRecipe& Recipe() const { return m_recipe; }

public slots:
    void accept() override;
    void reject() override;

protected:
    bool OnInitDialog() override;
    bool RunApply() override;
    // The run's own reason (a converter that could not be loaded), else out of memory.
    std::string FailureText() const override;
    bool AutoApplyHeld() const override { return m_bTreeOpen; }
    bool eventFilter(QObject* watched, QEvent* e) override;
    // The rows outlive the dialog however it closes.
    void done(int r) override {
        ControlsToParams();
        CToolDialog::done(r);
    }

private:
    void BuildControls();
    QWidget* BuildRows();
    QWidget* BuildInitialPart();
    QWidget* BuildPads();
    QWidget* BuildLowerPart();
    void SubclassButtons();
    void SetValue(int id, int value);
    void OnStyleSelected(int index);
    void OnTreeStyle(int id);
    void OnToggle(int id);
    void OnValueButton(int id);
    void OnColumn(int id);
    void OnClear();
    void OnAdvanced();
    void OnAxisChanged(int axis);
    void OnSlider();
    void OnPresetLoad();
    void OnPresetSave();
    void OnPresetDelete();
    bool PresetName(QString* name);
    // The entry the typed name finds by prefix, selected; -1 ("No such preset." shown or a beep).
    int ListedPreset();
    int FindPreset(const QString& name, bool prefix) const;
    void FillPresets(const QString& select);
    void ShowText(const std::string& text, MessageIcon icon = MessageIcon::kExclamation);
    bool Ask(const QString& question);
    void SelectStyleEntry(int id);
    void OpenEditor(int id);
    void EndEditor();
    void EditorChanged(const QString& text);
    int ToggleOf(int valueId) const;
    void UpdateToggleRow(int toggle);
    PadAxes AxisState(int pad) const;

    std::array<CGradientButton, kButtonCount> m_buttons;
    std::array<CXYPad*, 2> m_pPads{};
    std::array<QComboBox*, 4> m_pAxis{};
    std::array<CColorLabel*, 23> m_pLabels{};
    CStyleCombo* m_pStyleList = nullptr;
    QComboBox* m_pPresetBox = nullptr;
    CPercentSlider* m_pSlider = nullptr;
    QSpinBox* m_pEditor = nullptr;
    QPlainTextEdit* m_pDescription = nullptr;
    QLabel* m_pVariableName = nullptr;
    QWidget* m_pLower = nullptr;
    QPushButton* m_pAdvanced = nullptr;
    CStyleTreeCtrl* m_pStyleTree = nullptr;
    bool m_bTreeOpen = false;
    TransformParams& m_params;
    ConversionRecipe m_recipe;
    std::string m_strRunError;  // the last failed run's message
    bool m_bFirstLoad = true;
    int m_nLoadedStyle = -1;  // the last style that loaded in this opening
    int m_nEditId = 0;
    int m_nEditSaved = 0;
    bool m_bSubclassed = false;
    unsigned m_nRunThreads = 0;
};

inline CModelerDlg* g_pModelerDlg = nullptr;

}  // namespace qv
