#pragma once
// The window of the tool dialog frame: OK, Cancel, Apply, the Auto check box, the lamp and Help,
// the Auto timer, and the launch that takes the pending undo level and keeps or drops it.
//
// A tool dialog derives from CToolDialog, builds its controls in InitTool (with FrameButtons()
// somewhere in its layout) and supplies its edit (CToolFrame::EditTrack) or its own run
// (CToolFrame::RunApply); everything else is the frame's.
#include <QDialog>
#include <QTimer>

#include "tools/tool_frame.h"
#include "ui/app_settings.h"

class QCheckBox;
class QPushButton;

namespace qv {

class CGradientButton;
class CGradientPainter;
class CStatusLamp;

// Control ids shared by the tool dialogs, kept as the widgets' object names.
enum ToolControlId : int {
    kIdOk = 1,
    kIdCancel = 2,
    kIdApply = 1015,
    kIdLampPlace = 1175,
    kIdAuto = 1176,
    kIdHelp = 57670,
};

// Turns the dialog's item id (a widget whose object name is the id) into button: same parent,
// place, layout slot, text and enabled state; the item is deleted. The painters are not owned
// (the third may be null). False when the dialog has no such item.
bool SubclassGradientButton(QWidget* dialog, CGradientButton& button, int id, int mode, CGradientPainter* p0,
                            CGradientPainter* p1, CGradientPainter* p2);
// Shared painter i made at start-up, null when there is none.
CGradientPainter* SharedPainter(int i);

class CToolDialog : public QDialog, public CToolFrame {
    Q_OBJECT
public:
    CToolDialog(const QString& caption, int autoPeriodMs, bool* autoSwitch, QWidget* parent = nullptr);
    ~CToolDialog() override;

    // Runs the dialog on the document as the launch commands do; the dialog's result.
    static int Launch(CQV130Doc& doc, CToolDialog& dialog);
    // Opens the dialog (OnInitDialog) and runs it modally; Rejected at once when opening failed.
    int RunModal();
    // The options the launcher hands over before the dialog opens (the defaults until then).
    void SetTransformSettings(const TransformSettings& settings);
    const TransformSettings& Transform() const { return m_transform; }

    QPushButton* OkButton() const { return m_pOk; }
    QPushButton* CancelButton() const { return m_pCancel; }
    QPushButton* ApplyButton() const { return m_pApply; }
    QCheckBox* AutoBox() const { return m_pAuto; }
    CStatusLamp* Lamp() const { return m_pLamp; }
    // The Auto timer as the dialog runs it.
    const QTimer& AutoTimer() const { return m_timer; }

public slots:
    void accept() override;
    void reject() override;

protected:
    // The frame's opening around InitTool; false closes the dialog as cancelled.
    virtual bool OnInitDialog();
    // The tool's statistics and controls; false when memory ran out ("No memory" is shown).
    virtual bool InitTool() { return true; }
    // The row of the frame's controls: lamp place, Auto, Apply, OK, Cancel, Help.
    QWidget* FrameButtons() const { return m_pButtons; }
    // Creates the lamp over the lamp place: 2 pixels in at the left and top, 3 at the right and bottom.
    void CreateLamp();

    void ShowLamp(int state) override;
    void StartTimer(int periodMs) override;
    void StopTimer() override;
    void ShowAutoControls(bool enabled, bool checked) override;
    void done(int r) override;

private:
    QWidget* m_pButtons = nullptr;
    QWidget* m_pLampPlace = nullptr;
    QPushButton* m_pOk = nullptr;
    QPushButton* m_pCancel = nullptr;
    QPushButton* m_pApply = nullptr;
    QPushButton* m_pHelp = nullptr;
    QCheckBox* m_pAuto = nullptr;
    CStatusLamp* m_pLamp = nullptr;
    QTimer m_timer;
    TransformSettings m_transform;
};

}  // namespace qv
