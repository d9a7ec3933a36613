#pragma once
// The parameters pane's in-place editors: a number editor with its up-down buttons for the Vol
// and Pan cells and a patch chooser for the Patch cell. At most one is open; every change goes
// through the document's SetTrackParam.
#include <QComboBox>
#include <QLineEdit>
#include <functional>

class QToolButton;

namespace qv {

class CQV130Doc;

class CPrmEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit CPrmEdit(QWidget* parent);
    // Shows the editor over r with value, the up-down buttons at the right or the left edge.
    void ShowAt(const QRect& r, int value, bool upDownRight);
    void Hide();
    // Steps the number by delta within 0..127 (nothing is committed).
    void Step(int delta);
    QWidget* UpDown() const { return m_pUpDown; }
    // The pane's EndEdit.
    std::function<void(bool commit)> end;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    QWidget* m_pUpDown;
};

class CPrmCombo : public QComboBox {
    Q_OBJECT
public:
    explicit CPrmCombo(QWidget* parent);
    // Shows the chooser over r with entry value selected and its list open.
    void ShowAt(const QRect& r, int value);
    void Hide();
    void showPopup() override;
    std::function<void(bool commit)> end;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    // Opened by a press in the pane, the list waits for that button's release, which would
    // otherwise land on the list and close it again.
    bool m_bPopupOnRelease = false;
};

// The two editors of one pane and the edit under way.
class CPrmEditors {
public:
    explicit CPrmEditors(QWidget* viewport);
    // Fills the chooser with the 128 patch names.
    void FillPatchCombo();
    // Opens the editor of kind (2 patch, 3 vol, 4 pan) for row over the cell rect (viewport
    // coordinates), committing an open one first. Nothing opens when the cell may not get a value.
    void BeginEdit(CQV130Doc* doc, int kind, int row, const QRect& cell);
    void EndEdit(bool commit);
    int EditKind() const { return m_nEditKind; }
    CPrmEdit* Edit() const { return m_pEdit; }
    CPrmCombo* Combo() const { return m_pCombo; }

private:
    CPrmEdit* m_pEdit;
    CPrmCombo* m_pCombo;
    CQV130Doc* m_pDoc = nullptr;
    int m_nEditKind = -1;
    int m_nEditRow = 0;
};

}  // namespace qv
